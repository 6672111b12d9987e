// The GET against the loopback server: records, stored files, request headers, redirects,
// cookies, time-outs, stops, hostile servers, TLS and file errors.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "FetchTestSupport.h"
#include "crawl/fetch/FetchRules.h"
#include "crawl/fetch/ToolFetch.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/TempFiles.h"
#include "foundation/Utf8.h"
#include "platform/HttpDate.h"

namespace fetch_test {
namespace {

using namespace std::chrono_literals;

// The two dates are one day apart: kDate matches the served Last-Modified, and kOtherDate does
// not.
constexpr const char* kDate = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr const char* kOtherDate = "Mon, 07 Nov 1994 08:49:37 GMT";

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A body of size bytes sent piece bytes at a time with a pause in between.
LoopbackResponse Trickle(size_t size, char fill, size_t piece, std::chrono::milliseconds every)
{
    // The whole body is sent in pieces of piece bytes, one every every: for example, 64 KiB in
    // 4096-byte pieces is 16 sends, about 320 ms apart from the first.
    LoopbackResponse response = LoopbackResponse::Html(std::string(size, fill));
    response.trickleBytes = piece;
    response.trickleEvery = every;
    return response;
}

class DownloadPageTest : public FetchTest {};

TEST_F(DownloadPageTest, StartPage)
{
    OpenSession();
    LoopbackResponse start;
    start.headers = {{"Content-Type", "text/html; charset=ISO-8859-1"}, {"Last-Modified", kDate}, {"ETag", "\"v1\""}};
    start.body = "<html>\n<p>one\n</html>\n";
    m_server.SetRoute("", "/index.html", start);
    CPage* page = StartAt("/index.html");
    ASSERT_NE(page, nullptr);
    int64_t before = GetTickMs();
    CPageHeaders record = Download(*page);

    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.statusText.str(), "OK");
    // The body is 7 + 7 + 8 = 22 bytes, and both the declared and read lengths match it.
    EXPECT_EQ(record.contentLength, 22u);
    EXPECT_EQ(record.bytesRead, 22u);
    EXPECT_EQ(record.lastModified, ParseHttpDate(kDate));
    EXPECT_EQ(record.etag.str(), "\"v1\"");
    EXPECT_EQ(record.mimeType.str(), "text/html");
    // The charset parameter is split off from the type and lowercased.
    EXPECT_EQ(record.charset.str(), "iso-8859-1");
    EXPECT_EQ(record.finalUrl.str(), Url("/index.html"));
    // Text bodies are stored with every LF turned into CR LF, so 22 bytes on the wire become 25 on
    // disk.
    EXPECT_EQ(StoredFile(*page), "<html>\r\n<p>one\r\n</html>\r\n");
    EXPECT_GE(m_fetcher.lastEndTick.load(), before);

    ASSERT_EQ(m_server.Requests().size(), 1u);
    RecordedRequest request = m_server.Requests()[0];
    EXPECT_EQ(request.RequestLine(), "GET /index.html HTTP/1.1");
    EXPECT_EQ(request.Header("Accept"), "*/*");
    EXPECT_EQ(request.CountHeader("Accept"), 1u);
    EXPECT_EQ(request.Header("Referer"), std::nullopt);
    EXPECT_EQ(request.Header("User-Agent"), kAgent);
    // A start page has no owner, so there is no Referer, and no earlier record, so there is no
    // If-Modified-Since.
    EXPECT_EQ(request.Header("If-Modified-Since"), std::nullopt);
}

TEST_F(DownloadPageTest, InitStartsTheSessionWithTheUserAgentSetting)
{
    // Init opens the session itself, without OpenSession, and takes the agent from the user-agent
    // setting.
    ASSERT_TRUE(m_fetcher.Init());
    EXPECT_TRUE(m_fetcher.HasSession());
    m_server.SetRoute("", "/a.html", LoopbackResponse::Html("a"));
    auto page = MakePage(Url("/a.html"));
    EXPECT_EQ(Download(*page).status, 200);
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests()[0].Header("User-Agent"), Prefs().GetUserAgent(-1));
}

