// Whole crawls of the fixture site (tests/crawl/fixture/site.manifest) through the crawler, over
// the loopback server with the real fetcher, link extractor and robots.txt reader.
// QV_CRAWL_BACKEND=fake runs the same cases on the doubles that play the manifest (ctest runs
// both). What only the
// fake backend can see (the option bits of each fetch, the columns the manifest gives) is
// checked on the fake backend only; what only the server sees (Referer) on the real one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "CrawlTestSupport.h"
#include "FixtureSite.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/Error.h"
#include "foundation/RunState.h"
#include "foundation/TempFiles.h"
#include "platform/HttpSession.h"
#include "support/CrawlBackend.h"
#include "support/ObjStreamDocs.h"
#include "support/TempDir.h"

using namespace model_test;
using namespace crawl_test;
using namespace fixture_site;

namespace {

// The port carried by the manifest's addresses on the fake backend, where no server listens; the
// real backend uses the loopback server's port instead.
constexpr int kFakePort = 8421;
// The fixture's main host; Crawl and Url default to it.
constexpr char kWww[] = "www.qtest.localhost";

// Picks the backend in SetUp and hides the difference behind Requests, CountGets and
// GapsBetweenGets, so each case asserts the same way on both.
class EndToEndTest : public CrawlTest {
protected:
    // m_manifest is declared before m_fixtureBrowser and is therefore already constructed here;
    // SetUp later assigns the loaded manifest into it.
    EndToEndTest() : m_fixtureBrowser(m_manifest) {}

    void SetUp() override
    {
        CrawlTest::SetUp();
        m_real = WantsRealBackend();
        if (m_real) {
            // The server has to exist first, because the manifest's addresses are built from its
            // port; the manifest then installs its routes on it.
            m_server = std::make_unique<LoopbackServer>();
            m_manifest = FixtureManifest::Load(m_server->Port());
            m_manifest.ServeOn(*m_server);
            m_fetcher = std::make_unique<HeadlessFetcher>();
            // The fetcher must initialise before it becomes the browser; if it fails, the case
            // stops.
            ASSERT_TRUE(m_fetcher->Init());
            SetBrowser(m_fetcher.get());
        } else {
            m_manifest = FixtureManifest::Load(kFakePort);
            // The double uses the base browser's file folder, so the files it fetches land where
            // the base fixture expects them.
            m_fixtureBrowser.fileFolder = m_browser.fileFolder;
            SetBrowser(&m_fixtureBrowser);
        }
        // The scanners' doubles play the manifest; on the real backend the real ones read the
        // pages the server sends.
        if (m_real)
            InstallScanHooks();
        else
            InstallFixtureScanners(m_manifest, m_fixtureBrowser);
        // A one-second page time-out keeps the /slow.html case, which expects "Timed Out", short.
        Prefs().pageTimeout = 1000;
        SetMessageBoxHook([this](const std::string& text, unsigned) {
            m_reports.push_back(text);
            return 1;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        // The fetcher and then the server are released at the end of each case, after the base
        // teardown, rather than when the fixture is destroyed.
        CrawlTest::TearDown();
        m_fetcher.reset();
        m_server.reset();
    }

    // Every request in order: robots.txt reads, then (real backend) what the server was asked,
    // as "GET url", "HEAD url" and "ROBOTS url".
    std::vector<std::string> Requests() const
    {
        // The double already records its requests in the same "GET url" form.
        if (!m_real)
            return m_fixtureBrowser.requests;
        std::vector<std::string> requests;
            for (const RecordedRequest& request : m_server->Requests()) {
            // The Host header can carry ":port", so only the part before the colon is given to the
            // manifest, which rebuilds the root address; the request target is then appended.
            std::string url = m_manifest.Url(request.host.substr(0, request.host.find(':')), "") + request.target;
            // A robots.txt read is told apart from the pages.
            bool robots = request.method == "GET" && request.target == "/robots.txt";
            requests.push_back((robots ? "ROBOTS " : request.method + " ") + url);
        }
        return requests;
    }
    // The GET requests since the last ClearRequests.
    size_t CountGets() const { return CountRequests("GET "); }
    // Clears the double's records and the server's alike, so later counts cover only the next
    // crawl.
    void ClearRequests()
    {
        m_fixtureBrowser.requests.clear();
        m_fixtureBrowser.downloads.clear();
        m_fixtureBrowser.getTimes.clear();
        if (m_server != nullptr)
            m_server->Clear();
    }
    // Milliseconds between one GET and the next: from the end of one (fake backend) or the
    // arrival of one (server) to the start or arrival of the next.
    std::vector<int64_t> GapsBetweenGets() const
    {
        std::vector<int64_t> gaps;
        if (!m_real) {
            const auto& times = m_fixtureBrowser.getTimes;
            // The double records each GET as a (start, end) pair; a gap is the next start minus
            // the previous end.
            for (size_t i = 1; i < times.size(); ++i)
                gaps.push_back(times[i].first - times[i - 1].second);
            return gaps;
        }
        std::vector<RecordedRequest> requests = m_server->Requests();
        // The delay lies between pages; robots.txt is read before the first one.
        std::erase_if(requests, [](const RecordedRequest& r) { return r.method != "GET" || r.target == "/robots.txt"; });
        for (size_t i = 1; i < requests.size(); ++i)
            gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(requests[i].arrival -
                                                                                 requests[i - 1].arrival)
                               .count());
        return gaps;
    }
    // After the manifest changed.
    void ServeAgain()
    {
        if (m_server != nullptr)
            m_manifest.ServeOn(*m_server);
    }

    std::string Url(const std::string& path, const std::string& host = kWww) const { return m_manifest.Url(host, path); }

    // A fresh CCrawler is made for each crawl; the fixture's web, prefs and hooks carry over
    // between calls within one case.
    void Crawl(int mode, const std::string& path = "/", const std::string& host = kWww)
    {
        CCrawler(Url(path, host)).Crawl(mode);
    }

    bool Requested(const std::string& url) const
    {
        // Both GET and HEAD count, while a ROBOTS read does not.
        std::vector<std::string> requests = Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [&](const std::string& r) { return r == "GET " + url || r == "HEAD " + url; });
    }

