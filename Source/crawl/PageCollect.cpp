// Fetching and processing one page: the download through the browser object, the response
// record, the parse worker (link extraction and checking), the server-load delay and the
// snapshot.
//
// While a worker runs, the user-interface thread waits in RunThread and only pumps events:
// nothing else touches the model then, so the model needs no lock (the string pool has its own).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "crawl/BrowserControl.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/PageAhead.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "crawl/browser/HeldThumbnails.h"
#include "foundation/DebugLog.h"
#include "foundation/MessagePumps.h"
#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/TempFiles.h"
#include "foundation/WorkerThread.h"

namespace {

constexpr uint32_t kTextAnalyzing = 50004;
constexpr uint32_t kTextDownloading = 50005;
constexpr uint32_t kTextServerLoadDelay = 50006;
// Longest single sleep or pump of the delay, so that a stop ends it promptly.
constexpr int64_t kWaitStepMs = 100;

// Extracts the links of a downloaded page and checks it, with no time limit. A stop ends the
// markup parse at once (its program is killed).
class CParseThread : public CWorkerThread {
public:
    CParseThread(CPage& page, std::string file) : m_page(page), m_file(std::move(file)) {}

protected:
    void Run() override
    {
        m_page.ParseFile(m_file);
        m_page.Check();
    }
    void Abort() override {}

private:
    CPage& m_page;
    std::string m_file;
};

} // namespace

void CPage::Collect()
{
    LogPrintf(LOG_DETAIL, "\n\n>>> Collecting: '%s'\n", GetUrl().c_str());
    bool downloaded = false;
    try {
        CollectSteps(downloaded);
    } catch (CError* e) {
        CErrorHolder held(e);
        if (dynamic_cast<CSilentError*>(e) != nullptr)
            LogPrintf(LOG_DETAIL, "CPage::Collect page not modified\n");
        else
            LogPrintf(LOG_ERRORS, "CPage::Collect failed\n");
    }
    // The download of a page with issues stays while the program runs: its source view (also
    // the one a saved report writes) reads it instead of fetching the page again.
    if (downloaded && m_issues.empty())
        DeleteDownloadedFile();
    LogPrintf(LOG_DETAIL, "<<< Collected: '%s'\n", GetUrl().c_str());
}

void CPage::CollectSteps(bool& downloaded)
{
    CBrowserControl* browser = GetBrowser();
    if (GetRunState() != kRunChecking || browser == nullptr)
        throw new CSilentError(QV_SOURCE_FILE, __LINE__);
    bool hadMarkupFaults = m_headers.status == HttpMarkupErrors;
    PooledString previousText = m_headers.statusText;
    m_headers.statusText = PooledString();
    if (!m_ownLink->HasFlag(kLinkTargetExists)) {
        SetStatus(HttpNotFound);
        throw new CFileNotFoundError(QV_SOURCE_FILE, __LINE__);
    }

    CWeb& web = GetWeb();
    int32_t scope = web.GetCrawlScope();
    int32_t kind = web.GetTraverseKind();
    uint32_t bits = CollectDownloadBits(web);
    ShowStatusFormat(kTextDownloading, GetUrl().c_str());
    downloaded = true;
    Download(bits);

    if (m_site != nullptr && m_site->GetFirstPage() == this) {
        bool noCase = (m_headers.serverFlags & kServerCaseInsensitive) != 0;
        if (noCase != m_site->IsCaseInsensitive()) {
            // Every key depends on the flag: enter every page's own link anew, as an update does.
            m_site->SetCaseInsensitive(noCase);
            web.RebuildIndex();
        }
    }

    if (m_headers.status == HttpNotModified) {
        bool hasThumbnailFile = (HasThumbnailBitmap() || IsThumbnailOnDisk()) && PageThumbnailFileExists(*this);
        if (hasThumbnailFile || scope == ScopeCheck) {
            // The page stays as its last check left it, its markup faults included.
            SetStatus(HttpOk);
            if (hadMarkupFaults) {
                m_headers.statusText = previousText;
                SetStatus(HttpMarkupErrors);
            }
            throw new CSilentError(QV_SOURCE_FILE, __LINE__);
        }
        // The not-modified answer brought no body: fetch the page itself.
        Download(bits & ~DownloadIfModified);
    }
    int32_t status = m_headers.status;
    if (status == HttpNotVisited) {
        // The download was stopped: the page stays unvisited.
        SetStatus(HttpNotVisited);
        throw new CSilentError(QV_SOURCE_FILE, __LINE__);
    }
    if (status == HttpUnsupportedType) {
        SetFlag(kPageOnMap, false);
        SetStatus(HttpUnsupportedType);
        throw new CSilentError(QV_SOURCE_FILE, __LINE__);
    }
    if (!::IsStatusOk(status)) {
        SetStatus(status);
        throw new CFileNotFoundError(QV_SOURCE_FILE, __LINE__);
    }

    LogPrintf(LOG_DETAIL, "Mime Type: %s\n", m_headers.mimeType.c_str());
    if (kind == TraverseUpdate)
        for (const auto& link : m_outgoingLinks)
            link->SetFlag(kLinkSeen, false);
    SetStatus(HttpOk);
    SetFlag(kPageRefetch, false);

    bool parse = m_site != nullptr && m_site == web.GetMainSite() && HasCheckerFor(GetMimeType().view()) &&
                 m_ownLink->GetRelation() != RelationOutside;
    if (parse) {
        ShowStatusFormat(kTextAnalyzing, GetUrl().c_str());
        if (!m_ownLink->HasFlag(kLinkNoMap)) {
            CParseThread worker(*this, browser->GetPageFileName(*this));
            try {
                CWorkerThread::RunThread(worker, -1);
            } catch (CError* e) {
                // A stop ended the page's check inside its markup parse: the page stays
                // unvisited, as a stopped download leaves it.
                if (dynamic_cast<CSilentError*>(e) != nullptr && IsStoppingOrExiting(GetRunState()))
                    SetStatus(HttpNotVisited);
                throw;
            }
            browser->AddBrowserLinks(*this);
            if (kind == TraverseUpdate)
                RemoveUnseenLinks();
        }
    } else {
        // Pages that are not parsed are named by their file.
        SetTitle(m_ownLink->GetFileName());
    }
    // After the check, which removes what the page's previous check raised.
    if (m_headers.bodyCut)
        AddPageIssue("ErrPageTooLarge", *this, 1, 1);

    WaitBetweenPages(*this);
    if (scope != ScopeCheck)
        TakeSnapshot(bits);
}

