// CWeb: the one check of the process. Its sites, the address index, the blocked-address
// patterns, the per-check settings, the counters and timers of the crawl and the pictures of
// page statuses and document types. AddLink is where every link found on a page enters the
// model and where new pages are made.
//
// Traverse is the crawl loop: it prepares the web for the traverse kind, lets the start link make
// the start page and collects pages in the order they were found until none is left or the
// run state leaves checking.
//
// The model has no locks: links enter it on the parse worker while the user-interface thread
// waits for that worker, so two threads never touch it at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/Link.h"
#include "crawl/Site.h"
#include "crawl/TreeNodes.h"
#include "foundation/Dib8.h"
#include "foundation/PerfTimer.h"
#include "foundation/PersistentClassTable.h"

class CIssueRule;
class CPage;
class CPageAhead;
class CPrefs;

// Which links become pages.
enum CrawlScope : int32_t {
    ScopeRefused = 0, // the start link was refused
    ScopeSetUp = 1,   // the start page is made, nothing is visited
    ScopeMap = 2,     // pages of the main site only
    ScopeCheck = 4,   // pages of every site; embedded resources too
};

// How pages are collected.
enum TraverseKind : int32_t {
    TraverseNone = 0,
    TraverseFull = 1,
    TraverseUpdate = 2, // also the kind of re-check collections
    TraverseSinglePage = 3,
    TraversePageAndLinks = 4,
};

// The phase timers of a crawl, in report order.
enum WebTimer : size_t {
    TimerTraverse,
    TimerCollect,
    TimerWait,
    TimerParseTagSoup,
    TimerParseValidator,
    TimerCheck,
    TimerCheckRules,
    TimerStats,
    TimerThumb,
    kWebTimerCount,
};

inline constexpr size_t kStatusPictureCount = 7;

// Starts a timer of the web for as long as it lives.
class CWebTimerScope {
public:
    explicit CWebTimerScope(PerfTimer& timer) : m_timer(timer) { StartPerfTimer(m_timer); }
    ~CWebTimerScope() { StopPerfTimer(m_timer); }
    CWebTimerScope(const CWebTimerScope&) = delete;
    CWebTimerScope& operator=(const CWebTimerScope&) = delete;

private:
    PerfTimer& m_timer;
};

// The crawl progress in percent after a page: F pages found less those not yet visited,
// log10(F) (in single precision) times min(F / 2, 20), at most 98; 0 when F is below 1.
int ComputeCrawlProgress(int32_t found);

