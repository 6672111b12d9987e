// The runner behind the crawl's seams, end to end: a whole-site check of a small loopback site
// with every installer the program's start-up calls, the real fetcher and link extractor.
#include <gtest/gtest.h>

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

size_t Count(const std::string& text, std::string_view needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace

TEST_F(RunnerTest, AWholeSiteCheckPlacesNamedAndBrokenLinkIssuesOnTheReferringPage)
{
    auto whois = SetWhoisClient(std::make_shared<CWhoisClient>(std::vector<WhoisServer>{}));
    LoopbackServer server;
    HeadlessFetcher fetcher;
    ASSERT_TRUE(fetcher.Init());
    SetBrowser(&fetcher);
    InstallScanHooks();
    SetResourceGuardHook([](int) { return 0u; });
    InstallCheckerHooks();
    InstallRuleSetHooks();
    InstallRuleRunnerHooks();
    Prefs().pageTimeout = 2000;
    auto url = [&server](std::string_view path) { return server.Url(kHost, path); };
    Prefs().blockedUrlList.SetItems({url("/private/*")});
    LoadRules(RuleDoc(RuleXml("ErrCrawlBlockedByPrefs", "", "", "", "type='ruleParser'") +
                      RuleXml("Broken", "/doc[@wsx-http-status='404']/wsx-linksin/wsx-link", "",
                              "No {#/doc/@wsx-fullurl}", "owner='referrer'")));
    auto serve = [&server](std::string_view path, std::string body) {
        LoopbackResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        response.body = std::move(body);
        server.SetRoute(kHost, path, response);
    };
    serve("/", Xhtml("<p><a href=\"a.html\">a</a></p>\n<p><a href=\"private/x.html\">private</a></p>\n"
                     "<p><a href=\"missing.html\">missing</a></p>"));
    serve("/a.html", Xhtml("<p><a href=\"/\">home</a></p>"));

    LogCapture log(LOG_TRACE);
    m_runState.Set(kRunChecking);
    CCrawler(url("/")).Crawl(CrawlCheckSite);
    m_runState.Set(kRunIdle);

    CPage* start = PageAt(url("/"));
    CPage* missing = PageAt(url("/missing.html"));
    ASSERT_TRUE(start && missing);
    EXPECT_EQ(missing->GetStatus(), HttpNotFound);
    const std::string view = "<a href='#' onkeypress='this.click()' onclick='viewSource( " +
                             std::to_string(missing->GetPageId()) + ", 0, 0 )' class='viewsource'>" + url("/missing.html") +
                             "</a><span class='accessible'>,</span>";
    EXPECT_EQ(IssuesOf(*start), (std::vector<IssueTuple>{{"ErrCrawlBlockedByPrefs", {{5, 16}}, {""}, ""},
                                                         {"Broken", {{6, 14}}, {"No " + view}, url("/missing.html")}}));
    EXPECT_EQ(Count(log.Read(), "CValidator::CheckGlobalRules IN"), 1u);
    EXPECT_EQ(GetBenchmarkSet(*GetWeb().GetCheckSettings())->GetRecent().size(), 1u);

    SetResourceGuardHook({});
    SetBrowser(&m_browser);
    SetWhoisClient(whois);
}