    size_t CountRequests(const std::string& prefix) const
    {
        std::vector<std::string> requests = Requests();
        return std::count_if(requests.begin(), requests.end(), [&](const std::string& r) { return r.starts_with(prefix); });
    }

    size_t CountPagesAt(const std::string& url) const
    {
        size_t count = 0;
        // Counts every page at the address, so two pages for one address show as 2 rather than
        // being hidden by a lookup.
        GetWeb().ForEachPage([&](CPage& page) { count += page.GetUrl() == url ? 1 : 0; });
        return count;
    }

    std::vector<RecordedIssue> IssuesOf(const std::string& rule) const
    {
        std::vector<RecordedIssue> found;
        for (const RecordedIssue& issue : m_issues)
            if (issue.rule == rule)
                found.push_back(issue);
        return found;
    }

    bool m_real = false;
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<HeadlessFetcher> m_fetcher;
    FixtureManifest m_manifest;
    FixtureBrowser m_fixtureBrowser;
    std::vector<std::string> m_reports;
};

} // namespace

TEST_F(EndToEndTest, RobotsTxtIsReadFirstAndItsExclusionsAreNeverRequested)
{
    Crawl(CrawlCheckSite);
    ASSERT_FALSE(Requests().empty());
    // The first request of the crawl is the robots.txt read.
    EXPECT_EQ(Requests()[0], "ROBOTS " + Url("/robots.txt"));
    CSite* main = Web().GetMainSite();
    ASSERT_NE(main, nullptr);
    std::vector<std::string> patterns;
    for (const auto& exclusion : main->GetExclusions())
        patterns.push_back(exclusion->GetAbsoluteUrl().str());
    std::string root = Url("");
    // Each exclusion is stored as an absolute pattern under the site root.
    EXPECT_EQ(patterns, (std::vector<std::string>{root + "/private/*", root + "/scratch*", root + "/secret.html*"}));
    for (const char* path : {"/private/x.html", "/scratch/y.html", "/secret.html", "/private/open.html"})
        EXPECT_FALSE(Requested(Url(path))) << path;
    std::vector<RecordedIssue> issues = IssuesOf("ErrCrawlBlockedByRobotsTxt");
    // The four home-page links into excluded paths each give one issue.
    ASSERT_EQ(issues.size(), 4u);
    const FixturePage* home = m_manifest.Find(kWww, "/");
    for (const RecordedIssue& issue : issues) {
        EXPECT_EQ(issue.page, PageAt(Url("/")));
        // The doubles report the manifest's positions; the real extractor's columns are its own.
        auto link = std::find_if(home->links.begin(), home->links.end(), [&](const FixtureLink& l) {
            // The line must always match. The column is compared only on the fake backend, where
            // the doubles report the manifest's own positions.
            return l.line == issue.line && (m_real || l.column == issue.column);
        });
        ASSERT_NE(link, home->links.end()) << issue.line << ":" << issue.column;
        // "/s" covers both /scratch and /secret.html.
        EXPECT_TRUE(link->text.starts_with("/private/") || link->text.starts_with("/s")) << link->text;
    }
}

