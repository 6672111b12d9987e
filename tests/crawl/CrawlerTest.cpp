// The crawler driver over the fake browser: the mode plan, refused starts, blocked sites, stops
// and exits, the map hand-over, the crawl-problems dialog, quiet mode and the usage settings.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <fstream>

#include "CrawlTestSupport.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/PerfTimer.h"
#include "platform/QuietMode.h"
#include "support/TempDir.h"

using namespace model_test;
using namespace crawl_test;

namespace {

constexpr char kHome[] = "http://h.test/";

// Records the text of every message box and the URL of every checked page, so each case can assert
// both what the user was told and what the checking hooks saw.
class CrawlerTest : public CrawlTest {
protected:
    void SetUp() override
    {
        CrawlTest::SetUp();
        // Besides keeping the text, the hook appends "report" to the map call log, which places a
        // report among the map steps; AHeldShortageIsReportedAfterTheMap depends on that ordering.
        SetMessageBoxHook([this](const std::string& text, unsigned) {
            m_reports.push_back(text);
            m_maps.calls.emplace_back("report");
            return 1;
        });
        CheckingHooks checking;
        // Only text/html has a checker, so only HTML pages reach checkPage; in the usage test this
        // gives two entries, for the home page and a.html.
        checking.hasChecker = [](std::string_view mimeType) { return mimeType == "text/html"; };
        checking.checkPage = [this](CPage& page) {
            // Samples the quiet flag at the moment each page is checked; this is how a case proves
            // quiet mode is on during the traverse.
            m_quietDuringCheck.push_back(IsQuietMode());
            m_checkedPages.push_back(page.GetUrl().str());
        };
        // A no-op, because none of these cases asserts on page issues.
        checking.addPageIssue = [](std::string_view, CPage&, int32_t, int32_t) {};
        SetCheckingHooks(std::move(checking));
    }
    // The message hook, quiet flag and counter source are process-wide settings, so they are put
    // back before the base teardown to keep one case from leaking into the next.
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetQuietMode(false);
        SetPerfCounterSource(nullptr);
        CrawlTest::TearDown();
    }

    // Sets the run state when the guard is called for the n-th time (1: the crawler's own
    // check, 2: before the first page, 3: after it).
    void SetRunStateAtGuardCall(int call, int state)
    {
        // m_guardCalls is counted in the shared fixture state and is not reset here, so a case
        // calls this once. The hook always returns 0: it changes the run state but never supplies
        // a guard code.
        SetResourceGuardHook([this, call, state](int) {
            if (++m_guardCalls == call)
                m_runState.Set(state);
            return 0u;
        });
    }

    // Matches by substring, because the reported text can carry more than the short fragments
    // below.
    bool Reported(const char* text) const
    {
        for (const std::string& report : m_reports)
            if (report.find(text) != std::string::npos)
                return true;
        return false;
    }

    // rfind at position 0 is a prefix test, so "CreateSiteMap" matches "CreateSiteMap dashboard
    // style".
    bool Called(const std::string& call) const
    {
        for (const std::string& made : m_maps.calls)
            if (made.rfind(call, 0) == 0)
                return true;
        return false;
    }

    std::vector<std::string> m_reports;
    std::vector<bool> m_quietDuringCheck;
};

// Both fragments are looked up with Reported, so they only need to appear somewhere inside a
// report.
constexpr char kBadAddress[] = "The address specified was invalid";
constexpr char kStartBlocked[] = "start page cannot be opened";

} // namespace

