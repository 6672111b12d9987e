// CCrawler::Crawl: the steps of a crawl from the start link to the map, and its error handling.
#include "crawl/Crawler.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "crawl/BrowserControl.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/DialogCloser.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/PerformanceReport.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/Utf8.h"

namespace {

// The web's recheck-all flag for one traverse.
class RecheckAllScope {
public:
    // The destructor always clears the flag rather than restoring an earlier value. The flag is
    // also cleared when Traverse throws.
    RecheckAllScope(CWeb& web, bool all) : m_web(web) { m_web.SetRecheckAll(all); }
    ~RecheckAllScope() { m_web.SetRecheckAll(false); }
    RecheckAllScope(const RecheckAllScope&) = delete;
    RecheckAllScope& operator=(const RecheckAllScope&) = delete;

private:
    CWeb& m_web;
};

constexpr unsigned kIconError = 0x10;
constexpr uint32_t kErrorMemory = 0xE0003;
constexpr uint32_t kErrorBadAddress = 0xE002C;
constexpr uint32_t kErrorStartBlocked = 0xE0012;
constexpr uint32_t kMapSaveTempFlags = 0x100000;
constexpr uint32_t kMapShowFlags = 0x200;
// 2 MiB are held back for the site-wide rules and the map.
constexpr size_t kReserveBytes = 2 * 1024 * 1024;
constexpr size_t kMaxReportedText = 255;

// Memory held back during the traverse, so that when memory runs short the site-wide rules and
// the map can still be made. Every page is written: with overcommit an untouched block would
// reserve nothing.
class MemoryReserve {
public:
    // One byte is written per page so that each page is really backed. sysconf returns -1 on
    // failure, and the max with 4096 keeps the step positive. The volatile pointer keeps the
    // writes from being optimised away.
    MemoryReserve() : m_block(new char[kReserveBytes])
    {
        auto pageSize = static_cast<size_t>(std::max(::sysconf(_SC_PAGESIZE), 4096L));
        volatile char* bytes = m_block.get();
        for (size_t offset = 0; offset < kReserveBytes; offset += pageSize)
            bytes[offset] = 1;
    }
    void Release() { m_block.reset(); }

private:
    std::unique_ptr<char[]> m_block;
};

// A negative amount counts as 0, and the sum stops at INT32_MAX. For example, 2147483000 plus 1000
// stores 2147483647.
void AddSaturating(CPrefsLong& setting, int64_t amount)
{
    int64_t sum = static_cast<int64_t>(setting.Get()) + std::max<int64_t>(amount, 0);
    setting = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// An address the crawl may start from: not empty or blank, within the address buffer, and
// HTTP, HTTPS or a local file.
bool IsCrawlableStart(const std::string& url, const CLink& link)
{
    // A URL made only of spaces, tabs or line breaks, such as " \t", is rejected the same way as
    // one longer than kMaxStartUrlLength.
    if (url.size() > kMaxStartUrlLength || url.find_first_not_of(" \t\r\n") == std::string::npos)
        return false;
    return link.GetProtocol() == ProtocolHttp || link.GetProtocol() == ProtocolFile;
}

// A null result means no map is made: there are no map services, or a current-style copy was asked
// for with no current map.
std::unique_ptr<CPersistentObj> ChooseStyle(ICrawlMaps* maps, StyleSource source)
{
    if (maps == nullptr)
        return nullptr;
    switch (source) {
    case StyleSource::NewErrMap:
        return maps->NewErrMapStyle();
    case StyleSource::CurrentCopy:
        return maps->GetCurrentMap() != nullptr ? maps->CloneCurrentStyle() : nullptr;
    case StyleSource::DefaultCopy:
        break;
    }
    return maps->CloneDefaultStyle();
}

// The web timers are copied only while a web exists, and the download timer only while a browser
// is set.
PerformanceTimings CollectTimings(const PerfTimer& crawlTimer)
{
    PerformanceTimings timings;
    timings.crawl = crawlTimer;
    if (CWeb* web = FindWeb())
        for (size_t timer = 0; timer < kWebTimerCount; ++timer)
            timings.web[timer] = web->GetTimer(static_cast<WebTimer>(timer));
    if (CBrowserControl* browser = GetBrowser())
        timings.download = browser->downloadTimer;
    timings.rules = GetRuleTimings();
    return timings;
}

} // namespace

// A browser already in check state 2 keeps that state during the crawl, and every browser is back
// at 0 afterwards. modalPrevious stays at -2 unless CrawlSteps entered the modal state and did not
// leave it. A thrown CError is owned and freed by the holder. Any other exception is reported as
// 0xE000A. The performance report is written even after an error.
void CCrawler::Crawl(int mode)
{
    StartPerfTimer(m_crawlTimer);
    if (CBrowserControl* browser = GetBrowser(); browser != nullptr && browser->checkState == 0)
        browser->checkState = 1;
    int modalPrevious = -2; // -2: not in the modal state
    m_reportedError = 0;
    try {
        CrawlSteps(mode, modalPrevious);
    } catch (CError* e) {
        CErrorHolder held(e);
        m_reportedError = held->GetCode();
        int result = held->ReportError(kIconError);
        std::string text(Utf8Truncate(held->GetText(), kMaxReportedText));
        LogPrintf(LOG_ERRORS, "CCrawler:Crawl caught CError %s ret=%d\n", text.c_str(), result);
    } catch (const std::exception& e) {
        CMsgError error(e, QV_SOURCE_FILE, __LINE__);
        m_reportedError = error.GetCode();
        int result = error.ReportError(kIconError);
        std::string text(Utf8Truncate(error.GetText(), kMaxReportedText));
        LogPrintf(LOG_ERRORS, "CCrawler:Crawl caught CException %s ret=%d\n", text.c_str(), result);
    } catch (...) {
        m_reportedError = 0xE000A;
        LogAndDropCurrentException("CCrawler:Crawl");
    }
    // Leaves the modal state here only when CrawlSteps threw after entering it.
    if (modalPrevious != -2)
        LeaveModalState(modalPrevious);
    if (CBrowserControl* browser = GetBrowser())
        browser->checkState = 0;
    StopPerfTimer(m_crawlTimer);
    WritePerformanceReport(CollectTimings(m_crawlTimer));
}

void CCrawler::CrawlSteps(int mode, int& modalPrevious)
{
    // The reserve lives until the traverse ends; if a step throws, unique_ptr frees it.
    MemoryReserve reserve;
    LogPrintf(LOG_DETAIL, "\n\n\n***** Start of Crawl *****\n\n");
    if (uint32_t code = InFlightCheck(1); code != 0)
        throw new CError(code, 0, QV_SOURCE_FILE, __LINE__);

    CWeb& web = GetWeb();
    web.ClearIndex();
    int64_t startTick = GetTickMs();
    auto startLink = std::make_unique<CLink>(LinkNormal, m_startUrl, nullptr);
    if (!IsCrawlableStart(m_startUrl, *startLink))
        throw new CWarning(kErrorBadAddress, QV_SOURCE_FILE, __LINE__);
    bool localStart = startLink->GetProtocol() == ProtocolFile;

    // Keeps an error of severity 1 or an out-of-memory error from the traverse, so the rules and
    // the map still run. The error is reported only after the map is shown.
    CErrorHolder held;
    {
        DialogCloserScope closer;
        CrawlModePlan plan = PlanCrawlMode(mode, web.GetCrawlScope());
        // An update under another rule base than its check's takes no page as it was.
        RecheckAllScope recheckAll(web, mode == CrawlUpdate && RuleBaseChangedSinceCheck());
        if (plan.ruleReset != RuleReset::None)
            ResetRules(plan.ruleReset == RuleReset::KeepCounts ? 1 : 0);
        try {
            web.Traverse(std::move(startLink), plan.scope, plan.kind);
        } catch (CError* e) {
            // Any other error leaves at once and is reported by Crawl.
            if (e->GetSeverity() != 1 && e->GetCode() != kErrorMemory)
                throw;
            held.reset(e);
        }
        // Released after the traverse, whether it ended normally or with a held error, to give the
        // later steps memory.
        reserve.Release();
    }

    CSite* mainSite = web.GetMainSite();
    if (mainSite != nullptr && mainSite->GetFirstPage() != nullptr)
        CheckGlobalRules(*mainSite->GetFirstPage(), mode);
    // A stopped crawl may leave pages checked under an earlier rule base: the next update checks
    // them again.
    if (GetRunState() == kRunChecking && mode != CrawlSetUpOnly && mode != CrawlUpdateThumbs)
        StampRuleBaseOfCheck();
    if (GetRunState() == kRunExiting)
        throw new CSilentError(QV_SOURCE_FILE, __LINE__);
    if (mainSite == nullptr)
        throw new CWarning(kErrorBadAddress, QV_SOURCE_FILE, __LINE__);
    if (mainSite->IsBlocked())
        throw new CWarning(kErrorStartBlocked, QV_SOURCE_FILE, __LINE__);

    ShowStatusFormat(kIdsDrawing);
    // Leaving the modal state does not bring a stop back: note it now.
    bool stopped = GetRunState() == kRunStopping;
    ICrawlMaps* maps = GetCrawlMaps();
    // The plan is made again after the traverse, but only its style is used, and the style does
    // not depend on the scope.
    std::unique_ptr<CPersistentObj> style = ChooseStyle(maps, PlanCrawlMode(mode, web.GetCrawlScope()).style);
    modalPrevious = EnterModalState(true);

    CPersistentObj* madeMap = nullptr;
    if (style != nullptr) {
        if (std::unique_ptr<CPersistentObj> map = maps->CreateSiteMap(std::move(style))) {
            maps->Create(*map);
            // An update keeps the current map's thumbnail folder, so the thumbnails already made
            // stay in use.
            if (mode == CrawlUpdate || mode == CrawlUpdateThumbs)
                if (CPersistentObj* current = maps->GetCurrentMap())
                    maps->SetThumbnailFolder(*map, maps->GetThumbnailFolder(*current));
            maps->SaveTempAndShow(*map, kMapSaveTempFlags);
            // The raw pointer is taken before ownership passes to the map services, so the map can
            // be shown after the modal state ends.
            madeMap = map.get();
            maps->SetCurrentMap(std::move(map));
        }
    }

    // Crawls of local files are left out of the mapping statistics.
    int64_t elapsed = GetTickMs() - startTick;
    if (!localStart) {
        CPrefs& prefs = GetGlobalPrefs();
        AddSaturating(prefs.mappingTime, elapsed);
        AddSaturating(prefs.sitesMapped, 1);
        AddSaturating(prefs.pagesMapped, static_cast<int64_t>(mainSite->GetPages().size()));
    }

    ResetProgress();
    // std::exchange resets modalPrevious to -2, so Crawl does not leave the modal state a second
    // time.
    LeaveModalState(std::exchange(modalPrevious, -2));
    if (madeMap != nullptr)
        maps->ShowInBrowser(*madeMap, kMapShowFlags);
    if (held != nullptr) {
        m_reportedError = held->GetCode();
        held->ReportError(kIconError);
        held.reset();
    }
    // The problems dialog appears when some page is neither user-created nor OK, the crawl was not
    // stopped, and the scope is not a check. For example, with 10 pages of which 8 are good, it
    // appears.
    int32_t good = web.CountPagesWithStatus(HttpUserCreated) + web.CountPagesWithStatus(HttpOk);
    if (good < web.CountPages() && !stopped && web.GetCrawlScope() != ScopeCheck)
        ShowCrawlProblems();
    // The seconds are whole seconds: 2999 ms prints 2.
    LogPrintf(LOG_DETAIL, "\n\n\n***** End of Crawl (%ld secs) *****\n\n", static_cast<long>(elapsed / 1000));
}