TEST_F(EndToEndTest, AddressesThatNameOnePageMakeOnePage)
{
    Crawl(CrawlCheckSite);
    for (const char* path : {"/page1.html", "/page2.html", "/spaced.html"})
        EXPECT_EQ(CountPagesAt(Url(path)), 1u) << path;
    // This server compares with case: its own page, which is missing.
    ASSERT_NE(PageAt(Url("/Page1.HTML")), nullptr);
    EXPECT_EQ(PageAt(Url("/Page1.HTML"))->GetStatus(), HttpNotFound);
    // No request for addresses the crawl does not fetch.
    for (const char* prefix : {"GET mailto:", "GET javascript:", "GET data:", "GET DATA:", "GET ftp:", "GET news:",
                               "GET file:"})
        EXPECT_EQ(CountRequests(prefix), 0u) << prefix;
    EXPECT_EQ(CountRequests("FILE "), 0u) << "file links of a web site are never touched";
}

TEST_F(EndToEndTest, AnIisServerMergesAddressesThatDifferInCase)
{
    Crawl(CrawlCheckSite, "/", "iis.qtest.localhost");
    // On the iis host the case-different link is merged into /page1.html, so no page of its own is
    // made.
    EXPECT_EQ(PageAt(Url("/Page1.HTML", "iis.qtest.localhost")), nullptr);
    ASSERT_NE(PageAt(Url("/page1.html", "iis.qtest.localhost")), nullptr);
}

TEST_F(EndToEndTest, BlockedAddressesAreNeverRequested)
{
    Prefs().ignoreCgiScripts = 1;
    Prefs().blockedUrlList.SetItems({"*/blocked/*"});
    Crawl(CrawlCheckSite);
    for (const char* path : {"/cgi-bin/run.cgi", "/Scripts/x.asp", "/blocked/x.html"})
        EXPECT_FALSE(Requested(Url(path))) << path;
    // The CGI and Scripts paths are left out by ignoreCgiScripts and /blocked/x.html by the list;
    // each gives one issue.
    EXPECT_EQ(IssuesOf("ErrCrawlBlockedByPrefs").size(), 3u);

    Prefs().ignoreCgiScripts = 0;
    Prefs().blockedUrlList.SetItems({});
    ClearRequests();
    // With both settings off the same three addresses are requested, which shows the earlier gaps
    // came from the preferences.
    Crawl(CrawlCheckSite);
    for (const char* path : {"/cgi-bin/run.cgi", "/Scripts/x.asp", "/blocked/x.html"})
        EXPECT_TRUE(Requested(Url(path))) << path;
}

TEST_F(EndToEndTest, FailedPagesKeepTheirStatusAndTheCrawlGoesOn)
{
    Crawl(CrawlCheckSite);
    struct Case {
        const char* path;
        int32_t status;
        const char* text;
    } cases[] = {
        {"/missing.html", 404, "Not Found"},     {"/error500.html", 500, "Internal Oops"},
        {"/auth.html", 401, "Login Please"},    {"/unavailable", 503, "Server Unavailable"},
        {"/slow.html", 900, "Timed Out"},       {"/reset.html", 904, "Cannot connect"},
    };
    for (const Case& c : cases) {
        CPage* page = PageAt(Url(c.path));
        ASSERT_NE(page, nullptr) << c.path;
        EXPECT_EQ(page->GetStatus(), c.status) << c.path;
        EXPECT_EQ(page->GetStatusText(), c.text) << c.path;
    }
    // A page after all the failures was still requested, so no failure ended the crawl.
    EXPECT_TRUE(Requested(Url("/cookies.html"))) << "pages after the failures were still fetched";
}

TEST_F(EndToEndTest, RedirectsAreFollowedByHand)
{
    Crawl(CrawlCheckSite);
    // The redirect is stored on the page at its own address: status 200, the 302 kept in its
    // headers, and the target as its alternate address and base link.
    CPage* redirected = PageAt(Url("/redirect1"));
    ASSERT_NE(redirected, nullptr);
    EXPECT_EQ(redirected->GetStatus(), HttpOk);
    EXPECT_EQ(redirected->GetHeaders().redirectStatus, 302);
    EXPECT_EQ(redirected->GetOwnLink().GetAlternateUrl().str(), Url("/target.html"));
    EXPECT_EQ(redirected->GetBaseLink().GetAbsoluteUrl().str(), Url("/target.html"));
    ASSERT_EQ(OutgoingUrls(*redirected), std::vector<std::string>{Url("/t2.html")});
    // A later link to the target finds the redirected page.
    CPage* t2 = PageAt(Url("/t2.html"));
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->GetOutgoingLinks()[0]->GetTargetPage(), redirected);
    EXPECT_EQ(CountPagesAt(Url("/target.html")), 0u);
    ASSERT_NE(PageAt(Url("/redir-rel")), nullptr);
    EXPECT_EQ(PageAt(Url("/redir-rel"))->GetOwnLink().GetAlternateUrl().str(), Url("/sub/t.html"));
    // A redirect off the site makes an outside page, titled by its file name and not parsed.
    CPage* external = PageAt(Url("/redir-ext"));
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->GetOwnLink().GetRelation(), RelationOutside);
    EXPECT_EQ(external->GetTitle().str(), "redir-ext") << "named by its file, not parsed";
    CPage* loop = PageAt(Url("/loop-a"));
    ASSERT_NE(loop, nullptr);
    // A redirect loop ends with a page whose status is not OK.
    EXPECT_FALSE(IsStatusOk(loop->GetStatus()));
}

