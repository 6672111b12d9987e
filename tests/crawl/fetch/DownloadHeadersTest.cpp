// The HEAD against the loopback server: the request on the wire, redirects left alone, TLS,
// failures and stops.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FetchTestSupport.h"
#include "foundation/DebugLog.h"

namespace fetch_test {
namespace {

using namespace std::chrono_literals;

// The fixture adds nothing to FetchTest, which supplies the loopback server, the fetcher, the
// session and the Head and Url helpers.
class DownloadHeadersTest : public FetchTest {};

TEST_F(DownloadHeadersTest, RequestOnTheWire)
{
    OpenSession();
    EnableLogging(LOG_TRACE);
    m_server.SetRoute("", "/x", WithHeaders(LoopbackResponse::Html("12345"), {{"ETag", "\"h\""}}));
    int64_t before = GetTickMs();
    CPageHeaders record = Head(Url("/x"));
    EXPECT_EQ(record.status, 200);
    // The length comes from the Content-Length header of the 5-byte body, while bytesRead stays 0
    // because a HEAD carries no body.
    EXPECT_EQ(record.contentLength, 5u);
    EXPECT_EQ(record.bytesRead, 0u);
    EXPECT_EQ(record.etag.str(), "\"h\"");
    // The end tick is stamped at or after the moment taken before the call.
    EXPECT_GE(m_fetcher.lastEndTick.load(), before);

    ASSERT_EQ(m_server.Requests().size(), 1u);
    RecordedRequest request = m_server.Requests()[0];
    EXPECT_EQ(request.RequestLine(), "HEAD /x HTTP/1.0");
    // The Host header carries the server's port as well as the address.
    EXPECT_EQ(request.host, "127.0.0.1:" + std::to_string(m_server.Port()));
    EXPECT_EQ(request.Header("Accept"), "*/*");
    EXPECT_EQ(request.Header("Referer"), std::nullopt);

    std::string log = ReadLog();
    // At LOG_TRACE each step of the request leaves one of these lines in the log.
    for (const char* line : {"CBrowserControl::DownloadHeaders: IN url ", "DownloadHeaders: connecting to 127.0.0.1\n",
                             "DownloadHeaders: opening request HEAD /x\n", "DownloadHeaders: sending request\n",
                             "DownloadHeaders: getting headers\n", "DownloadHeaders: OUT status 200 tid="})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DownloadHeadersTest, RedirectIsNotFollowed)
{
    OpenSession();
    m_server.SetRoute("", "/moved", LoopbackResponse::Redirect(302, "/elsewhere.html"));
    CPageHeaders record = Head(Url("/moved"));
    EXPECT_EQ(record.status, 302);
    // The redirect status is kept, finalUrl holds the Location value exactly as sent, and a single
    // request shows the redirect was not followed.
    EXPECT_EQ(record.finalUrl.str(), "/elsewhere.html");
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(DownloadHeadersTest, TlsAndFailures)
{
    LoopbackServer secure(GetTestCertificates().good);
    secure.SetRoute("", "/s", LoopbackResponse::Html("s"));
    OpenSession();
    // The secure server is addressed as localhost; an unused port and an unsupported scheme both
    // give 503.
    EXPECT_EQ(Head(secure.Url("localhost", "/s")).status, 200);
    EXPECT_EQ(secure.Requests().size(), 1u);
    EXPECT_EQ(Head("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/").status, 503);
    EXPECT_EQ(Head("gopher://127.0.0.1/").status, 503);
}

TEST_F(DownloadHeadersTest, NoSession)
{
    int64_t before = GetTickMs();
    // With no open session the request fails with 503 before any connection is made, but the end
    // tick is still stamped.
    EXPECT_EQ(Head(Url("/x")).status, 503);
    EXPECT_EQ(m_server.ConnectionCount(), 0);
    EXPECT_GE(m_fetcher.lastEndTick.load(), before);
}

TEST_F(DownloadHeadersTest, StopEndsAHangingHead)
{
    OpenSession();
    // Only the stop can end these requests: a missed one would wait ten minutes, beyond the
    // test's own time limit.
    Prefs().pageTimeout = 600000;
    m_server.SetRoute("", "/hang", Hanging());
    m_runState.Set(kRunChecking);
    // The stopper waits until the server has actually received the request before setting the
    // stop, so the stop arrives during the hang.
    std::thread stopper([&] {
        m_server.WaitForRequests(1, 600000ms);
        m_runState.Set(kRunStopping);
    });
    EXPECT_EQ(Head(Url("/hang")).status, 503);
    stopper.join();

    // Stopped already: nothing waits.
    EXPECT_EQ(Head(Url("/hang")).status, 503);
}

} // namespace
} // namespace fetch_test