// Each mode maps to a rule reset, a scope, a second count and a style source. Modes 7 and 9 and -1
// get the same plan as mode 0.
TEST(CrawlModePlanTest, EveryMode)
{
    constexpr int32_t kCurrent = 4;
    struct Case {
        int mode;
        CrawlModePlan plan;
    } cases[] = {
        {0, {RuleReset::None, 2, 1, StyleSource::DefaultCopy}},
        {1, {RuleReset::None, 1, 0, StyleSource::DefaultCopy}},
        {2, {RuleReset::KeepCounts, kCurrent, 2, StyleSource::CurrentCopy}},
        {3, {RuleReset::None, 2, 1, StyleSource::CurrentCopy}},
        {4, {RuleReset::Full, 4, 1, StyleSource::NewErrMap}},
        {5, {RuleReset::Full, 4, 3, StyleSource::NewErrMap}},
        {6, {RuleReset::Full, 4, 4, StyleSource::DefaultCopy}},
        {7, {RuleReset::None, 2, 1, StyleSource::DefaultCopy}},
        {8, {RuleReset::None, kCurrent, 2, StyleSource::CurrentCopy}},
        {9, {RuleReset::None, 2, 1, StyleSource::DefaultCopy}},
        {-1, {RuleReset::None, 2, 1, StyleSource::DefaultCopy}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanCrawlMode(c.mode, kCurrent), c.plan) << "mode " << c.mode;
    EXPECT_EQ(PlanCrawlMode(2, 2).scope, 2);
}

TEST_F(CrawlerTest, AStartAddressThatCannotBeCrawledIsRefusedBeforeAnyRequest)
{
    // The prefix plus 2100 letters gives a 2114-character address.
    std::string tooLong = "http://h.test/" + std::string(2100, 'a');
    // The cases are empty, blank, schemeless, a javascript: link, an unsupported scheme and an
    // over-long address.
    for (const std::string& url : {std::string(), std::string("   "), std::string("h.test/page.html"),
                                   std::string("javascript:alert(1)"), std::string("gopher://h.test/"), tooLong}) {
        // The report list is emptied and quiet mode switched off for each address, so each refusal
        // is checked on its own report and on quiet mode staying off.
        m_reports.clear();
        SetQuietMode(false);
        CCrawler(url).Crawl(CrawlCheckSite);
        EXPECT_TRUE(Reported(kBadAddress)) << url.substr(0, 40);
        EXPECT_FALSE(IsQuietMode());
    }
    // Across all six refusals nothing was downloaded, robots.txt was never read and the rules were
    // never reset.
    EXPECT_TRUE(m_browser.downloads.empty());
    EXPECT_TRUE(m_robotsRequests.empty());
    EXPECT_TRUE(m_ruleResets.empty());
    // Only the "report" entries written by the message hook may appear in the log, which shows no
    // map step ran.
    for (const std::string& call : m_maps.calls)
        EXPECT_EQ(call, "report") << "no map";
}

TEST_F(CrawlerTest, AGuardCodeAtTheStartIsReportedWithoutATraverse)
{
    // A nonzero code makes the crawler's own first guard check fail. Exactly one report follows,
    // with no robots.txt or page request.
    m_guardCode = 0xE001D;
    CCrawler(kHome).Crawl(CrawlCheckSite);
    EXPECT_EQ(m_reports.size(), 1u);
    EXPECT_TRUE(m_browser.downloads.empty());
    EXPECT_TRUE(m_robotsRequests.empty());
}

TEST_F(CrawlerTest, ACheckRunsRulesMakesTheDashboardAndCountsTheUsage)
{
    Serve(kHome, {"a.html", "missing.html"});
    Serve("http://h.test/a.html");
    // mappingTime starts one below INT32_MAX, so adding any positive elapsed time would pass the
    // maximum; the last expectation shows the sum is clamped at INT32_MAX.
    Prefs().mappingTime = INT32_MAX - 1;
    int32_t sites = Prefs().sitesMapped;
    int32_t pages = Prefs().pagesMapped;
    CCrawler(kHome).Crawl(CrawlCheckSite);
    // A check resets the rules once, with argument 0, and runs the global rules once for the start
    // address in check mode.
    EXPECT_EQ(m_ruleResets, std::vector<int>{0});
    EXPECT_EQ(m_globalRuleRuns, (std::vector<std::pair<std::string, int>>{{kHome, CrawlCheckSite}}));
    // For a check the map comes from a new error-map style as a dashboard; it is then created,
    // saved and shown, made current and shown in the browser.
    EXPECT_EQ(m_maps.calls, (std::vector<std::string>{"NewErrMapStyle", "CreateSiteMap dashboard style",
                                                      "Create map 1", "SaveTempAndShow map 1 1048576",
                                                      "SetCurrentMap map 1", "ShowInBrowser map 1 512"}));
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(m_crawlProblems, 0) << "a check never shows the problems dialog";
    EXPECT_EQ(Prefs().sitesMapped, sites + 1);
    // Three pages are counted: home, a.html and the unserved missing.html.
    EXPECT_EQ(Prefs().pagesMapped, pages + 3);
    EXPECT_EQ(Prefs().mappingTime, INT32_MAX) << "saturates";
    // Quiet during the traverse, not afterwards.
    EXPECT_EQ(m_quietDuringCheck, (std::vector<bool>{true, true}));
    EXPECT_FALSE(IsQuietMode());
    // A completed check leaves the run state at kRunChecking.
    EXPECT_EQ(GetRunState(), kRunChecking);
}

TEST_F(CrawlerTest, AMapCrawlWithAFailedPageShowsTheProblems)
{
    // In a map crawl, the one unserved link makes the problems dialog appear once. The style is
    // cloned from the default, and no rule reset happens.
    Serve(kHome, {"missing.html"});
    CCrawler(kHome).Crawl(CrawlNewMap);
    EXPECT_EQ(m_crawlProblems, 1);
    EXPECT_TRUE(Called("CloneDefaultStyle"));
    EXPECT_TRUE(m_ruleResets.empty());
}

TEST_F(CrawlerTest, ARobotsTxtThatBlocksTheSiteEndsWithoutMapOrRules)
{
    // Only robots.txt is read. The start page is never requested, so the global rules, which need
    // a first page, do not run.
    m_robotsBlocks = true;
    CCrawler(kHome).Crawl(CrawlCheckSite);
    EXPECT_EQ(m_robotsRequests, std::vector<std::string>{"http://h.test/robots.txt"});
    EXPECT_TRUE(m_browser.downloads.empty());
    EXPECT_TRUE(Reported(kStartBlocked));
    EXPECT_TRUE(m_globalRuleRuns.empty()) << "no first page";
    EXPECT_FALSE(Called("CreateSiteMap"));
    EXPECT_FALSE(IsQuietMode());
}

TEST_F(CrawlerTest, AStartPageThatBlocksTheSiteRunsTheRulesFirst)
{
    Serve(kHome, {"a.html"});
    // Marks the site blocked while the start page is being parsed. The first page therefore exists
    // and the rules run once before the block is reported.
    SetParseFileHook([](CPage& page, const std::string&) { page.GetSite()->SetBlocked(true); });
    CCrawler(kHome).Crawl(CrawlCheckSite);
    EXPECT_EQ(m_globalRuleRuns.size(), 1u);
    EXPECT_TRUE(Reported(kStartBlocked));
    EXPECT_FALSE(Called("CreateSiteMap"));
}

TEST_F(CrawlerTest, ExitingDuringTheCrawlRunsTheRulesAndShowsNothing)
{
    Serve(kHome, {"a.html"});
    // The third guard call comes after the first page, so exiting there follows one rules run.
    // Nothing is reported or mapped, and quiet mode is off again.
    SetRunStateAtGuardCall(3, kRunExiting);
    CCrawler(kHome).Crawl(CrawlCheckSite);
    EXPECT_EQ(m_globalRuleRuns.size(), 1u);
    EXPECT_TRUE(m_reports.empty());
    EXPECT_FALSE(Called("CreateSiteMap"));
    EXPECT_FALSE(IsQuietMode());
}

TEST_F(CrawlerTest, AStopMakesThePartialMapWithoutTheProblemsDialog)
{
    Serve(kHome, {"a.html", "b.html"});
    // The same stop point as above. Only the home page is fetched, yet a map of what was found is
    // still shown.
    SetRunStateAtGuardCall(3, kRunStopping);
    CCrawler(kHome).Crawl(CrawlNewMap);
    EXPECT_EQ(Fetched(), std::vector<std::string>{kHome});
    EXPECT_EQ(m_globalRuleRuns.size(), 1u);
    EXPECT_TRUE(Called("ShowInBrowser"));
    EXPECT_EQ(m_crawlProblems, 0) << "pages left unvisited by a stop are no problem";
    // A stop is not cleared by the crawl; the state stays kRunStopping.
    EXPECT_EQ(GetRunState(), kRunStopping);
}

TEST_F(CrawlerTest, AHeldShortageIsReportedAfterTheMap)
{
    Serve(kHome, {"a.html"});
    // The code is withheld until the third guard call, after the first page. The crawl goes on to
    // its map, and the single report comes after ShowInBrowser.
    m_guardCode = 0xE0003;
    m_guardFromCall = 3;
    CCrawler(kHome).Crawl(CrawlCheckSite);
    ASSERT_GE(m_maps.calls.size(), 2u);
    EXPECT_EQ(m_maps.calls[m_maps.calls.size() - 2], "ShowInBrowser map 1 512");
    EXPECT_EQ(m_maps.calls.back(), "report");
    EXPECT_EQ(m_reports.size(), 1u);
}

TEST_F(CrawlerTest, UpdatesWithoutACurrentMapCrawlButMakeNoMap)
{
    Serve(kHome, {"a.html"});
    Serve("http://h.test/a.html");
    m_thumbnailFileExists = true;
    // Downloads and map calls are cleared before each mode, so the counts belong to that mode
    // alone; each mode fetches both pages but makes no map.
    for (int mode : {CrawlUpdate, CrawlUpdateThumbs}) {
        m_browser.downloads.clear();
        m_maps.calls.clear();
        CCrawler(kHome).Crawl(mode);
        EXPECT_EQ(Fetched().size(), 2u) << mode;
        EXPECT_FALSE(Called("CreateSiteMap")) << mode;
    }
}

TEST_F(CrawlerTest, UpdatesWithACurrentMapGiveTheNewMapItsThumbnailFolder)
{
    Serve(kHome, {"a.html"});
    Serve("http://h.test/a.html");
    // The first crawl makes map 1 and makes it current. The folder set on it by hand must reach
    // map 2 between its creation and SaveTempAndShow.
    CCrawler(kHome).Crawl(CrawlNewMap);
    m_maps.current->thumbnailFolder = "/tmp/thumbs-1/";
    m_maps.calls.clear();
    CCrawler(kHome).Crawl(CrawlUpdate);
    // An update resets the rules with argument 1 and builds the new map from a copy of the current
    // style.
    EXPECT_EQ(m_ruleResets.back(), 1);
    EXPECT_EQ(m_maps.calls, (std::vector<std::string>{"CloneCurrentStyle", "CreateSiteMap current style",
                                                      "Create map 2", "SetThumbnailFolder map 2 /tmp/thumbs-1/",
                                                      "SaveTempAndShow map 2 1048576", "SetCurrentMap map 2",
                                                      "ShowInBrowser map 2 512"}));
}

TEST_F(CrawlerTest, ALocalStartChangesNoUsageSetting)
{
    TempDir dir;
    std::ofstream(dir / "index.html") << "<html></html>";
    int32_t sites = Prefs().sitesMapped;
    int32_t time = Prefs().mappingTime;
    // One download, no robots.txt read, and neither the site count nor the mapping time moves.
    CCrawler("file://" + (dir / "index.html")).Crawl(CrawlNewMap);
    EXPECT_EQ(m_browser.downloads.size(), 1u);
    EXPECT_TRUE(m_robotsRequests.empty());
    EXPECT_EQ(Prefs().sitesMapped, sites);
    EXPECT_EQ(Prefs().mappingTime, time);
}

TEST_F(CrawlerTest, ThePerformanceReportIsWrittenOnlyWithTheLogOn)
{
    // Static because the hook lambda has no captures. Each read returns the next multiple of one
    // million, so any two reads differ by a positive amount and the timer total cannot stay 0.
    static std::atomic<int> s_reads{0};
    SetPerfCounterSource([]() -> int64_t { return ++s_reads * int64_t{1'000'000}; });
    Serve(kHome);
    CCrawler off(kHome);
    off.Crawl(CrawlCheckSite);
    // With logging off, the counter is never read and the crawl timer stays at 0.
    EXPECT_EQ(s_reads.load(), 0) << "no clock read with the log off";
    EXPECT_EQ(off.GetCrawlTimer().total, 0);
    EnableLogging(LOG_TIMINGS);
    CCrawler on(kHome);
    on.Crawl(CrawlCheckSite);
    // The source is removed before the asserts, so s_reads no longer changes.
    SetPerfCounterSource(nullptr);
    EXPECT_GT(s_reads.load(), 0);
    EXPECT_GT(on.GetCrawlTimer().total, 0);
    std::string log = ReadLog();
    EXPECT_NE(log.find("Performance Timings\n"), std::string::npos);
    EXPECT_NE(log.find("RuleA\t"), std::string::npos);
    // Only LOG_TIMINGS is on, so the start entry, which belongs to another category, is not
    // written.
    EXPECT_EQ(log.find("Start of Crawl"), std::string::npos) << "only the timings category";
}

TEST_F(CrawlerTest, QuietModeEndsOnEveryWayOut)
{
    Serve(kHome, {"a.html"});
    std::vector<bool> quiet;
    // Records the quiet flag at each guard call. The second call, just before the first page,
    // throws a CError pointer that is not held.
    SetResourceGuardHook([&quiet, this](int) -> uint32_t {
        quiet.push_back(IsQuietMode());
        if (++m_guardCalls == 2)
            throw new CError(0xE000A, 0, QV_SOURCE_FILE, __LINE__);
        return 0;
    });
    CCrawler(kHome).Crawl(CrawlCheckSite);
    // Quiet is off at the crawler's own check and on before the first page. After the throw it is
    // off again, with one report, no rules run and no map.
    EXPECT_EQ(quiet, (std::vector<bool>{false, true}));
    EXPECT_FALSE(IsQuietMode());
    EXPECT_EQ(m_reports.size(), 1u);
    EXPECT_TRUE(m_globalRuleRuns.empty()) << "an error that is not held ends the crawl";
    EXPECT_FALSE(Called("CreateSiteMap"));
}