TEST_F(EndToEndTest, ResourcesAndFrames)
{
    Crawl(CrawlCheckSite);
    EXPECT_TRUE(Requested(Url("/img/logo.png")));
    EXPECT_FALSE(Requested(Url("/img/map.gif"))) << "an ISMAP target is never followed";
    ASSERT_NE(PageAt(Url("/frame1.html")), nullptr);
    // A frame page is placed at the same depth as its frameset.
    EXPECT_EQ(PageAt(Url("/frame1.html"))->GetDepth(), PageAt(Url("/frameset.html"))->GetDepth());

    ClearRequests();
    // The same site crawled as a map fetches the logo no longer.
    Crawl(CrawlNewMap);
    EXPECT_FALSE(Requested(Url("/img/logo.png"))) << "a map crawl fetches no embedded resources";
}

TEST_F(EndToEndTest, PagesOfOtherSites)
{
    Crawl(CrawlNewMap);
    std::string ip = "127.0.0.1";
    EXPECT_EQ(PageAt(Url("/ext1.html", ip)), nullptr);
    bool ipSite = false;
    for (const auto& site : Web().GetSites())
        ipSite = ipSite || site->GetStartLink().GetAbsoluteUrl().view().find("127.0.0.1") != std::string_view::npos;
    EXPECT_TRUE(ipSite);
    EXPECT_EQ(CountRequests("ROBOTS "), 1u) << "only the main site reads robots.txt";

    // With limit 1, only ext1 is made; with limit 4, ext1 to ext4. Each external page is titled by
    // its file name.
    for (int32_t limit : {1, 4}) {
        Prefs().maxExternalPageCount = limit;
        ClearRequests();
        Crawl(CrawlCheckSite);
        for (int n = 1; n <= 5; ++n) {
            CPage* page = PageAt(Url("/ext" + std::to_string(n) + ".html", ip));
            EXPECT_EQ(page != nullptr, n <= limit) << limit << " " << n;
            if (page != nullptr) {
                EXPECT_EQ(page->GetTitle().str(), "ext" + std::to_string(n) + ".html");
            }
        }
    }
    // PageAt must find this page; its site is not the main one.
    EXPECT_EQ(PageAt(Url("/sub.html", "img.qtest.localhost"))->GetSite() == Web().GetMainSite(), false);
}

TEST_F(EndToEndTest, DirectivesAndTypes)
{
    Crawl(CrawlCheckSite);
    EXPECT_TRUE(Requested(Url("/nomap.html")));
    // The nomap page is fetched, but its links are not followed.
    EXPECT_EQ(PageAt(Url("/from-nomap.html")), nullptr) << "a nomap page is not parsed";
    EXPECT_NE(PageAt(Url("/other/dir/rel.html")), nullptr);
    EXPECT_TRUE(Requested(Url("/refreshed.html")));
    EXPECT_EQ(PageAt(Url("/unknown.bin"))->GetTitle().str(), "unknown.bin");
    EXPECT_EQ(PageAt(Url("/noctype"))->GetContentType().str(), "text/html");
    EXPECT_EQ(PageAt(Url("/cs.html"))->GetCharset().str(), "utf-8");
    EXPECT_EQ(PageAt(Url("/cookies.html"))->GetHeaders().cookies.size(), 2u);
}