class CWeb : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CWeb").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CWeb").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CWeb").standalone;

    CWeb();
    ~CWeb() override;
    CWeb(const CWeb&) = delete;
    CWeb& operator=(const CWeb&) = delete;

    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CWeb>(); }

    // Empties the web: index, sites, tree, patterns, settings and counters. For the process web
    // the rule base forgets the pages too (RulesHooks::forgetPages).
    void Clear();

    // The crawl loop. The web takes the start link over. Raises the error held from the loop
    // (a resource shortage) at its end; any other error leaves at once, with the traverse kind
    // back at 0 and every visited flag cleared.
    void Traverse(std::unique_ptr<CLink> startLink, int32_t scope, int32_t kind);
    // The next page to collect, marked visited; null when none. A resource shortage raises a
    // CError of severity 1 before any page is taken.
    CPage* GetNextPage();
    // In a check, the next page flagged for re-check (flag cleared); else null.
    CPage* GetNextRecheckPage();
    // Collects one page again outside a crawl.
    void RecheckPage(CPage& page);
    // With a root: it replaces the old one and every site gets its node. Without: the main
    // site's pages get nodes and the old root is refreshed.
    void SetTreeRoot(std::unique_ptr<CWebTreeNode> root);
    CWebTreeNode* GetTreeRoot() const { return m_treeRoot.get(); }
    // The progress shown after the last page of the traverse.
    int GetCrawlProgress() const { return m_crawlProgress; }
    // The per-check settings; null until a traverse or a read made them.
    CPrefs* GetCheckSettings() const { return m_checkSettings.get(); }
    // Replaces the per-check settings (a crawl makes them from its start address).
    void SetCheckSettings(std::unique_ptr<CPrefs> settings);

    // The pictures of statuses and document types, shared by every web object of the process
    // and kept until FreePictures. A missing status picture raises CResourceError; a missing
    // document picture stays empty.
    static void LoadPictures();
    static void FreePictures();
    // The status picture of an icon number of the status table; null before LoadPictures.
    static const Dib8* GetStatusBitmap(int icon);
    // Writes the pictures report pages link to into folder (GIF files), each unless present.
    static void WriteReportImages(const std::string& folder);

    // Takes over the content of a web read from a document (the whole document was read):
    // the sites, settings and tree replace this web's; the read rule set is merged into the
    // global one and every issue points at the global rule of its id; pages without an id are
    // numbered; the index is rebuilt. untaken: the objects of the document nobody took, from
    // which the web keeps the start links of the first page.
    void AdoptReadWeb(CWeb& read, std::vector<std::unique_ptr<CPersistentObj>>& untaken);
    // Points the rule of every issue that has one at lookup(rule) (null when it gives none): the
    // rule base re-points issues before the rules they pointed at go.
    void RepointIssueRules(const std::function<CIssueRule*(const CIssueRule&)>& lookup);

    // Enters a link found on a page (or the start link). Returns the page it leads to when one
    // was made or found for it, else null. The caller keeps the link.
    CPage* AddLink(CLink* link);
    // A new site whose start link is a copy of link; the first becomes the main site.
    CSite* AddSite(const CLink& link);
    // The first site that holds the link; null when none.
    CSite* FindSite(const CLink& link) const;
    // The blocked-address test: the CGI folders (with "IgnoreCGIScripts") or a blocked pattern.
    bool IsBlocked(const CLink* link) const;
    // Appends a pattern for each entry of "Blocked URL List".
    void LoadBlockedPatterns();
    // Keeps an owner-less start link; Clear frees it.
    void AdoptStartLink(std::unique_ptr<CLink> link);

    // Empties the address index and enters every page's own link again.
    void RebuildIndex();
    // Empties the address index.
    void ClearIndex();

    int32_t CountPages() const;
    int32_t CountPagesWithStatus(int32_t status) const;
    // The pages of every site not visited yet, from the sites' counts (no walk over the pages).
    int32_t CountPagesNotVisited() const;
    // Pages over all sites; outLinks gets the sum of their outgoing links.
    int32_t CountPagesAndLinks(int32_t& outLinks) const;
    CPage* FindPageById(int32_t id) const;
    // The known link of an address (text as a link of type 1 without owner page would read it),
    // one that leads to a page first; null when none. Nothing is fetched: no alias is resolved.
    CLink* FindLinkOfUrl(std::string_view text) const;
    // The page the known link of that address leads to; null when none.
    CPage* FindPageOfUrl(std::string_view text) const;
    // Sites in order, pages in order.
    void ForEachPage(const std::function<void(CPage&)>& function) const;
    // The picture of the first document type, in key order, that occurs in the MIME type
    // without case; null when none (or not loaded).
    // The document type with a picture of its own that occurs in the MIME type (without case); it
    // also names the picture's thumbnail file, so no text of the server ever does.
    static std::optional<std::string_view> FindDocumentPictureKey(std::string_view mimeType);
    static const Dib8* GetDocumentBitmap(std::string_view mimeType);

    const std::vector<std::unique_ptr<CSite>>& GetSites() const { return m_sites; }
    CSite* GetMainSite() const { return m_mainSite; }
    int32_t GetDepthLimit() const { return m_depthLimit; }
    void SetDepthLimit(int32_t limit) { m_depthLimit = limit; }
    int32_t GetCrawlScope() const { return m_crawlScope; }
    void SetCrawlScope(int32_t scope) { m_crawlScope = scope; }
    int32_t GetTraverseKind() const { return m_traverseKind; }
    // Whether pages are collected again: the traverse's re-check loop, or RecheckPage.
    bool IsRechecking() const { return m_rechecking; }
    // An update that fetches and checks every page again, unchanged ones too (the rule base
    // changed since the check).
    bool IsRecheckingAll() const { return m_recheckAll; }
    void SetRecheckAll(bool all) { m_recheckAll = all; }
    void SetTraverseKind(int32_t kind) { m_traverseKind = kind; }
    int32_t GetLinksAdded() const { return m_linksAdded; }
    int32_t GetPagesCreated() const { return m_pagesCreated; }
    const std::vector<std::unique_ptr<CLink>>& GetBlockedPatterns() const { return m_blockedPatterns; }
    PerfTimer& GetTimer(WebTimer timer) { return m_timers[timer]; }
    // The workers fetching ahead of the running traverse's loop; null when it runs on one thread.
    CPageAhead* GetPageAhead() const { return m_ahead.get(); }
    // Pages were read from a document: the next page id is checked against theirs.
    void NotePagesRead() { m_pageIdsUnchecked = true; }
    size_t GetIndexSize() const { return m_urlIndex.size(); }
    // The owner-less start links the web keeps (the current one and, until an update, earlier ones).
    const std::vector<std::unique_ptr<CLink>>& GetStartLinks() const { return m_startLinks; }

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    bool IsValid() const override;
    uint32_t CountObjects() const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

