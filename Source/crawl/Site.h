// CSite: one web site of a check. The pages found on one host (or domain, or folder, as the
// settings say) in the order they were found, the start link, the robots.txt exclusions and
// the title statistics. AddPage decides whether a link may become a page; the crawl loop takes
// pages in order through GetNextPage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/Link.h"
#include "crawl/TreeNodes.h"
#include "foundation/PersistentClassTable.h"
#include "platform/FileTime.h"

class CPage;

// A page the user is making under a page, outside the model until CSite::AddUserPage takes it:
// its link (type 8, no address, found on the owner page) and the page made from that link, with
// no site yet, titled "New Page", with the short title and address "newpage.htm". Dropping the
// draft changes nothing in the model.
struct UserPageDraft {
    std::unique_ptr<CLink> link;
    std::unique_ptr<CPage> page;
};
UserPageDraft MakeUserPageDraft(CPage& owner);

// Pages of the site that carry one title: the first of them and how many.
struct TitleEntry {
    CPage* firstPage = nullptr;
    int32_t count = 0;
};

class CSite : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CSite").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CSite").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CSite").standalone;

    // An empty site (for reading).
    CSite();
    // A site whose start link is a copy of link.
    explicit CSite(const CLink& link);
    ~CSite() override;
    CSite(const CSite&) = delete;
    CSite& operator=(const CSite&) = delete;

    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CSite>(); }

    // The page link leads to, new or existing; null when the link may not become a page.
    // created tells whether a page was made for it.
    CPage* AddPage(CLink* link, bool* created = nullptr);
    // Takes over a page the user made: the page joins this site's pages with the next page id and
    // its title is counted; the link joins its owner page's outgoing links and leads to the page;
    // the page's own link enters the address index. The main site only (links of type 8 belong
    // to no other).
    CPage& AddUserPage(UserPageDraft draft);
    // The first page not yet visited, marked visited; null when none or exiting. The pages up to
    // it (all of them when none is left) count as passed: a cache of theirs older than a minute
    // is released.
    CPage* GetNextPage();
    // In a check, the first page flagged for re-check, its flag cleared; else null. Passes the
    // pages up to it as GetNextPage does.
    CPage* GetNextRecheckPage();
    // Offers visit the pages GetNextPage (rechecks: GetNextRecheckPage) would give next, in
    // order, while it returns true. A later scan resumes at the page refused, or after the last
    // page offered; it goes back as far as a page whose visited flag is cleared (or re-check flag
    // set) in between.
    template <typename Visit>
    void ScanPagesAhead(bool rechecks, Visit visit);
    void ClearVisitedFlags();
    CPage* FindPageById(int32_t id) const;
    // The robots.txt test: an exclusion matches, or the whole site is blocked.
    bool IsExcluded(const CLink& link) const;
    void ReadRobotsTxt();
    void ResolveLinkTargets();
    // Clears the visited flags and gives pages nodes of the site node (a new one, or the one it has).
    void BuildTreeNodes(std::unique_ptr<CSiteTreeNode> node);
    void AddTitle(CPage& page);
    const TitleEntry& GetTitleEntry(const CPage& page) const;

    const CLink& GetStartLink() const { return *m_startLink; }
    CPage* GetFirstPage() const { return m_firstPage; }
    const std::vector<std::unique_ptr<CPage>>& GetPages() const { return m_pages; }
    // How many of the pages have the status "not visited", kept as their statuses change.
    int32_t CountPagesNotVisited() const { return m_pagesNotVisited; }
    const std::vector<std::unique_ptr<CLink>>& GetExclusions() const { return m_exclusions; }
    // A robots.txt exclusion (a link of type 7).
    void AddExclusion(std::unique_ptr<CLink> pattern) { m_exclusions.push_back(std::move(pattern)); }
    bool IsBlocked() const { return m_blocked; }
    void SetBlocked(bool blocked) { m_blocked = blocked; }
    const CLink* GetRootLink() const { return m_rootLink.get(); }
    void SetRootLink(std::unique_ptr<CLink> link) { m_rootLink = std::move(link); }
    int32_t GetPageIdCounter() const { return m_pageIdCounter; }
    bool IsCaseInsensitive() const { return m_caseInsensitive; }
    void SetCaseInsensitive(bool on) { m_caseInsensitive = on; }
    bool HasProvenAlias() const { return m_aliasProven; }
    void SetAliasProven() { m_aliasProven = true; }
    CSiteTreeNode* GetTreeNode() const { return m_treeNode.get(); }

    size_t GetMemoryUsage() const;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    bool IsValid() const override;
    uint32_t CountObjects() const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