TEST_F(DownloadPageTest, RefererOnlyForWebOwners)
{
    OpenSession();
    m_server.SetRoute("", "/linked.html", LoopbackResponse::Html("x"));
    auto owner = MakePage(Url("/dir/own page.html"));
    // The relative address is resolved against the owner, so the request reaches the server, and
    // the owner's space is sent percent-encoded in the Referer.
    auto linked = MakePage("/linked.html", owner.get());
    EXPECT_EQ(Download(*linked).status, 200);

    auto crlfOwner = MakePage(Url("/own\r\nX-Injected: 1"));
    auto crlfLinked = MakePage(Url("/linked.html"), crlfOwner.get());
    // An owner address containing CR LF must still give a Referer without CR, LF or space, and
    // must add no header of its own.
    EXPECT_EQ(Download(*crlfLinked).status, 200);

    // A file owner gives no Referer at all.
    auto fileOwner = MakePage("file:///home/user/secret%20plans.html");
    auto fileLinked = MakePage(Url("/linked.html"), fileOwner.get());
    EXPECT_EQ(Download(*fileLinked).status, 200);

    std::vector<RecordedRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Referer"), Url("/dir/own%20page.html"));
    ASSERT_TRUE(requests[1].Header("Referer"));
    EXPECT_EQ(requests[1].Header("Referer")->find_first_of("\r\n "), std::string::npos);
    EXPECT_EQ(requests[1].Header("X-Injected"), std::nullopt);
    EXPECT_EQ(requests[2].Header("Referer"), std::nullopt);
}

TEST_F(DownloadPageTest, RedirectChain)
{
    OpenSession();
    m_server.SetRoute("", "/r1",
                      WithHeaders(LoopbackResponse::Redirect(301, "/r2"), {{"Set-Cookie", "hop=1; Path=/"}}));
    m_server.SetRoute("", "/r2", LoopbackResponse::Redirect(302, "/final.html"));
    m_server.SetRoute("", "/final.html",
                      WithHeaders(LoopbackResponse::Html("done"), {{"Set-Cookie", "last=2"}, {"X-Final", "yes"}}));
    auto page = MakePage(Url("/r1"));
    CPageHeaders record = Download(*page);

    EXPECT_EQ(record.status, 200);
    // The page's alternate URL and base take the end of the chain, while the record's finalUrl
    // stays at the first address and redirectStatus keeps the last hop's 302.
    EXPECT_EQ(page->GetOwnLink().GetAlternateUrl().str(), Url("/final.html"));
    EXPECT_EQ(page->GetBaseLink().GetAbsoluteUrl().str(), Url("/final.html"));
    EXPECT_EQ(page->GetHeaders().redirectStatus, 302);
    EXPECT_EQ(record.finalUrl.str(), Url("/r1"));
    // Only the last response's cookie is recorded, with its value masked; the hop cookie is not
    // recorded but is sent on both later hops.
    EXPECT_EQ(record.cookies, std::vector<std::string>{" last=***"});
    EXPECT_EQ(record.otherHeaders.count(PooledString("X-Final")), 1u);
    // Location is not kept among the other headers, while X-Final is.
    EXPECT_EQ(record.otherHeaders.count(PooledString("Location")), 0u);

    std::vector<RecordedRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].Header("Cookie"), "hop=1");
    EXPECT_EQ(requests[2].Header("Cookie"), "hop=1");
}