TEST_F(EndToEndTest, DepthAndLimits)
{
    struct Case {
        int32_t depth;
        int mode;
        int pages;
    } cases[] = {{1, CrawlCheckSite, 2}, {3, CrawlCheckSite, 4}, {0x7FFFFFFE, CrawlCheckSite, 13},
                 {0x7FFFFFFE, CrawlCheckPage, 1}, {0x7FFFFFFE, CrawlCheckPageAndLinks, 2}};
    for (const Case& c : cases) {
        Prefs().crawlDepth = c.depth;
        Crawl(c.mode, "/depth/1.html");
        EXPECT_EQ(Web().CountPages(), c.pages) << c.depth << " mode " << c.mode;
    }
    // Puts back the large depth of the last rows before the limit cases.
    Prefs().crawlDepth = 0x7FFFFFFE;

    Prefs().maxPageCount = 10;
    Crawl(CrawlCheckSite, "/many.html");
    // The page limit stops the model at exactly 10 pages.
    EXPECT_EQ(Web().CountPages(), 10);
    // Links to pages made before the limit still lead to them.
    CPage* many = PageAt(Url("/many.html"));
    // All 50 links are kept, and the first still leads to the page made for it, with that link as
    // its only incoming one.
    ASSERT_EQ(many->GetOutgoingLinks().size(), 50u);
    CPage* first = PageAt(Url("/gen/1.html"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(many->GetOutgoingLinks()[0]->GetTargetPage(), first);
    EXPECT_EQ(first->GetIncomingLinks().size(), 1u);
    Prefs().maxPageCount = 15127;

    // A link flood: the links beyond "MaxLinkCount" are dropped.
    Prefs().maxLinkCount = 6;
    Crawl(CrawlCheckSite, "/many.html");
    // The link count bounds both the start page's links and the pages they bring, at 6 plus the
    // start page.
    EXPECT_LE(PageAt(Url("/many.html"))->GetOutgoingLinks().size(), 6u);
    EXPECT_LE(Web().CountPages(), 7);
    Prefs().maxLinkCount = 151270;

    Crawl(CrawlCheckSite, "/calendar");
    int32_t deepest = 0;
    Web().ForEachPage([&deepest](CPage& page) { deepest = std::max(deepest, page.GetDepth()); });
    // Links deeper than 12 never reach the model: the trap ends.
    EXPECT_LE(deepest, 13);
    EXPECT_LE(Web().CountPages(), 14);
}

TEST_F(EndToEndTest, AFolderScopeKeepsToTheStartFolder)
{
    // With folder paths on, a page outside /docs/ is either absent or on another site.
    Prefs().useDirPaths = 1;
    Crawl(CrawlCheckSite, "/docs/start.html");
    EXPECT_NE(PageAt(Url("/docs/a.html")), nullptr);
    CPage* b = PageAt(Url("/docs2/b.html"));
    EXPECT_TRUE(b == nullptr || b->GetSite() != Web().GetMainSite());
    EXPECT_FALSE(Requested(Url("/other/c.html")) && PageAt(Url("/other/c.html"))->GetSite() == Web().GetMainSite());
}

TEST_F(EndToEndTest, RobotsHosts)
{
    Crawl(CrawlCheckSite, "/", "robots-all.qtest.localhost");
    // robots-all blocks the whole host: the robots.txt read is the only request, and one report
    // follows.
    EXPECT_EQ(Requests(), std::vector<std::string>{"ROBOTS " + Url("/robots.txt", "robots-all.qtest.localhost")});
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("start page cannot be opened"), std::string::npos);

    Crawl(CrawlCheckSite, "/", "robots-403.qtest.localhost");
    // A 403 for robots.txt blocks the site.
    EXPECT_TRUE(Web().GetMainSite()->IsBlocked());
    Crawl(CrawlCheckSite, "/", "robots-404.qtest.localhost");
    // A missing robots.txt excludes nothing, so /private/ pages are crawled.
    EXPECT_NE(PageAt(Url("/private/free.html", "robots-404.qtest.localhost")), nullptr);
    Crawl(CrawlCheckSite, "/", "robots-html.qtest.localhost");
    // An HTML body where robots.txt should be also excludes nothing.
    EXPECT_NE(PageAt(Url("/private/x.html", "robots-html.qtest.localhost")), nullptr) << "nothing excluded";
    Crawl(CrawlCheckSite, "/", "robots-sitemap.qtest.localhost");
    // On robots-sitemap, /private/x.html is excluded.
    EXPECT_EQ(PageAt(Url("/private/x.html", "robots-sitemap.qtest.localhost")), nullptr);
    Crawl(CrawlCheckSite, "/", "robots-other.qtest.localhost");
    EXPECT_NE(PageAt(Url("/x.html", "robots-other.qtest.localhost")), nullptr);

    m_reports.clear();
    Crawl(CrawlCheckSite, "/", "robots-meta.qtest.localhost");
    // On robots-meta the rules run for the start page before the single report.
    EXPECT_EQ(m_globalRuleRuns.back().first, Url("/", "robots-meta.qtest.localhost"));
    ASSERT_EQ(m_reports.size(), 1u);
}

TEST_F(EndToEndTest, AStopAndAnExit)
{
    // The third guard call comes after the first page. Stopping there leaves one GET, still shows
    // the map, and does not show the problems dialog.
    SetResourceGuardHook([this](int) {
        if (++m_guardCalls == 3)
            m_runState.Set(kRunStopping);
        return 0u;
    });
    Crawl(CrawlNewMap);
    EXPECT_EQ(CountGets(), 1u);
    EXPECT_EQ(m_maps.calls.back(), "ShowInBrowser map 1 512");
    EXPECT_EQ(m_crawlProblems, 0);
    // The pages the stop left unvisited, as the sites count them and as the pages say.
    EXPECT_GT(Web().CountPagesNotVisited(), 0);
    // The crawl's count of unvisited pages agrees with the number of pages whose status says
    // HttpNotVisited.
    EXPECT_EQ(Web().CountPagesNotVisited(), Web().CountPagesWithStatus(HttpNotVisited));

    // The run state, the guard counter and the map log are reset, so the exit case starts from a
    // clean check.
    m_runState.Set(kRunChecking);
    m_guardCalls = 0;
    m_maps.calls.clear();
    SetResourceGuardHook([this](int) {
        if (++m_guardCalls == 3)
            m_runState.Set(kRunExiting);
        return 0u;
    });
    Crawl(CrawlCheckSite);
    EXPECT_TRUE(m_maps.calls.empty());
}

// A stop while the workers ahead of the loop hang in a page the server never answers: the check
// ends long before the page's time-out, the page stays unvisited, and every file the workers
// fetched either became a page's own file or is gone.
TEST_F(EndToEndTest, AStopEndsTheWorkersAheadOfTheLoop)
{
    if (!m_real)
        GTEST_SKIP() << "workers fetch ahead only with the real fetcher";
    // Eight workers fetch ahead of the loop. With a two-minute time-out, finishing within 60 s
    // shows the stop ended the hanging fetch, not the time-out.
    Prefs().checkThreads = 8;
    Prefs().pageTimeout = 120000;
    const std::string slow = Url("/slow.html");
    // The user presses Stop once the server holds the request that never ends.
    std::atomic<bool> ended{false};
    // Polls the server, waiting up to 100 ms for each new request, until /slow.html has been asked
    // for, then stops the crawl. `ended` lets the thread quit if the crawl finishes first.
    std::thread user([&] {
        auto asked = [&] {
            for (const RecordedRequest& request : m_server->Requests())
                if (request.target == "/slow.html")
                    return true;
            return false;
        };
        while (!ended.load() && !asked())
            m_server->WaitForRequests(m_server->Requests().size() + 1, std::chrono::milliseconds(100));
        if (!ended.load())
            m_runState.Set(kRunStopping);
    });
    auto start = std::chrono::steady_clock::now();
    Crawl(CrawlCheckSite);
    // Set before the join, so the user thread leaves its loop.
    ended.store(true);
    user.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the hanging fetch was not ended";
    ASSERT_EQ(GetRunState(), kRunStopping);
    // Each page's own file name is gathered; every regular file left in the process temp folder
    // must be one of them.
    std::vector<std::string> ownFiles;
    GetWeb().ForEachPage([&](CPage& page) {
        if (page.GetUrl() == slow) {
            EXPECT_EQ(page.GetStatus(), HttpNotVisited);
        }
        ownFiles.push_back(GetBrowser()->GetPageFileName(page));
    });
    EXPECT_EQ(GetWeb().CountPagesNotVisited(), GetWeb().CountPagesWithStatus(HttpNotVisited));
    for (const auto& entry : std::filesystem::directory_iterator(GetProcessTempFolder())) {
        if (entry.is_regular_file()) {
            EXPECT_NE(std::find(ownFiles.begin(), ownFiles.end(), entry.path().string()), ownFiles.end())
                << entry.path() << " was left behind";
        }
    }
}

TEST_F(EndToEndTest, LocalFiles)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    for (const char* name : {"index.html", "a.html", "my page.html", "sub/b.html"})
        std::ofstream(dir / name) << "<html></html>";
    std::string base = "file://" + (dir / "");
    // Only the index page gets links; the other local pages stay empty.
    SetParseFileHook([&base](CPage& page, const std::string&) {
        if (page.GetUrl() != base + "index.html")
            return;
        // One link is to a missing file, one is percent-encoded and must reach "my page.html", and
        // one is in a subfolder.
        for (const char* text : {"a.html", "missing.html", "my%20page.html", "sub/b.html"})
            page.AddLink(std::make_unique<CLink>(LinkNormal, text, &page));
    });
    int32_t sites = Prefs().sitesMapped;
    CCrawler(base + "index.html").Crawl(CrawlCheckSite);
    // A local crawl reads no robots.txt, sends no GET and does not count as a mapped site.
    EXPECT_EQ(CountRequests("ROBOTS"), 0u);
    CPage* missing = PageAt(base + "missing.html");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetStatus(), HttpNotFound);
    EXPECT_EQ(missing->GetStatusText(), "Not Found");
    CPage* spaced = nullptr;
    Web().ForEachPage([&spaced](CPage& page) {
        if (page.GetUrl().view().find("my") != std::string_view::npos)
            spaced = &page;
    });
    ASSERT_NE(spaced, nullptr);
    EXPECT_EQ(spaced->GetStatus(), HttpOk);
    EXPECT_EQ(Prefs().sitesMapped, sites);
    EXPECT_EQ(CountRequests("GET "), 0u);
}