private:
    friend class CLink;
    friend class CSite;

    // The index keys of a link: its absolute and alternate addresses, lower-cased when its
    // site compares addresses without case.
    std::vector<std::string> IndexKeys(const CLink& link) const;
    void IndexLink(CLink& link);
    void UnindexLink(CLink& link);
    CLink* FindIndexed(const CLink& link) const;
    int32_t HighestPageId() const;
    // The loops of a traverse; returns the pages visited.
    int32_t RunTraverseLoops(int64_t startSeconds);
    void CollectInLoop(CPage& page);
    // Hands the pages the loop will collect next, in its order, to the workers ahead of it: the
    // unvisited pages in the crawl loop, the pages flagged for a re-check in the re-check loop.
    void ScheduleAhead(bool rechecks = false);
    void ShowLoopProgress(int32_t visited, int64_t startSeconds);
    // Takes the earlier start links out of the pages and the index and frees them.
    void DropStartLinks();
    void NumberPagesWithoutId();
    // Whether every page, link and site the read check refers to is one it holds.
    bool HoldsEveryReference() const;

    std::vector<std::unique_ptr<CSite>> m_sites;
    int32_t m_depthLimit = 0;
    int32_t m_crawlScope = ScopeRefused;
    CSite* m_mainSite = nullptr;
    std::unique_ptr<CWebTreeNode> m_treeRoot;
    std::vector<std::unique_ptr<CLink>> m_blockedPatterns;
    std::unique_ptr<CPrefs> m_checkSettings;
    std::multimap<std::string, CLink*> m_urlIndex;
    // Bumped whenever the index is emptied, so that links know they left it.
    uint64_t m_indexGeneration = 1;
    int32_t m_traverseKind = TraverseNone;
    int32_t m_linksAdded = 0;
    int32_t m_pagesCreated = 0;
    std::array<PerfTimer, kWebTimerCount> m_timers{};
    // The rule set a read document held, until the web is adopted.
    std::unique_ptr<CPersistentObj> m_readRuleSet;
    int m_crawlProgress = 0;
    int32_t m_visitedInTraverse = 0;
    bool m_rechecking = false;
    bool m_recheckAll = false;
    std::vector<std::unique_ptr<CLink>> m_startLinks;
    bool m_pageIdsUnchecked = false;
    std::unique_ptr<CPageAhead> m_ahead;
};

// The process-wide web: made by main after the global settings, destroyed before them. Makes
// the web the provider of the current site's title.
void CreateWeb();
void DestroyWeb();
// Throws CInternalError when there is none.
CWeb& GetWeb();
CWeb* FindWeb();