TEST_F(DownloadPageTest, RelativeAndOffSiteRedirects)
{
    OpenSession();
    m_server.SetRoute("", "/dir/r", LoopbackResponse::Redirect(302, "sub/t.html"));
    m_server.SetRoute("", "/dir/sub/t.html", LoopbackResponse::Html("t"));
    m_server.SetRoute("", "/away", LoopbackResponse::Redirect(302, m_server.Url("localhost", "/landing.html")));
    m_server.SetRoute("", "/landing.html", LoopbackResponse::Html("l"));

    auto relative = MakePage(Url("/dir/r"));
    EXPECT_EQ(Download(*relative).status, 200);
    // A relative Location is resolved against /dir/.
    EXPECT_EQ(relative->GetOwnLink().GetAlternateUrl().str(), Url("/dir/sub/t.html"));

    auto away = MakePage(Url("/away"));
    EXPECT_EQ(Download(*away).status, 200);
    // A redirect to another host name is followed.
    EXPECT_EQ(away->GetOwnLink().GetAlternateUrl().str(), m_server.Url("localhost", "/landing.html"));
}

TEST_F(DownloadPageTest, RedirectLoopAndBadTargets)
{
    OpenSession();
    m_server.SetRoute("", "/loop-a", LoopbackResponse::Redirect(302, "/loop-b"));
    m_server.SetRoute("", "/loop-b", LoopbackResponse::Redirect(302, "/loop-a"));
    m_server.SetRoute("", "/to-ftp", LoopbackResponse::Redirect(302, "ftp://x/"));
    m_server.SetRoute("", "/to-js", LoopbackResponse::Redirect(302, "javascript:alert(1)"));

    EXPECT_EQ(StatusOf(Url("/loop-a")), 503);
    // The loop ends with 503 after 21 requests, the first one plus 20 redirects.
    EXPECT_EQ(m_server.Requests().size(), 21u);
    // A redirect to a scheme that cannot be fetched gives 903, the same status as a bad start
    // address.
    EXPECT_EQ(StatusOf(Url("/to-ftp")), 903);
    EXPECT_EQ(StatusOf(Url("/to-js")), 903);
}

TEST_F(DownloadPageTest, StatusesWithBodies)
{
    OpenSession();
    LoopbackResponse notModified;
    notModified.status = 304;
    notModified.reason = "Not Modified";
    // With AsGiven framing the 304 carries no length, and nothing is read.
    notModified.framing = LoopbackResponse::Framing::AsGiven;
    m_server.SetRoute("", "/304", notModified);
    LoopbackResponse missing = LoopbackResponse::Html("<p>gone\n", 404);
    missing.reason = "Not Found";
    m_server.SetRoute("", "/404", missing);
    m_server.SetRoute("", "/500", LoopbackResponse::Html("<p>broken\n", 500));

    auto unasked = MakePage(Url("/304"));
    CPageHeaders record = Download(*unasked);
    EXPECT_EQ(record.status, 304);
    EXPECT_EQ(record.bytesRead, 0u);

    auto gone = MakePage(Url("/404"));
    record = Download(*gone);
    EXPECT_EQ(record.status, 404);
    EXPECT_EQ(record.statusText.str(), "Not Found");
    // Error statuses still store their bodies, converted as text.
    EXPECT_EQ(StoredFile(*gone), "<p>gone\r\n");

    auto broken = MakePage(Url("/500"));
    EXPECT_EQ(Download(*broken).status, 500);
    EXPECT_EQ(StoredFile(*broken), "<p>broken\r\n");
}