private:
    friend class CWeb;
    friend class CPage;

    // The pages' count by status follows a page of this site from before to after.
    void CountStatusChange(int32_t before, int32_t after);
    // The page at index of the pages joins them: its status is counted, its flags and its cache
    // followed from now on.
    void StartCounting(CPage& page, size_t index);
    // A page's visited or re-check flag changed from before.
    void NoteWalkFlags(const CPage& page, uint32_t before);
    // A page's cache time stamp changes from before to after (0: no cache). Any thread.
    void NoteCacheTime(const CPage& page, FILETIME before, FILETIME after);
    // Releases the caches of the pages up to last (an index of the pages) that are a minute old.
    void ExpirePassedCaches(size_t last, FILETIME now);
    // GetNextPage (rechecks: GetNextRecheckPage) once the run state allows it.
    CPage* TakeWalkPage(bool rechecks);
    // The first page at or after from that is flagged for re-check (rechecks) or not visited;
    // the page count when none is.
    size_t FindWalkPage(size_t from, bool rechecks) const;

    // The main site's next page id; never one a page of the check already has.
    int32_t TakeNextPageId();

    std::unique_ptr<CSiteTreeNode> m_treeNode;
    std::unique_ptr<CLink> m_startLink;
    // The start link an older document stored, which its pages may still refer to.
    std::unique_ptr<CLink> m_storedStartLink;
    CPage* m_firstPage = nullptr;
    std::vector<std::unique_ptr<CPage>> m_pages;
    std::vector<std::unique_ptr<CLink>> m_exclusions;
    bool m_blocked = false;
    std::unique_ptr<CLink> m_rootLink;
    int32_t m_pageIdCounter = 0;
    int32_t m_pagesNotVisited = 0;
    bool m_caseInsensitive = true;
    bool m_aliasProven = false;
    std::map<std::string, TitleEntry> m_titles;
    // No page before m_unvisitedFrom is unvisited and none before m_recheckFrom is flagged for
    // re-check, so the walks start there; a flag turning back moves the mark back.
    size_t m_unvisitedFrom = 0;
    size_t m_recheckFrom = 0;
    // Where ScanPagesAhead resumes: [0] for visits, [1] for re-checks.
    size_t m_aheadFrom[2] = {0, 0};
    // The pages holding a cache: their index of the pages and its time stamp. A page's check
    // may store a cache on another page while the loop waits, hence the lock.
    std::mutex m_cacheMutex;
    std::map<size_t, FILETIME> m_cachedPages;
};

template <typename Visit>
void CSite::ScanPagesAhead(bool rechecks, Visit visit)
{
    size_t& from = m_aheadFrom[rechecks ? 1 : 0];
    for (size_t at = FindWalkPage(std::max(from, rechecks ? m_recheckFrom : m_unvisitedFrom), rechecks);
         at < m_pages.size(); at = FindWalkPage(at + 1, rechecks)) {
        if (!visit(*m_pages[at])) {
            from = at;
            return;
        }
        from = at + 1;
    }
    from = std::max(from, m_pages.size());
}

// The registrable part of a host name, by the length its top-level domain asks for:
// "www.name.co.uk" gives "name.co.uk".
std::string GetDomainKey(std::string_view host);
// Both hosts have a domain key and the keys are equal without case.
bool IsSameDomain(std::string_view host1, std::string_view host2);