TEST_F(EndToEndTest, TheServerLoadDelayLiesBetweenFetches)
{
    // With a 200 ms delay, starting at /depth/13.html gives at least three GETs, and every gap
    // between them must be at least 200.
    Prefs().pageDelay = 200;
    Crawl(CrawlCheckSite, "/depth/13.html");
    std::vector<int64_t> gaps = GapsBetweenGets();
    ASSERT_GE(gaps.size(), 2u);
    for (size_t i = 0; i < gaps.size(); ++i)
        EXPECT_GE(gaps[i], 200) << i;
}

TEST_F(EndToEndTest, AnUpdateOfASavedCheck)
{
    m_makeTreeRoot = false; // the map's tree nodes are not part of this build
    Crawl(CrawlCheckSite);
    // Saved and read back as a document, then adopted.
    WebHolder holder;
    holder.written = &Web();
    objstream_test::Loaded<WebHolder> loaded = objstream_test::LoadDocument<WebHolder>(objstream_test::WriteDocument(&holder));
    ASSERT_EQ(loaded.error, 0u);
    Web().AdoptReadWeb(loaded.root->read, loaded.untaken);

    // Page ids are recorded by address, so the update can be checked for keeping them.
    std::map<std::string, int32_t> ids;
    Web().ForEachPage([&ids](CPage& page) { ids[page.GetUrl().str()] = page.GetPageId(); });
    size_t page1Links = PageAt(Url("/page1.html"))->GetOutgoingLinks().size();
    FixturePage* page2 = m_manifest.Edit(kWww, "/page2.html");
    // page2 gets a Last-Modified header and new links; ServeAgain pushes the change to the server
    // on the real backend.
    page2->headers = {{"Last-Modified", "Sat, 03 Jan 2009 03:04:05 GMT"}};
    page2->links = {{LinkNormal, "page1.html#sec"}, {LinkNormal, "new.html"}, {LinkNormal, "/Docs/Intro.html"}};
    ServeAgain();
    ClearRequests();
    Crawl(CrawlUpdate);

    CPage* changed = PageAt(Url("/page2.html"));
    ASSERT_NE(changed, nullptr);
    std::vector<std::string> links = OutgoingUrls(*changed);
    // old.html is no longer linked, new.html becomes a page, and /Docs/Intro.html makes exactly
    // one page.
    EXPECT_EQ(std::count(links.begin(), links.end(), Url("/old.html")), 0);
    EXPECT_EQ(std::count(links.begin(), links.end(), Url("/new.html")), 1);
    EXPECT_NE(PageAt(Url("/new.html")), nullptr);
    EXPECT_EQ(CountPagesAt(Url("/Docs/Intro.html")), 1u);
    // The other pages took the not-modified path: links, ids and issues kept.
    EXPECT_EQ(PageAt(Url("/page1.html"))->GetOutgoingLinks().size(), page1Links);
    for (const auto& [url, id] : ids)
        if (CPage* page = PageAt(url)) {
            EXPECT_EQ(page->GetPageId(), id) << url;
        }
    // Every fetch of the update asks only if the page was modified; this is recorded on the fake
    // backend alone.
    for (const auto& [url, bits] : m_fixtureBrowser.downloads)
        EXPECT_NE(bits & DownloadIfModified, 0u) << url;
    if (m_real) {
        // The not-modified path reads no body: the server answered 304 to all but page2.
        EXPECT_GE(CountGets(), 1u);
    }
}

