// A site served on 127.0.0.1 at an ephemeral port, through the real fetcher: its robots.txt (the
// address the model asks for and the patterns it keeps carry the port and match that site's
// pages; the server's answers decide as they should) and the links of its pages.
#include <gtest/gtest.h>


#include "ScanTestSupport.h"
#include "crawl/scan/RobotsTxt.h"
#include "platform/HttpSession.h"
#include "support/LoopbackServer.h"

namespace scan_test {
namespace {

// The fetcher itself for GET (and its page files); the rest of the browser object is the fake's.
class LoopbackBrowser : public model_test::FakeBrowser {
public:
    // Calls CBrowserControl's own DownloadPage by qualified name, so FakeBrowser's override is
    // skipped and the GET goes over HTTP to the loopback server.
    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits) override
    {
        return CBrowserControl::DownloadPage(out, page, bits);
    }
    // The page file name also comes from CBrowserControl, so the file the real download writes is
    // the one the readers open afterwards.
    std::string GetPageFileName(const CPage& page) override { return CBrowserControl::GetPageFileName(page); }
};

class LoopbackSiteTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        // The HTTP session must be up before the browser is initialised and before any fetch.
        // TearDown closes it with Shutdown.
        ASSERT_TRUE(HttpSession::Init({"Wendlescope-test", ""}));
        // Init is called by qualified name, so it is CBrowserControl's setup that runs on
        // m_loopback.
        ASSERT_TRUE(m_loopback.CBrowserControl::Init());
        // From here on, Start and Collect fetch through m_loopback instead of the fixture's
        // default fake.
        SetBrowser(&m_loopback);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse of SetUp's order: the model goes first and the HTTP session
        // is shut last.
        ScanTest::TearDown();
        HttpSession::Shutdown();
    }

    // Serves robots text as /robots.txt, reads robots.txt when a site is made; the site's root.
    std::string ServeRobots(std::string text)
    {
        LoopbackResponse robots;
        robots.headers = {{"Content-Type", "text/plain"}};
        robots.body = std::move(text);
        m_server.SetRoute("127.0.0.1", "/robots.txt", robots);
        // With the protocol on, robots.txt is read as the site is made, which happens inside
        // Start.
        Prefs().useRobotProtocol = 1;
        return "http://127.0.0.1:" + std::to_string(m_server.Port());
    }

    LoopbackServer m_server;
    LoopbackBrowser m_loopback;
};

TEST_F(LoopbackSiteTest, SiteOnAnEphemeralPortReadsItsOwnRobotsTxt)
{
    std::string root = ServeRobots("User-agent: *\r\nDisallow: /private\r\n");

    CPage* page = Start(root + "/index.htm", ScopeCheck);
    ASSERT_NE(page, nullptr);
    // Waits until the server has recorded at least one request before Requests() is indexed.
    ASSERT_TRUE(m_server.WaitForRequests(1, std::chrono::seconds(10)));
    EXPECT_EQ(m_server.Requests()[0].target, "/robots.txt");
    // The Host header carries the ephemeral port, which shows the robots address is built from the
    // site together with its port.
    EXPECT_EQ(m_server.Requests()[0].host, "127.0.0.1:" + std::to_string(m_server.Port()));
    ASSERT_EQ(page->GetSite()->GetExclusions().size(), 1u);
    EXPECT_EQ(page->GetSite()->GetExclusions()[0]->GetAbsoluteUrl().str(), root + "/private*");
    EXPECT_EQ(Found(page, "/private/a.htm"), nullptr);
    EXPECT_NE(Found(page, "/public/a.htm"), nullptr);
}

TEST_F(LoopbackSiteTest, ForbiddenRobotsTxtBlocksTheSite)
{
    // The route is set by hand because a 403 HTML answer is wanted here, not the text/plain file
    // that ServeRobots serves.
    m_server.SetRoute("127.0.0.1", "/robots.txt", LoopbackResponse::Html("no", 403));
    Prefs().useRobotProtocol = 1;
    // Even the start page is refused.
    EXPECT_EQ(Start("http://127.0.0.1:" + std::to_string(m_server.Port()) + "/", ScopeCheck), nullptr);
    // Start returned no page, yet the main site still exists, and the block is recorded on it.
    ASSERT_NE(Web().GetMainSite(), nullptr);
    EXPECT_TRUE(Web().GetMainSite()->IsBlocked());
}