TEST_F(DownloadPageTest, NotModifiedShortcut)
{
    OpenSession();
    EnableLogging(LOG_DETAIL);
    m_server.SetRoute("", "/same.html", WithHeaders(LoopbackResponse::Html("same"), {{"Last-Modified", kDate}}));
    m_server.SetRoute("", "/bare.html", LoopbackResponse::Html("bare"));

    auto same = MakePage(Url("/same.html"));
    // These fields stand for an earlier good fetch dated kDate.
    same->GetHeaders().status = 200;
    same->GetHeaders().lastModified = *ParseHttpDate(kDate);
    CPageHeaders record = Download(*same, DownloadIfModified);
    // No conditional header is sent: the 304 comes from comparing the served date with the
    // recorded one, so statusText is empty and no file is written.
    EXPECT_EQ(record.status, 304);
    EXPECT_EQ(record.bytesRead, 0u);
    EXPECT_EQ(record.statusText.str(), "");
    EXPECT_FALSE(FileExists(m_fetcher.GetPageFileName(*same)));

    auto bare = MakePage(Url("/bare.html"));
    bare->GetHeaders().status = 200;
    // A page where neither the old record nor the answer has a date also counts as unchanged.
    EXPECT_EQ(Download(*bare, DownloadIfModified).status, 304);
    for (const RecordedRequest& request : m_server.Requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.Header("If-Modified-Since"), std::nullopt);
        EXPECT_EQ(request.Header("If-None-Match"), std::nullopt);
    }

    auto changed = MakePage(Url("/same.html"));
    changed->GetHeaders().status = 200;
    changed->GetHeaders().lastModified = *ParseHttpDate(kOtherDate);
    // A differing date makes a full 200 fetch, and the body is stored.
    EXPECT_EQ(Download(*changed, DownloadIfModified).status, 200);
    EXPECT_EQ(StoredFile(*changed), "same");

    same->SetFlag(kPageRefetch, true);
    // The refetch flag forces a full fetch even when the dates match.
    EXPECT_EQ(Download(*same, DownloadIfModified).status, 200);
    EXPECT_EQ(StoredFile(*same), "same");

    std::string log = ReadLog();
    EXPECT_NE(log.find("CBrowserControl::DownloadPage2 IN " + Url("/same.html")), std::string::npos);
    EXPECT_NE(log.find("CBrowserControl::DownloadPage2 OUT " + Url("/same.html") + " status=304"), std::string::npos);
}

TEST_F(DownloadPageTest, ConnectionFailures)
{
    OpenSession();
    m_server.SetRoute("", "/reset", [] {
        LoopbackResponse response;
        response.action = LoopbackResponse::Action::Reset;
        return response;
    }());
    // A connection reset and a refused connection both give 904.
    EXPECT_EQ(StatusOf(Url("/reset")), 904);
    EXPECT_EQ(StatusOf("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/"), 904);
}

TEST_F(DownloadPageTest, HangBeforeHeadersTimesOut)
{
    OpenSession();
    Prefs().pageTimeout = 500;
    m_server.SetRoute("", "/hang", Hanging());
    auto page = MakePage(Url("/hang"));
    // The server never sends headers, so the 500 ms page time-out ends the request with 900.
    EXPECT_EQ(Download(*page).status, 900);
}

TEST_F(DownloadPageTest, BadSchemesSendNothing)
{
    OpenSession();
    EXPECT_EQ(StatusOf("gopher://127.0.0.1:" + std::to_string(m_server.Port()) + "/"), 903);
    EXPECT_EQ(StatusOf("javascript:void(0)"), 903);
    // Bad schemes are refused before any connection is made.
    EXPECT_EQ(m_server.ConnectionCount(), 0);
}

