// robots.txt of a site served on 127.0.0.1 at an ephemeral port: the address the model asks for
// and the patterns it keeps carry the port, and they match that site's pages.
#include <gtest/gtest.h>

#include <fstream>

#include "ScanTestSupport.h"
#include "platform/HttpSession.h"
#include "support/LoopbackServer.h"

namespace scan_test {
namespace {

// Fetches GETs over HTTP into the page file, as the fetcher stores them; the rest is the fake's.
class LoopbackBrowser : public model_test::FakeBrowser {
public:
    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits) override
    {
        downloads.emplace_back(page.GetUrl().str(), bits);
        out = CPageHeaders();
        std::ofstream file(GetPageFileName(page), std::ios::binary);
        HttpCallbacks callbacks;
        callbacks.onRedirect = [&](const std::string& next, int) { page.SetRedirectUrl(next); };
        callbacks.onBody = [&](const char* data, size_t size) {
            file.write(data, static_cast<std::streamsize>(size));
            return SinkResult::Ok;
        };
        FetchOutcome outcome = HttpSession::Get(page.GetUrl().view(), HttpRequest(), callbacks);
        out.status = StatusForOutcome(outcome, false);
        return out;
    }
};

class RobotsLoopbackTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        ASSERT_TRUE(HttpSession::Init({"Wendlescope-test", ""}));
        m_loopback.fileFolder = m_browser.fileFolder;
        SetBrowser(&m_loopback);
    }
    void TearDown() override
    {
        ScanTest::TearDown();
        HttpSession::Shutdown();
    }

    LoopbackServer m_server;
    LoopbackBrowser m_loopback;
};

TEST_F(RobotsLoopbackTest, SiteOnAnEphemeralPortReadsItsOwnRobotsTxt)
{
    LoopbackResponse robots;
    robots.headers = {{"Content-Type", "text/plain"}};
    robots.body = "User-agent: *\r\nDisallow: /private\r\n";
    m_server.SetRoute("127.0.0.1", "/robots.txt", robots);
    Prefs().useRobotProtocol = 1;
    std::string root = "http://127.0.0.1:" + std::to_string(m_server.Port());

    CPage* page = Start(root + "/index.htm", ScopeCheck);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(m_server.WaitForRequests(1, std::chrono::seconds(10)));
    EXPECT_EQ(m_server.Requests()[0].target, "/robots.txt");
    EXPECT_EQ(m_server.Requests()[0].host, "127.0.0.1:" + std::to_string(m_server.Port()));
    ASSERT_EQ(page->GetSite()->GetExclusions().size(), 1u);
    EXPECT_EQ(page->GetSite()->GetExclusions()[0]->GetAbsoluteUrl().str(), root + "/private*");
    EXPECT_EQ(Found(page, "/private/a.htm"), nullptr);
    EXPECT_NE(Found(page, "/public/a.htm"), nullptr);
}

TEST_F(RobotsLoopbackTest, ForbiddenRobotsTxtBlocksTheSite)
{
    m_server.SetRoute("127.0.0.1", "/robots.txt", LoopbackResponse::Html("no", 403));
    Prefs().useRobotProtocol = 1;
    // Even the start page is refused.
    EXPECT_EQ(Start("http://127.0.0.1:" + std::to_string(m_server.Port()) + "/", ScopeCheck), nullptr);
    ASSERT_NE(Web().GetMainSite(), nullptr);
    EXPECT_TRUE(Web().GetMainSite()->IsBlocked());
}

} // namespace
} // namespace scan_test
