// CWeb: the crawl loop (Traverse), the page order, the progress, re-checking one page and
// the map-tree root.
#include <algorithm>
#include <cmath>
#include <new>

#include "crawl/BrowserControl.h"
#include "crawl/CrawlHooks.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/PageAhead.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FolderUtil.h"
#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/TempFiles.h"

namespace {

constexpr int kMaxCrawlProgress = 98;

// Puts the traverse kind back when the scope ends, however it ends.
class KindRestore {
public:
    KindRestore(int32_t& kind, int32_t during) : m_kind(kind), m_saved(kind) { m_kind = during; }
    ~KindRestore() { m_kind = m_saved; }
    KindRestore(const KindRestore&) = delete;
    KindRestore& operator=(const KindRestore&) = delete;

private:
    int32_t& m_kind;
    int32_t m_saved;
};

// Marks the web as collecting pages again (the re-check loop, the re-check of one page) while
// the scope lasts.
class RecheckScope {
public:
    explicit RecheckScope(bool& rechecking) : m_rechecking(rechecking) { m_rechecking = true; }
    ~RecheckScope() { m_rechecking = false; }
    RecheckScope(const RecheckScope&) = delete;
    RecheckScope& operator=(const RecheckScope&) = delete;

private:
    bool& m_rechecking;
};

// Empties the working thumbnails folder, which must lie in this process's temporary folder:
// a damaged setting must never make the crawl delete anything else.
void EmptyThumbnailsFolder(const std::string& folder)
{
    std::optional<std::string> tempFolder = FindProcessTempFolder();
    if (folder.empty() || !tempFolder || !IsPathInFolder(folder, *tempFolder)) {
        LogPrintf(LOG_ERRORS, "CWeb::Traverse: thumbnails folder '%s' left alone\n", folder.c_str());
        return;
    }
    DeleteFolderContents(folder);
}

} // namespace

int ComputeCrawlProgress(int32_t found)
{
    if (found < 1)
        return 0;
    int32_t factor = std::min(found / 2, 20);
    auto logarithm = static_cast<float>(std::log10(static_cast<double>(found)));
    int progress = static_cast<int>(logarithm * static_cast<float>(factor));
    return std::min(progress, kMaxCrawlProgress);
}

void CWeb::Traverse(std::unique_ptr<CLink> startLink, int32_t scope, int32_t kind)
{
    LogPrintf(LOG_TRACE, "CWeb::Traverse IN\n");
    int64_t startSeconds = GetTickMs() / 1000;
    StartPerfTimer(m_timers[TimerTraverse]);
    // Whatever way the traverse is left, no later link may believe a traverse is under way
    // (it would send HEAD requests, and the page-and-links kind would allow one level more).
    struct TraverseEnd {
        CWeb& web;
        ~TraverseEnd()
        {
            web.m_traverseKind = TraverseNone;
            for (const auto& site : web.m_sites)
                site->ClearVisitedFlags();
            StopPerfTimer(web.m_timers[TimerTraverse]);
        }
    } traverseEnd{*this};
    SetProgress(0);
    m_crawlProgress = 0;

    CPrefs& prefs = GetGlobalPrefs();
    std::string_view startUrl = startLink != nullptr ? startLink->GetAbsoluteUrl().view() : std::string_view();
    if (kind == TraverseUpdate) {
        DropStartLinks();
        RebuildIndex();
        for (const auto& site : m_sites)
            site->ClearVisitedFlags();
        // An update of a web nothing was crawled into or read into yet still needs them.
        if (m_checkSettings == nullptr)
            m_checkSettings = std::make_unique<CPrefs>(startUrl);
    } else {
        EmptyThumbnailsFolder(prefs.thumbnailsFolder);
        Clear();
        m_checkSettings = std::make_unique<CPrefs>(startUrl);
    }
    m_pagesCreated = CountPagesAndLinks(m_linksAdded);
    LoadPictures();
    WriteReportImages(prefs.thumbnailsFolder);
    m_depthLimit = (kind == TraverseSinglePage || kind == TraversePageAndLinks) ? 0 : std::max(0, prefs.crawlDepth.Get());
    // Each traverse starts from the setting's list: an update must not pile copies up.
    m_blockedPatterns.clear();
    LoadBlockedPatterns();

    CLink* start = startLink.get();
    CPage* startPage = AddLink(start);
    AdoptStartLink(std::move(startLink));
    if (startPage == nullptr) {
        if (m_mainSite != nullptr)
            m_mainSite->SetBlocked(true);
        scope = ScopeRefused;
        LogPrintf(LOG_TRACE, "CWeb::Traverse: start page blocked\n");
    }
    m_traverseKind = kind;
    m_crawlScope = scope;

    CErrorHolder held;
    int32_t visited = 0;
    if (scope != ScopeSetUp) {
        try {
            visited = RunTraverseLoops(startSeconds);
        } catch (CError* e) {
            if (e->GetSeverity() != 1)
                throw;
            held.reset(e);
        } catch (const std::bad_alloc&) {
            LogPrintf(LOG_ERRORS, "CWeb::Traverse IN: caught unexpected CMemoryException\n");
            held.reset(CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__));
        } catch (const std::exception& e) {
            LogPrintf(LOG_ERRORS, "CWeb::Traverse: caught unexpected CException\n");
            held.reset(new CMsgError(e, QV_SOURCE_FILE, __LINE__));
        }
        if (held != nullptr)
            visited = m_visitedInTraverse;
        LogPrintf(LOG_DETAIL, "%d pages crawled\n", static_cast<int>(visited));
        for (const auto& site : m_sites) {
            site->ClearVisitedFlags();
            site->ResolveLinkTargets();
        }
    }

    int32_t takenKind = m_traverseKind;
    m_traverseKind = TraverseNone;
    if (visited > 0) {
        if (takenKind == TraverseUpdate) {
            if (m_mainSite != nullptr)
                m_mainSite->BuildTreeNodes(nullptr);
            if (m_treeRoot != nullptr)
                m_treeRoot->Refresh(1);
        } else {
            SetTreeRoot(MakeTreeRoot(*this));
        }
    }
    LogPrintf(LOG_TRACE, "CWeb::Traverse OUT\n");
    if (held != nullptr)
        throw held.release();
}