TEST_F(DownloadPageTest, HeaderFloods)
{
    OpenSession();
    LoopbackResponse cookies = LoopbackResponse::Html("c");
    for (int i = 0; i < 300; ++i)
        cookies.headers.emplace_back("Set-Cookie", "session" + std::to_string(i) + "=" + std::string(80, 's'));
    m_server.SetRoute("", "/cookies", cookies);
    LoopbackResponse longLine = LoopbackResponse::Html("l");
    longLine.headers.emplace_back("X-Long", std::string(200 * 1024, 'x'));
    m_server.SetRoute("", "/long", longLine);
    LoopbackResponse endless;
    endless.action = LoopbackResponse::Action::Raw;
    endless.raw = "HTTP/1.1 200 OK\r\n";
    endless.rawRepeat = "X-More: more\r\n";
    m_server.SetRoute("", "/endless", endless);

    auto page = MakePage(Url("/cookies"));
    CPageHeaders record = Download(*page);
    EXPECT_EQ(record.status, 200);
    ASSERT_EQ(record.cookies.size(), 300u);
    for (const std::string& cookie : record.cookies)
        EXPECT_EQ(cookie.find('s', cookie.find('=')), std::string::npos) << cookie;
    // otherHeaders keeps only the last Set-Cookie, masked.
    EXPECT_EQ(record.otherHeaders.at(PooledString("Set-Cookie")).str(), " session299=***");

    // A 200 KiB header line, or headers that never end, give 503.
    EXPECT_EQ(StatusOf(Url("/long")), 503);
    EXPECT_EQ(StatusOf(Url("/endless")), 503);
}

