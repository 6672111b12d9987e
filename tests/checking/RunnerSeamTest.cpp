// The runner behind the crawl's seams, end to end: a whole-site check of a small loopback site
// with every installer the program's start-up calls, the real fetcher and link extractor.
#include <gtest/gtest.h>

#include <set>

#include "RunnerTestSupport.h"
#include "checking/BenchmarkSet.h"
#include "checking/Whois.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/scan/ParseFile.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"

using namespace checking_test;

namespace {

constexpr char kHost[] = "www.qtest.localhost";

// Every installer of the program's start-up, the real fetcher and link extractor, and a loopback
// site whose pages a test serves.
class RunnerSeamTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        // The client has no servers; the previous client is kept in m_whois so TearDown can put it
        // back.
        m_whois = SetWhoisClient(std::make_shared<CWhoisClient>(std::vector<WhoisServer>{}));
        // If the fetcher cannot start, the ASSERT ends the test before any crawl.
        ASSERT_TRUE(m_fetcher.Init());
        // The real fetcher replaces the fixture's browser; TearDown puts &m_browser back.
        SetBrowser(&m_fetcher);
        InstallScanHooks();
        // The guard hook answers 0 whatever it is passed.
        SetResourceGuardHook([](int) { return 0u; });
        InstallCheckerHooks();
        InstallRuleSetHooks();
        InstallRuleRunnerHooks();
        Prefs().pageTimeout = 2000;
    }
    void TearDown() override
    {
        SetResourceGuardHook({});
        // Settings are restored in reverse order before the base fixture's teardown.
        SetBrowser(&m_browser);
        SetWhoisClient(m_whois);
        RunnerTest::TearDown();
    }

    std::string Url(std::string_view path) const { return m_server.Url(kHost, path); }
    void Serve(std::string_view path, std::string body)
    {
        LoopbackResponse response;
        // Every served route answers as text/html; a path never served is how the test gets a 404.
        response.headers = {{"Content-Type", "text/html"}};
        response.body = std::move(body);
        m_server.SetRoute(kHost, path, response);
    }
    void Crawl(int mode)
    {
        // The run state reads as checking only for the length of the crawl, as during a real
        // check.
        m_runState.Set(kRunChecking);
        CCrawler(Url("/")).Crawl(mode);
        m_runState.Set(kRunIdle);
    }

    LoopbackServer m_server;
    HeadlessFetcher m_fetcher;
    std::shared_ptr<CWhoisClient> m_whois;
};

} // namespace

TEST_F(RunnerSeamTest, AWholeSiteCheckPlacesNamedAndBrokenLinkIssuesOnTheReferringPage)
{
    // The pattern blocks everything under /private/, so private/x.html is never fetched.
    Prefs().blockedUrlList.SetItems({Url("/private/*")});
    // The parser rule is raised for the blocked link; Broken, with owner='referrer', matches a 404
    // page's incoming links and is placed on the page holding them.
    LoadRules(RuleDoc(RuleXml("ErrCrawlBlockedByPrefs", "", "", "", "type='ruleParser'") +
                      RuleXml("Broken", "/doc[@wsx-http-status='404']/wsx-linksin/wsx-link", "",
                              "No {#/doc/@wsx-fullurl}", "owner='referrer'")));
    // Of the three links, a.html is served, private/x.html is blocked and missing.html has no
    // route.
    Serve("/", Xhtml("<p><a href=\"a.html\">a</a></p>\n<p><a href=\"private/x.html\">private</a></p>\n"
                     "<p><a href=\"missing.html\">missing</a></p>"));
    Serve("/a.html", Xhtml("<p><a href=\"/\">home</a></p>"));

    // Trace logging lets the test count how often the site-wide rules ran.
    LogCapture log(LOG_TRACE);
    Crawl(CrawlCheckSite);

    CPage* start = PageAt(Url("/"));
    CPage* missing = PageAt(Url("/missing.html"));
    ASSERT_TRUE(start && missing);
    EXPECT_EQ(missing->GetStatus(), HttpNotFound);
    // The "{#...}" expression renders the missing page's URL as a view-source link that carries
    // that page's id.
    const std::string view = "<a href='#' onkeypress='this.click()' onclick='viewSource( " +
                             std::to_string(missing->GetPageId()) + ", 0, 0 )' class='viewsource'>" + Url("/missing.html") +
                             "</a><span class='accessible'>,</span>";
    // The blocked-link issue has an empty detail and no concerned link; the Broken issue names the
    // missing page as its concerned link.
    EXPECT_EQ(IssuesOf(*start), (std::vector<IssueTuple>{{"ErrCrawlBlockedByPrefs", {{5, 16}}, {""}, ""},
                                                         {"Broken", {{6, 14}}, {"No " + view}, Url("/missing.html")}}));
    // One crawl runs the site-wide rules once and records one benchmark.
    EXPECT_EQ(Count(log.Read(), "CValidator::CheckGlobalRules IN"), 1u);
    EXPECT_EQ(GetBenchmarkSet(*GetWeb().GetCheckSettings())->GetRecent().size(), 1u);
}

// Checks that reset no rule (a new map, a rebuild, new thumbnails) keep the rules' results: an
// any-pages result must then name a page of the web the check leaves, never a freed one.
TEST_F(RunnerSeamTest, ChecksThatResetNoRuleLeaveRangeResultsOnLivePages)
{
    LoadRules(RuleDoc(RuleXml("OnA", "//p[@id='a']", "want='anyPages'")));
    Serve("/", Xhtml("<p><a href=\"a.html\">a</a></p>"));
    Serve("/a.html", Xhtml("<p id=\"a\">a</p>"));
    // These are the addresses of the pages the web holds now, used to spot results left on freed
    // pages.
    auto livePages = [] {
        std::set<const CPage*> pages;
        GetWeb().ForEachPage([&pages](CPage& page) { pages.insert(&page); });
        return pages;
    };

    // Each mode follows a fresh whole-site check, so every mode starts with the same range result.
    for (int mode : {CrawlNewMap, CrawlRebuild, CrawlUpdateThumbs}) {
        SCOPED_TRACE(mode);
        Crawl(CrawlCheckSite);
        const CPage* before = PageAt(Url("/a.html"));
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(Rule("OnA").GetRangeResults(), std::vector<CPage*>{PageAt(Url("/a.html"))});

        Crawl(mode);

        const std::set<const CPage*> live = livePages();
        for (const CPage* result : Rule("OnA").GetRangeResults()) {
            // A null result is allowed; only an address outside the live web fails.
            EXPECT_TRUE(result == nullptr || live.contains(result));
        }
        EXPECT_EQ(Rule("OnA").GetRangeResults(), std::vector<CPage*>{PageAt(Url("/a.html"))});
        // Only the thumbnail update must keep the very same page object; the other modes are
        // checked by URL alone.
        if (mode == CrawlUpdateThumbs) {
            EXPECT_EQ(PageAt(Url("/a.html")), before);
        }
    }
}