TEST_F(LoopbackSiteTest, CollectedPageGivesItsLinksToTheModel)
{
    LoopbackResponse index = LoopbackResponse::Html(
        "<html><head><title>Home &amp; more</title></head>\r\n<body><a href=\"a.htm\">A</a>\r\n"
        "<a href=/private/b.htm>B</a> <img src=logo.gif></body></html>");
    m_server.SetRoute("127.0.0.1", "/index.htm", index);
    std::string root = ServeRobots("User-agent: *\nDisallow: /private\n");

    CPage* page = Start(root + "/index.htm", ScopeCheck);
    ASSERT_NE(page, nullptr);
    m_runState.Set(kRunChecking);
    page->Collect();
    EXPECT_EQ(page->GetStatus(), 200);
    // The &amp; entity in the title is decoded to &.
    EXPECT_EQ(page->GetTitle().str(), "Home & more");
    std::vector<LinkRow> rows = Rows(*page);
    // Three rows: both anchors and the img. The /private link is still recorded as a row even
    // though the site excludes it.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (LinkRow{LinkNormal, "a.htm", 2, 7, 1}));
    EXPECT_EQ(rows[1].text, "/private/b.htm");
    EXPECT_EQ(rows[2], (LinkRow{LinkEmbedded, "logo.gif", 3, 26, 1}));
    // Only the allowed link became a page of the model at its absolute address. The excluded link
    // did not.
    EXPECT_NE(PageAt(root + "/a.htm"), nullptr);
    EXPECT_EQ(PageAt(root + "/private/b.htm"), nullptr);
}

// One server answer for robots.txt, with the block state and the number of patterns it must leave
// on the site.
struct AnswerCase {
    const char* name;
    LoopbackResponse answer;
    bool blocked;
    size_t patterns;
};

TEST_F(LoopbackSiteTest, AnswersOfTheServerDecide)
{
    // A Hang answer never replies, so that case ends only through the page time-out set in the
    // loop.
    LoopbackResponse hang;
    hang.action = LoopbackResponse::Action::Hang;
    LoopbackResponse ok;
    ok.headers = {{"Content-Type", "text/plain"}};
    ok.body = "User-agent: *\nDisallow: /ok\n";
    const AnswerCase cases[] = {
        {"401", LoopbackResponse::Html("<p>who?</p>", 401), true, 0},
        {"403", LoopbackResponse::Html("<p>no</p>", 403), true, 0},
        {"404", LoopbackResponse::Html("<p>none</p>", 404), false, 0},
        {"500 page", LoopbackResponse::Html("<html><body>User-agent: *</body></html>", 500), false, 0},
        {"time-out", hang, false, 0},
        {"301 to another file", LoopbackResponse::Redirect(301, "/elsewhere/robots.txt"), false, 1},
    };
    m_server.SetRoute("127.0.0.1", "/elsewhere/robots.txt", ok);
    std::string root = "http://127.0.0.1:" + std::to_string(m_server.Port());
    for (const AnswerCase& c : cases) {
        // Each case starts from a fresh model and HTTP session, so blocks and patterns from the
        // previous case do not carry over.
        TearDown();
        SetUp();
        // The protocol is off so that Start does not read robots.txt itself; the reader below
        // makes the only fetch of it.
        Prefs().useRobotProtocol = 0;
        // The short time-out bounds the hanging case.
        Prefs().pageTimeout = 500;
        m_server.SetRoute("127.0.0.1", "/robots.txt", c.answer);
        CPage* page = Start(root + "/index.htm", ScopeCheck);
        ASSERT_NE(page, nullptr);
        CSite& site = *page->GetSite();
        CLink robots(LinkNormal, root + "/robots.txt", nullptr);
        {
            // The reader sits in its own block, so it is destroyed before the site's state is
            // checked.
            CRobotsTxt reader(robots, site);
            reader.Process();
        }
        EXPECT_EQ(site.IsBlocked(), c.blocked) << c.name;
        EXPECT_EQ(site.GetExclusions().size(), c.patterns) << c.name;
    }
}

} // namespace
} // namespace scan_test