TEST_F(DownloadPageTest, HostileServers)
{
    OpenSession();
    struct Case {
        const char* name;
        std::string raw;
        int32_t status;
        // A 503 reads no body. A short length reads only the declared 3 bytes, and a long length
        // gives 504 after the 5 bytes actually sent.
        uint32_t bytesRead;
    } cases[] = {
        {"garbled status line", "FOO 200 OK\r\nContent-Length: 2\r\n\r\nok", 503, 0},
        {"status out of range", "HTTP/1.1 999 Odd\r\nContent-Length: 2\r\n\r\nok", 503, 0},
        {"length lies short", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 200, 3},
        {"length lies long", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", 504, 5},
        // The HTTP library refuses such a head outright.
        {"no colon", "HTTP/1.1 200 OK\r\nno colon\r\nContent-Length: 1\r\n\r\n.", 503, 0},
        {"folded", "HTTP/1.1 200 OK\r\nX-Folded: a\r\n b: c\r\nContent-Length: 1\r\n\r\n.", 200, 1},
        {"latin-1", "HTTP/1.1 200 OK\r\nX-Latin: caf\xE9\r\nContent-Length: 1\r\n\r\n.", 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackResponse response;
        response.action = LoopbackResponse::Action::Raw;
        response.raw = c.raw;
        m_server.SetRoute("", "/hostile", response);
        auto page = MakePage(Url("/hostile"));
        CPageHeaders record = Download(*page);
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(record.bytesRead, c.bytesRead);
        // Whatever the server sent, including a Latin-1 byte, recorded values must be valid UTF-8
        // and names must hold no space, CR or LF.
        for (const auto& [name, value] : record.otherHeaders) {
            EXPECT_TRUE(IsValidUtf8(value.view())) << name.str();
            EXPECT_EQ(name.view().find_first_of(" \r\n"), std::string_view::npos) << name.str();
        }
    }

    LoopbackResponse reset = LoopbackResponse::Html(std::string(10000, 'r'));
    reset.resetAfterBodyBytes = 2000;
    m_server.SetRoute("", "/reset-body", reset);
    auto page = MakePage(Url("/reset-body"));
    CPageHeaders record = Download(*page);
    // A reset after 2000 body bytes gives 504, and the stored file matches the bytes counted.
    EXPECT_EQ(record.status, 504);
    EXPECT_LE(record.bytesRead, 2000u);
    EXPECT_EQ(StoredFile(*page).size(), record.bytesRead);
}

TEST_F(DownloadPageTest, SlowBodyArrivesWhole)
{
    OpenSession();
    // 16 pieces 20 ms apart take about 320 ms, well inside the 2000 ms time-out.
    Prefs().pageTimeout = 2000;
    m_server.SetRoute("", "/slow", Trickle(64 * 1024, 'b', 4096, 20ms));
    auto page = MakePage(Url("/slow"));
    CPageHeaders record = Download(*page);
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.bytesRead, 64u * 1024);
    EXPECT_EQ(StoredFile(*page).size(), 64u * 1024);
}

TEST_F(DownloadPageTest, EndlessTrickleIsCutWith504)
{
    OpenSession();
    // 400 pieces of 512 bytes 20 ms apart would take about 8 s, far beyond the 500 ms limit.
    Prefs().pageTimeout = 500;
    m_server.SetRoute("", "/trickle", Trickle(200 * 1024, 't', 512, 20ms));
    auto page = MakePage(Url("/trickle"));
    CPageHeaders record = Download(*page);
    EXPECT_EQ(record.status, 504);
    EXPECT_EQ(record.statusText.str(), "");
    EXPECT_GT(record.bytesRead, 0u);
    // contentLength comes from the declared 200 KiB, so a cut download reads less than that.
    EXPECT_LT(record.bytesRead, record.contentLength);
    EXPECT_EQ(StoredFile(*page).size(), record.bytesRead);
}

TEST_F(DownloadPageTest, StopEndsTheDownloadAfterTheCurrentBlock)
{
    OpenSession();
    // The body takes 40 s to come; only the stop, once 4 KB are stored, ends it.
    Prefs().pageTimeout = 600000;
    m_runState.Set(kRunChecking);
    // 4 MiB in 1024-byte pieces every 10 ms is 4096 sends, about 41 s.
    constexpr size_t kBody = 4u << 20;
    m_server.SetRoute("", "/long", Trickle(kBody, 'd', 1024, 10ms));
    auto page = MakePage(Url("/long"));
    std::string file = m_fetcher.GetPageFileName(*page);
    std::atomic<bool> done{false};
    // The stopper polls the stored file every 5 ms until it holds 4 KiB; done lets it leave if
    // Download returns first.
    std::thread stopper([&] {
        for (;;) {
            struct stat info {};
            if ((::stat(file.c_str(), &info) == 0 && info.st_size >= 4096) || done)
                break;
            std::this_thread::sleep_for(5ms);
        }
        m_runState.RequestStop();
    });
    CPageHeaders record = Download(*page);
    done = true;
    stopper.join();
    // A stop during the body gives 1000, and what was stored so far stays consistent with
    // bytesRead.
    EXPECT_EQ(record.status, 1000);
    EXPECT_GE(record.bytesRead, 4096u);
    EXPECT_LT(record.bytesRead, kBody);
    EXPECT_EQ(StoredFile(*page).size(), record.bytesRead);
}

TEST_F(DownloadPageTest, StopWhileTheServerHangs)
{
    OpenSession();
    // Only the stop ends the request: a missed one would wait beyond the test's own time limit.
    Prefs().pageTimeout = 600000;
    m_runState.Set(kRunChecking);
    m_server.SetRoute("", "/hang", Hanging());
    auto page = MakePage(Url("/hang"));
    std::thread stopper([&] {
        m_server.WaitForRequests(1, 600000ms);
        m_runState.Set(kRunStopping);
    });
    CPageHeaders record = Download(*page);
    stopper.join();
    // A stop while a GET hangs gives 1000, whereas a stopped HEAD gives 503.
    EXPECT_EQ(record.status, 1000);
}

TEST_F(DownloadPageTest, CheckableOnly)
{
    OpenSession();
    LoopbackResponse zip;
    zip.headers = {{"Content-Type", "application/zip"}};
    zip.body = std::string(5000, 'z');
    m_server.SetRoute("", "/a.zip", zip);
    m_server.SetRoute("", "/a.html", LoopbackResponse::Html("h"));

    auto archive = MakePage(Url("/a.zip"));
    // Checkable-only mode reads no body of a zip and creates no file for it, while HTML is still
    // stored.
    CPageHeaders record = Download(*archive, DownloadCheckableOnly);
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.bytesRead, 0u);
    EXPECT_FALSE(FileExists(m_fetcher.GetPageFileName(*archive)));

    auto html = MakePage(Url("/a.html"));
    EXPECT_EQ(Download(*html, DownloadCheckableOnly).status, 200);
    EXPECT_EQ(StoredFile(*html), "h");
}