uint32_t CollectDownloadBits(const CWeb& web)
{
    uint32_t bits = 0;
    if (web.GetCrawlScope() == ScopeCheck)
        bits |= DownloadReload | DownloadCheckableOnly;
    if (web.GetTraverseKind() == TraverseUpdate && !web.IsRecheckingAll())
        bits |= DownloadIfModified;
    if (GetGlobalPrefs().useCacheWhileMapping == 0)
        bits |= DownloadNoCacheWrite;
    return bits;
}

void CPage::Download(uint32_t bits)
{
    // The fetcher records redirects on the page while it downloads; only those count.
    m_headers.redirectStatus = HttpNotVisited;
    CPageHeaders answer;
    CPageAhead* ahead = GetWeb().GetPageAhead();
    if (ahead == nullptr || !ahead->Take(*this, bits, answer))
        GetBrowser()->DownloadPage(answer, *this, bits);
    int32_t redirectStatus = m_headers.redirectStatus;
    SetHeaders(answer);
    m_headers.redirectStatus = redirectStatus;
}

void CPage::RemoveUnseenLinks()
{
    std::vector<CLink*> unseen;
    for (const auto& link : m_outgoingLinks) {
        if (link->HasFlag(kLinkSeen))
            link->SetFlag(kLinkSeen, false);
        else
            unseen.push_back(link.get());
    }
    for (CLink* link : unseen)
        RemoveLink(link);
}

void CPage::TakeSnapshot(uint32_t bits)
{
    CWeb& web = GetWeb();
    if (web.GetDocumentBitmap(GetMimeType().view()) != nullptr)
        return;
    CWebTimerScope timer(web.GetTimer(TimerThumb));
    std::unique_ptr<Dib8> snapshot = GetBrowser()->SnapPage(*this, m_headers, bits);
    if (snapshot == nullptr)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    SetThumbnail(std::move(snapshot));
    SavePageThumbnail(*this);
    m_thumbnailFromFile = 0;
    if (GetHeldThumbnailCount() > kMaxHeldThumbnails)
        ReleaseThumbnail();
}

void CPage::DeleteDownloadedFile()
{
    CBrowserControl* browser = GetBrowser();
    std::optional<std::string> tempFolder = FindProcessTempFolder();
    if (browser == nullptr || !tempFolder || m_ownLink->GetProtocol() != ProtocolHttp)
        return;
    // Only files of this process's temporary folder: never a file the page named itself.
    std::string file = browser->GetPageFileName(*this);
    if (IsPathInFolder(file, *tempFolder))
        std::remove(file.c_str());
}

void WaitBetweenPages(CPage& page)
{
    CWebTimerScope timer(GetWeb().GetTimer(TimerWait));
    LogPrintf(LOG_TRACE, "WaitBetweenPages: IN\n");
    CBrowserControl* browser = GetBrowser();
    int32_t delay = GetGlobalPrefs().pageDelay;
    if (page.GetOwnLink().GetProtocol() != ProtocolFile && GetRunState() == kRunChecking && delay > 0 &&
        browser != nullptr) {
        int64_t until = browser->lastEndTick.load() + delay;
        LogPrintf(LOG_TRACE, "WaitBetweenPages: now=%ld, wait till=%ld\n", static_cast<long>(GetTickMs()),
                  static_cast<long>(until));
        bool uiThread = IsUiThread();
        int64_t shownSeconds = -1;
        for (int64_t now = GetTickMs(); now < until && !IsStoppingOrExiting(GetRunState()); now = GetTickMs()) {
            int64_t seconds = (until - now) / 1000;
            if (seconds != shownSeconds && seconds >= 1 && seconds <= 10000)
                ShowStatusFormat(kTextServerLoadDelay, static_cast<int>(seconds));
            shownSeconds = seconds;
            int step = static_cast<int>(std::min(until - now, kWaitStepMs));
            if (uiThread) {
                // Block for events rather than spin over an empty queue.
                if (std::shared_ptr<IMessagePump> pump = GetMessagePump())
                    pump->WaitForEvents(step);
                PumpMessages(step);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(step));
            }
        }
    }
    LogPrintf(LOG_TRACE, "WaitBetweenPages: OUT\n");
}