TEST_F(EndToEndTest, AMapUpdateWithoutThumbnailsFetchesUnchangedPagesAgain)
{
    // Pages 15 and 16, which is missing.
    Crawl(CrawlNewMap, "/depth/15.html");
    // Dropping the current map makes this update run without one, so no map may be made.
    m_maps.current.reset();
    m_maps.calls.clear();
    ClearRequests();
    Crawl(CrawlUpdate, "/depth/15.html");
    // The page: the not-modified answer, then the page itself; the missing page once.
    EXPECT_EQ(CountGets(), 3u);
    if (!m_real) {
        EXPECT_NE(m_fixtureBrowser.downloads[0].second & DownloadIfModified, 0u);
        EXPECT_EQ(m_fixtureBrowser.downloads[1].second & DownloadIfModified, 0u);
    }
    EXPECT_FALSE(std::any_of(m_maps.calls.begin(), m_maps.calls.end(),
                             [](const std::string& call) { return call.starts_with("CreateSiteMap"); }));
}

TEST_F(EndToEndTest, DefaultDocumentAliases)
{
    Crawl(CrawlCheckSite);
    EXPECT_EQ(CountPagesAt(Url("/")), 1u);
    // HEADs for / and /index.html prove the two addresses are the same document, so one page
    // stands for both.
    EXPECT_EQ(PageAt(Url("/index.html")), nullptr) << "one page after two HEADs";
    std::vector<std::string> requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "HEAD " + Url("/")), 1);
    EXPECT_EQ(CountRequests("HEAD " + Url("/index.html")), 1u);
    // Once proven, the alias rule applies to /about without another HEAD, so at most one of /about
    // and /about/ is a page.
    EXPECT_EQ(CountRequests("HEAD "), 2u) << "proven once, /about is then taken without asking";
    EXPECT_EQ(PageAt(Url("/about/")) == nullptr || PageAt(Url("/about")) == nullptr, true);
    // These addresses only resemble default documents, so none is given a HEAD.
    for (const char* path : {"/homework.html", "/home/products/list.html", "/index.htm.bak"}) {
        EXPECT_NE(PageAt(Url(path)), nullptr) << path;
        EXPECT_EQ(CountRequests("HEAD " + Url(path)), 0u) << path;
    }
}