TEST_F(DownloadPageTest, NoContentTypeFollowsTheAddress)
{
    OpenSession();
    LoopbackResponse plain;
    plain.body = "x";
    m_server.SetRoute("", "/x.js", plain);
    m_server.SetRoute("", "/run.php", plain);
    auto script = MakePage(Url("/x.js"));
    EXPECT_EQ(Download(*script).mimeType.str(), "text/javascript");
    auto server = MakePage(Url("/run.php?x=1"));
    EXPECT_EQ(Download(*server).mimeType.str(), "text/html");
}

TEST_F(DownloadPageTest, SpecialBodiesAreStoredByteForByte)
{
    OpenSession();
    // The explicit lengths keep the embedded NULs.
    std::string utf16("<\0h\0>\0\r\0\n\0", 10);
    LoopbackResponse wide;
    wide.headers = {{"Content-Type", "text/html; charset=utf-16"}};
    wide.body = utf16;
    m_server.SetRoute("", "/wide.html", wide);
    std::string nul = std::string("a\0b\nc\n", 6) + std::string(3000, '\n');
    m_server.SetRoute("", "/nul.html", LoopbackResponse::Html(nul));

    auto widePage = MakePage(Url("/wide.html"));
    EXPECT_EQ(Download(*widePage).status, 200);
    // A UTF-16 charset and a NUL before the first line end both store the body unchanged, with no
    // CR added.
    EXPECT_EQ(StoredFile(*widePage), utf16);
    auto nulPage = MakePage(Url("/nul.html"));
    EXPECT_EQ(Download(*nulPage).status, 200);
    EXPECT_EQ(StoredFile(*nulPage), nul);
}

TEST_F(DownloadPageTest, ChunkedBodyKeepsThePreviousLength)
{
    OpenSession();
    LoopbackResponse chunked = LoopbackResponse::Html(std::string(3000, 'c'));
    chunked.framing = LoopbackResponse::Framing::Chunked;
    m_server.SetRoute("", "/chunked.html", chunked);
    auto page = MakePage(Url("/chunked.html"));
    // A chunked answer has no Content-Length, so the earlier length of 1234 is kept while all 3000
    // bytes are read.
    page->GetHeaders().contentLength = 1234;
    CPageHeaders record = Download(*page);
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.contentLength, 1234u);
    EXPECT_EQ(record.bytesRead, 3000u);
}

TEST_F(DownloadPageTest, CookiesGoBackUnmaskedAndAreRecordedMasked)
{
    OpenSession();
    m_server.SetRoute("", "/set", WithHeaders(LoopbackResponse::Html("s"), {{"Set-Cookie", "SID=topsecret; Path=/"}}));
    m_server.SetRoute("", "/echo", LoopbackResponse::Html("e"));
    auto set = MakePage(Url("/set"));
    CPageHeaders record = Download(*set);
    // The recorded cookie is masked but keeps its attributes, while the next request sends back
    // the real value.
    EXPECT_EQ(record.cookies, std::vector<std::string>{" SID=***; Path=/"});
    auto echo = MakePage(Url("/echo"));
    Download(*echo);
    ASSERT_EQ(m_server.Requests().size(), 2u);
    EXPECT_EQ(m_server.Requests()[1].Header("Cookie"), "SID=topsecret");
}