int32_t CWeb::RunTraverseLoops(int64_t startSeconds)
{
    m_visitedInTraverse = 0;
    // The workers end (and their files go) however the loops end.
    struct AheadEnd {
        CWeb& web;
        ~AheadEnd()
        {
            web.m_ahead.reset();
            ForgetPreparedMarkup();
            SetCheckingThreads(0);
        }
    } aheadEnd{*this};
    CBrowserControl* browser = GetBrowser();
    if (int threads = GetCheckThreadCount(); threads > 1 && browser != nullptr && browser->CanFetchAhead()) {
        m_ahead = std::make_unique<CPageAhead>(*browser, threads);
        SetCheckingThreads(threads);
    }
    while (CPage* page = GetNextPage()) {
        if (GetRunState() != kRunChecking)
            break;
        ++m_visitedInTraverse;
        ScheduleAhead();
        CollectInLoop(*page);
        int32_t found = CountPages();
        m_crawlProgress = ComputeCrawlProgress(found - CountPagesNotVisited());
        SetProgress(m_crawlProgress);
        ShowLoopProgress(m_visitedInTraverse, startSeconds);
    }
    {
        KindRestore recheck(m_traverseKind, TraverseUpdate);
        RecheckScope rechecking(m_rechecking);
        while (CPage* page = GetNextRecheckPage()) {
            if (GetRunState() != kRunChecking)
                break;
            ++m_visitedInTraverse;
            ScheduleAhead(true);
            CollectInLoop(*page);
        }
    }
    return m_visitedInTraverse;
}

void CWeb::CollectInLoop(CPage& page)
{
    if (page.GetStatus() == HttpUserCreated)
        return;
    CWebTimerScope timer(m_timers[TimerCollect]);
    page.Collect();
}

void CWeb::ScheduleAhead(bool rechecks)
{
    if (m_ahead == nullptr || !m_ahead->HasRoom())
        return;
    uint32_t bits = CollectDownloadBits(*this);
    // The pages GetNextPage (or GetNextRecheckPage) would give next, as long as the model stays as
    // it is now. A page once offered stays queued until the loop takes it, so each scan goes on
    // where the last one stopped.
    auto scheduleSite = [&](CSite& site) {
        bool room = true;
        site.ScanPagesAhead(rechecks, [&](const CPage& page) {
            room = m_ahead->HasRoom();
            if (room)
                m_ahead->Schedule(page, bits);
            return room;
        });
        return room;
    };
    if (m_crawlScope == ScopeCheck) {
        for (const auto& site : m_sites)
            if (!scheduleSite(*site))
                return;
    } else if (m_mainSite != nullptr) {
        scheduleSite(*m_mainSite);
    }
}

void CWeb::ShowLoopProgress(int32_t visited, int64_t startSeconds)
{
    ShowTimeRemaining(CountPages(), visited, GetTickMs() / 1000 - startSeconds);
}

CPage* CWeb::GetNextPage()
{
    // A shortage ends the crawl gracefully in every scope: the page stays unvisited.
    if (uint32_t code = InFlightCheck(1); code != 0)
        throw new CError(code, 1, QV_SOURCE_FILE, __LINE__);
    if (m_crawlScope == ScopeCheck) {
        for (const auto& site : m_sites)
            if (CPage* page = site->GetNextPage())
                return page;
        return nullptr;
    }
    return m_mainSite != nullptr ? m_mainSite->GetNextPage() : nullptr;
}

CPage* CWeb::GetNextRecheckPage()
{
    if (m_crawlScope != ScopeCheck)
        return nullptr;
    for (const auto& site : m_sites)
        if (CPage* page = site->GetNextRecheckPage())
            return page;
    return nullptr;
}

void CWeb::RecheckPage(CPage& page)
{
    RebuildIndex();
    {
        KindRestore update(m_traverseKind, TraverseUpdate);
        RecheckScope rechecking(m_rechecking);
        page.Collect();
    }
    m_traverseKind = TraverseNone;
    if (m_mainSite != nullptr)
        m_mainSite->BuildTreeNodes(nullptr);
    if (m_treeRoot != nullptr)
        m_treeRoot->Refresh(1);
}

void CWeb::SetTreeRoot(std::unique_ptr<CWebTreeNode> root)
{
    if (root == nullptr) {
        if (m_mainSite != nullptr)
            m_mainSite->BuildTreeNodes(nullptr);
        if (m_treeRoot != nullptr)
            m_treeRoot->Refresh(1);
        return;
    }
    m_treeRoot = std::move(root);
    for (const auto& site : m_sites)
        if (site.get() != m_mainSite)
            site->BuildTreeNodes(m_treeRoot->MakeSiteNode(*site));
    if (m_mainSite != nullptr)
        m_mainSite->BuildTreeNodes(m_treeRoot->MakeSiteNode(*m_mainSite));
    m_treeRoot->Refresh(0);
}

void CWeb::DropStartLinks()
{
    for (const auto& link : m_startLinks) {
        if (CPage* target = link->GetTargetPage())
            std::erase(target->GetIncomingLinks(), link.get());
        link->RemoveFromIndex();
    }
    m_startLinks.clear();
}