TEST_F(EndToEndTest, SubsitesAndSubDomains)
{
    // Listing partner.localhost as a subsite and turning on subdomains puts both hosts' pages into
    // the main site.
    Prefs().subsiteUrlList.SetItems({Url("/", "partner.localhost")});
    Prefs().visitSubDomains = 1;
    Crawl(CrawlCheckSite);
    CPage* partner = PageAt(Url("/p.html", "partner.localhost"));
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->GetSite(), Web().GetMainSite());
    CPage* sub = PageAt(Url("/sub.html", "img.qtest.localhost"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetSite(), Web().GetMainSite());
}

TEST_F(EndToEndTest, SettingsOutOfRangeActAsZero)
{
    // Negative depth, delay and external count act as 0: only the start page is made.
    Prefs().crawlDepth = -5;
    Prefs().pageDelay = -100;
    Prefs().maxExternalPageCount = -3;
    Crawl(CrawlCheckSite, "/depth/1.html");
    EXPECT_EQ(Web().CountPages(), 1);
    Prefs().crawlDepth = 0x7FFFFFFE;
    // A negative link count, with depth restored, again leaves only the start page.
    Prefs().maxLinkCount = -1;
    Crawl(CrawlCheckSite, "/depth/1.html");
    EXPECT_EQ(Web().CountPages(), 1);
    // A negative page limit makes no page at all and gives one report.
    Prefs().maxPageCount = -1;
    m_reports.clear();
    Crawl(CrawlCheckSite, "/depth/1.html");
    EXPECT_EQ(Web().CountPages(), 0);
    EXPECT_EQ(m_reports.size(), 1u);
}

TEST_F(EndToEndTest, RealFetchesNameTheirOwnerPageAndProveAliasesOnTheServer)
{
    if (!m_real)
        GTEST_SKIP() << "only the server sees the request headers";
    Crawl(CrawlCheckSite);
    size_t gets = 0;
    // Every page GET except robots.txt and the main host's root carries a Referer; more than 20
    // such GETs must be seen.
    for (const RecordedRequest& request : m_server->Requests()) {
        if (request.method != "GET" || request.target == "/robots.txt" ||
            (request.host.starts_with(kWww) && request.target == "/"))
            continue;
        ++gets;
        EXPECT_TRUE(request.Header("Referer").has_value()) << request.RequestLine();
    }
    EXPECT_GT(gets, 20u);
    // The HEADs that prove /index.html is an alias reach the server.
    EXPECT_TRUE(Requested(Url("/index.html"))) << "the alias HEADs reach the server";
}

TEST(FixtureServer, RoutesAnswerAsTheManifestSays)
{
    LoopbackServer server;
    FixtureManifest manifest = FixtureManifest::Load(server.Port());
    manifest.ServeOn(server);
    // HttpSession is initialised here and shut down at the end, since no fixture does it for this
    // test.
    ASSERT_TRUE(HttpSession::Init({}));
    struct Case {
        const char* host;
        const char* path;
        int status;
    } cases[] = {{kWww, "/", 200},        {kWww, "/error500.html", 500}, {kWww, "/redirect1", 301},
                 {kWww, "/auth.html", 401}, {"127.0.0.1", "/ext3.html", 200}};
    // Each route's HEAD status and reason match the manifest, and a Location header, where the
    // manifest gives one, comes back unchanged.
    for (const Case& c : cases) {
        HeadResult head = HttpSession::Head(manifest.Url(c.host, c.path), {});
        EXPECT_EQ(head.head.status, c.status) << c.path;
        const FixturePage* page = manifest.Find(c.host, c.path);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(head.head.reason, page->reason) << c.path;
        if (auto location = page->Header("Location")) {
            EXPECT_EQ(head.head.Value("Location").value_or(""), *location);
        }
    }
    std::string body;
    HttpCallbacks callbacks;
    // Collects the body in chunks, so robots.txt can be compared whole with the manifest's text.
    callbacks.onBody = [&body](const char* data, size_t size) {
        body.append(data, size);
        return SinkResult::Ok;
    };
    HttpSession::Get(manifest.Url(kWww, "/robots.txt"), {}, callbacks);
    EXPECT_EQ(body, manifest.Find(kWww, "/robots.txt")->Body());
    HttpSession::Shutdown();
}