TEST_F(DownloadPageTest, TlsNeedsATrustedCertificate)
{
    LoopbackServer secure(GetTestCertificates().good);
    secure.SetRoute("", "/s.html", LoopbackResponse::Html("secure"));
    auto page = MakePage(secure.Url("localhost", "/s.html"));
    // The handshake reads the whole system trust store within the connect time-out (the page
    // time-out): a busy machine gets more than the fixture's second for it.
    Prefs().pageTimeout = 10000;
    // Each browser owns its session and ends it, so the second starts afresh.
    for (bool trusted : {true, false}) {
        TestBrowser browser;
        HttpSessionOptions options;
        options.userAgent = kAgent;
        // An empty CA bundle path leaves the test authority untrusted, so the handshake fails with
        // 901.
        options.caBundlePath = trusted ? GetTestCertificates().caFile : std::string();
        ASSERT_TRUE(browser.OpenSession(options));
        CPageHeaders record;
        browser.DownloadPage(record, *page, 0);
        EXPECT_EQ(record.status, trusted ? 200 : 901);
        if (trusted) {
            EXPECT_EQ(ReadFileBytes(browser.GetPageFileName(*page)), "secure");
        }
    }
}

TEST_F(DownloadPageTest, FileErrors)
{
    OpenSession();
    EnableLogging(LOG_ERRORS);
    m_server.SetRoute("", "/f.html", LoopbackResponse::Html(std::string(10000, 'f')));
    auto page = MakePage(Url("/f.html"));
    // fopen fails because the folder does not exist, giving 500 with an empty statusText and a log
    // line carrying errno 2.
    m_fetcher.pageFileName = m_sandbox.Dir().Path().string() + "/missing/folder/f.htm";
    CPageHeaders record = Download(*page);
    EXPECT_EQ(record.status, 500);
    EXPECT_EQ(record.statusText.str(), "");
    EXPECT_NE(ReadLog().find("CFileHandle::fopen " + *m_fetcher.pageFileName + " failed 2"), std::string::npos);

    // Writes to /dev/full fail, which also gives 500.
    m_fetcher.pageFileName = "/dev/full";
    EXPECT_EQ(Download(*page).status, 500);
}

TEST_F(DownloadPageTest, NoSessionAndWorkerErrors)
{
    m_server.SetRoute("", "/a.html", LoopbackResponse::Html("a"));
    auto page = MakePage(Url("/a.html"));
    // Without a session there is 503 and no connection.
    EXPECT_EQ(Download(*page).status, 503);
    EXPECT_EQ(m_server.ConnectionCount(), 0);

    OpenSession();
    // The error thrown on the worker reaches the caller as a CError pointer, which CErrorHolder
    // then owns.
    m_fetcher.throwFromPageFileName = true;
    try {
        Download(*page);
        ADD_FAILURE() << "the worker's error was lost";
    } catch (CError* e) {
        CErrorHolder held(e);
        EXPECT_EQ(held->GetCode(), 0xE000Au);
    }
}

TEST_F(DownloadPageTest, LoadUrlLoadsAPageOnATypedAddress)
{
    CPageHeaders out;
    // No session is opened here; the typed address reaches the fetcher unchanged and is counted as
    // one incoming link.
    m_fetcher.LoadUrl(out, "http://www.qtest.localhost/typed.html", 0);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(m_fetcher.loadedAddress, "http://www.qtest.localhost/typed.html");
    EXPECT_EQ(m_fetcher.loadedIncoming, 1u);
}

TEST_F(DownloadPageTest, ToolsGetAFetchedCopy)
{
    OpenSession();
    m_server.SetRoute("", "/tool.html", LoopbackResponse::Html("for the tool\n"));
    FetchedFile fetched = FetchForTool(Url("/tool.html"));
    EXPECT_EQ(fetched.httpStatus, 200);
    EXPECT_EQ(ReadFileBytes(fetched.localPath), "for the tool\r\n");
    // The rfind at 0 checks that the copy lies under the process temp folder; with no browser set,
    // FetchForTool gives 503.
    EXPECT_EQ(fetched.localPath.rfind(GetProcessTempFolder(), 0), 0u);

    SetBrowser(nullptr);
    EXPECT_EQ(FetchForTool(Url("/tool.html")).httpStatus, 503);
}

} // namespace
} // namespace fetch_test
