// GET and HEAD through the HTTP client layer against the loopback server: bodies, request
// headers, redirects, cookies, aborts, time-outs, hostile servers, TLS and proxies.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/HttpSession.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/TestCertificates.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kAgent = "Quorvale-Test/3.0 (loopback)";
constexpr const char* kSite = "www.qtest.localhost";

// Each test request sends one Accept header and gets a one-second connect limit. Stall tests pass
// a short idle limit; interruption tests pass 30 s, so that only the interruption can end the
// fetch.
HttpRequest Request(std::chrono::milliseconds idle = 1000ms)
{
    HttpRequest request;
    request.headers = {{"Accept", "*/*"}};
    request.connectTimeout = 1000ms;
    request.idleTimeout = idle;
    return request;
}

// Records everything one Get reports: the outcome, each redirect hop with its status, the status
// seen by each onHeaders call, the last head and the stored body.
struct Fetched {
    FetchOutcome outcome;
    std::vector<std::pair<std::string, int>> redirects;
    std::vector<int> headerStatuses; // each call of onHeaders
    ResponseHead head;
    std::string body;

    // Passing true shows the status that a pending stop request would produce; the abort tests
    // compare both values.
    int32_t Status(bool stopRequested = false) const { return StatusForOutcome(outcome, stopRequested); }
};

// Steers the callbacks: what onHeaders answers, whether onBody fails, and a hook that runs before
// body bytes are first stored.
struct FetchOptions {
    HeadersVerdict verdict = HeadersVerdict::Continue;
    SinkResult sink = SinkResult::Ok;
    std::function<void()> onFirstBody;
};

// Runs HttpSession::Get with callbacks that write into a local Fetched, then returns what they
// recorded.
Fetched Fetch(const std::string& url, const HttpRequest& request = Request(), FetchOptions options = {})
{
    Fetched fetched;
    HttpCallbacks callbacks;
    callbacks.onRedirect = [&](const std::string& address, int status) {
        fetched.redirects.emplace_back(address, status);
    };
    callbacks.onHeaders = [&](const ResponseHead& head) {
        fetched.headerStatuses.push_back(head.status);
        fetched.head = head;
        return options.verdict;
    };
    callbacks.onBody = [&](const char* data, size_t size) {
        // The hook fires on every onBody call while the stored body is still empty. An empty first
        // chunk or a failing sink therefore fires it again on later calls.
        if (options.onFirstBody && fetched.body.empty())
            options.onFirstBody();
        // A failing sink stores nothing and reports Failed on every call.
        if (options.sink == SinkResult::Failed)
            return SinkResult::Failed;
        fetched.body.append(data, size);
        return SinkResult::Ok;
    };
    fetched.outcome = HttpSession::Get(url, request, callbacks);
    return fetched;
}

// Builds a route that answers with the given bytes, unframed. The "endless" hostile cases pass a
// line as repeat, so that line is sent again and again.
LoopbackResponse Raw(std::string bytes, std::string repeat = {})
{
    LoopbackResponse response;
    response.action = LoopbackResponse::Action::Raw;
    response.raw = std::move(bytes);
    response.rawRepeat = std::move(repeat);
    return response;
}

// Builds a route that only performs the named action, such as Hang, Close or Reset, with no
// content.
LoopbackResponse Act(LoopbackResponse::Action action)
{
    LoopbackResponse response;
    response.action = action;
    return response;
}

// Each test gets a freshly initialised session and its own loopback server. TearDown's Shutdown
// leaves the session uninitialised for the next test, including after the tests that restart it
// mid-way.
class HttpSessionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(HttpSession::Init({kAgent, GetTestCertificates().caFile})); }
    void TearDown() override { HttpSession::Shutdown(); }

    std::string Url(std::string_view path) const { return server.Url(kSite, path); }

    LoopbackServer server;
};

} // namespace

// 5 MiB of varied bytes, zeros included, so that any dropped or altered byte makes the comparison
// fail.
TEST_F(HttpSessionTest, StreamsALargeBodyAsSentWithTheGivenHeaders)
{
    std::string body(5 * 1024 * 1024, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 7) % 251);
    LoopbackResponse response;
    response.body = body;
    // Nobody asked for this encoding: the bytes still arrive exactly as sent.
    response.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}};
    server.SetRoute(kSite, "/p", response);

    Fetched fetched = Fetch(Url("/p"));
    EXPECT_EQ(fetched.outcome.reason, FetchReason::Complete);
    EXPECT_EQ(fetched.Status(), 200);
    EXPECT_EQ(fetched.outcome.bodyBytes, body.size());
    // Compares with == inside EXPECT_TRUE so that a failure does not print two 5 MiB strings.
    EXPECT_TRUE(fetched.body == body) << "the body differs from what was sent";
    EXPECT_EQ(fetched.head.ContentLength(), body.size());
    EXPECT_EQ(fetched.head.reason, "OK");

    std::vector<RecordedRequest> log = server.Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].RequestLine(), "GET /p HTTP/1.1");
    // The Host header carries the port as well as the name.
    EXPECT_EQ(log[0].host, std::string(kSite) + ":" + std::to_string(server.Port()));
    EXPECT_EQ(log[0].CountHeader("Accept"), 1u);
    EXPECT_EQ(log[0].Header("Accept"), "*/*");
    EXPECT_EQ(log[0].Header("User-Agent"), kAgent);
    // The client adds no Accept-Encoding of its own, and the gzip-labelled body above is delivered
    // undecoded.
    EXPECT_FALSE(log[0].Header("Accept-Encoding"));
}

// CR, LF, NUL and tab are stripped from names and values instead of starting new lines, so no
// X-Evil header is ever sent. Names that contain a space or a colon drop the whole header. The NUL
// case needs the explicit length 13, because a C string would end at the NUL.
TEST_F(HttpSessionTest, ExtraHeadersCannotAddLines)
{
    server.SetRoute(kSite, "/h", LoopbackResponse::Html("h"));
    HttpRequest request = Request();
    request.headers = {
        {"Accept", "*/*"},
        {"X-Note", "a\r\nX-Evil: 1"},
        {"X-Name\r\nX-Evil", "2"},
        {"X-Nul", std::string("b\0\r\nX-Evil: 3", 13)},
        {"Referer", "http://h/\nX-Evil: 4\r\n\r\nGET /smuggled HTTP/1.1"},
        {"Bad Name", "5"},
        {"Bad:Name", "6"},
        {"X-Tab", "c\td"},
    };
    EXPECT_EQ(Fetch(Url("/h"), request).Status(), 200);
    std::vector<RecordedRequest> log = server.Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].CountHeader("X-Evil"), 0u);
    EXPECT_EQ(log[0].Header("X-Note"), "aX-Evil: 1");
    EXPECT_EQ(log[0].Header("X-NameX-Evil"), "2");
    EXPECT_EQ(log[0].Header("X-Nul"), "bX-Evil: 3");
    EXPECT_EQ(log[0].Header("X-Tab"), "cd");
    EXPECT_FALSE(log[0].Header("Bad Name"));
    EXPECT_FALSE(log[0].Header("Bad"));
}

// Three hops. The first is a relative Location with an escaped tilde; the second is absolute, with
// scheme and host in upper case. onRedirect reports each hop in normalised form, lower-case host
// and decoded ~, with the status that caused it. onHeaders fires only for the final 200.
TEST_F(HttpSessionTest, FollowsRedirectsHopByHopWithCookies)
{
    LoopbackResponse first = LoopbackResponse::Redirect(301, "hop%7e2.html");
    first.headers.emplace_back("Set-Cookie", "hop=1; Path=/");
    server.SetRoute(kSite, "/dir/start.html", first);
    server.SetRoute(
        kSite, "/dir/hop~2.html",
        LoopbackResponse::Redirect(302, "HTTP://WWW.QTEST.localhost:" + std::to_string(server.Port()) + "/final.html"));
    server.SetRoute(kSite, "/final.html", LoopbackResponse::Html("final"));

    Fetched fetched = Fetch(Url("/dir/start.html"));
    EXPECT_EQ(fetched.outcome.reason, FetchReason::Complete);
    EXPECT_EQ(fetched.Status(), 200);
    const std::vector<std::pair<std::string, int>> hops = {{Url("/dir/hop~2.html"), 301}, {Url("/final.html"), 302}};
    EXPECT_EQ(fetched.redirects, hops);
    EXPECT_EQ(fetched.headerStatuses, std::vector<int>{200});
    EXPECT_EQ(fetched.body, "final");
    EXPECT_EQ(fetched.outcome.bodyBytes, 5u);

    std::vector<RecordedRequest> log = server.Requests();
    ASSERT_EQ(log.size(), 3u);
    // The first request goes out without a cookie. Only after the 301 has set hop=1 is it sent on
    // each later hop.
    EXPECT_FALSE(log[0].Header("Cookie"));
    EXPECT_EQ(log[1].Header("Cookie"), "hop=1");
    EXPECT_EQ(log[2].Header("Cookie"), "hop=1");
    // The caller's headers are repeated on every hop, not only the first.
    for (const RecordedRequest& request : log)
        EXPECT_EQ(request.Header("Accept"), "*/*");
}

// Locations resolve against the redirecting path /dir/r.html. onRedirect gets a readable form: a
// space stays a space, and the %C3%A9 escapes become raw bytes. The wire target stays
// percent-encoded. The %26 in the query survives in both, so an encoded ampersand never becomes a
// separator.
TEST_F(HttpSessionTest, ResolvesLocationsAgainstTheHop)
{
    struct Case {
        const char* location;
        const char* address; // path of the model-form address handed to onRedirect
        const char* target;  // as it reached the server
    } cases[] = {
        {"sub/t.html", "/dir/sub/t.html", "/dir/sub/t.html"},
        {"a b.html", "/dir/a b.html", "/dir/a%20b.html"},
        {"../up.html?q=a%26b", "/up.html?q=a%26b", "/up.html?q=a%26b"},
        {"caf%C3%A9.html", "/dir/caf\xC3\xA9.html", "/dir/caf%C3%A9.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        // Clearing before each case means the log holds exactly this case's two requests, with the
        // followed one at index 1.
        server.Clear();
        server.SetRoute(kSite, "/dir/r.html", LoopbackResponse::Redirect(307, c.location));
        server.SetRoute(kSite, c.target, LoopbackResponse::Html("landed"));
        Fetched fetched = Fetch(Url("/dir/r.html"));
        EXPECT_EQ(fetched.Status(), 200);
        EXPECT_EQ(fetched.body, "landed");
        ASSERT_EQ(fetched.redirects.size(), 1u);
        EXPECT_EQ(fetched.redirects[0].first, Url(c.address));
        EXPECT_EQ(fetched.redirects[0].second, 307);
        std::vector<RecordedRequest> log = server.Requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].target, c.target);
    }
}

// The two routes redirect to each other without end. The session stops after 20 followed hops, 21
// requests in all, and reports TooManyRedirects as 503 with no body.
TEST_F(HttpSessionTest, RedirectsThatCannotBeFollowed)
{
    server.SetRoute(kSite, "/loop-a", LoopbackResponse::Redirect(302, "/loop-b"));
    server.SetRoute(kSite, "/loop-b", LoopbackResponse::Redirect(302, "/loop-a"));
    Fetched loop = Fetch(Url("/loop-a"));
    EXPECT_EQ(loop.outcome.reason, FetchReason::TooManyRedirects);
    EXPECT_EQ(loop.Status(), 503);
    EXPECT_EQ(loop.redirects.size(), 20u);
    EXPECT_EQ(server.Requests().size(), 21u);
    EXPECT_TRUE(loop.body.empty());

    // Locations the session refuses: a non-HTTP scheme, a script URL, a port above 65535 and a 50
    // KiB path. Each ends at the first answer as BadRedirect, 903, before onRedirect or onHeaders
    // runs and without a second request.
    struct Case {
        std::string location;
        FetchReason reason;
        int32_t status;
    } cases[] = {
        {"ftp://x/", FetchReason::BadRedirect, 903},
        {"javascript:x", FetchReason::BadRedirect, 903},
        {"http://h:99999/", FetchReason::BadRedirect, 903},
        {"/" + std::string(50 * 1024, 'a'), FetchReason::BadRedirect, 903},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.substr(0, 40));
        server.Clear();
        server.SetRoute(kSite, "/bad", LoopbackResponse::Redirect(301, c.location));
        Fetched fetched = Fetch(Url("/bad"));
        EXPECT_EQ(fetched.outcome.reason, c.reason);
        EXPECT_EQ(fetched.Status(), c.status);
        EXPECT_TRUE(fetched.redirects.empty());
        EXPECT_TRUE(fetched.headerStatuses.empty());
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// These answers end the fetch as ordinary results, with their status and body passed through a
// single onHeaders call: a 302 without Location, a 301 with an empty one, and 300 and 304 even
// with a Location.
TEST_F(HttpSessionTest, OtherRedirectionStatusesAreFinal)
{
    LoopbackResponse noLocation = LoopbackResponse::Html("moved somewhere", 302);
    LoopbackResponse emptyLocation = LoopbackResponse::Redirect(301, "");
    LoopbackResponse multiple = LoopbackResponse::Redirect(300, "/other");
    LoopbackResponse notModified = LoopbackResponse::Redirect(304, "/other");
    // A 304 carries no body, so the expected body is emptied to match.
    notModified.body.clear();
    struct Case {
        const char* path;
        LoopbackResponse response;
        int status;
    } cases[] = {
        {"/no-location", noLocation, 302},
        {"/empty-location", emptyLocation, 301},
        {"/multiple", multiple, 300},
        {"/not-modified", notModified, 304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.SetRoute(kSite, c.path, c.response);
        Fetched fetched = Fetch(Url(c.path));
        EXPECT_EQ(fetched.outcome.reason, FetchReason::Complete);
        EXPECT_EQ(fetched.Status(), c.status);
        EXPECT_EQ(fetched.headerStatuses, std::vector<int>{c.status});
        EXPECT_EQ(fetched.body, c.response.body);
        EXPECT_TRUE(fetched.redirects.empty());
    }
}

// SkipBody from onHeaders ends the fetch in the Body phase as Skipped but keeps the server's 404.
// A failing sink maps to 500 despite that 404. Neither counts any body bytes.
TEST_F(HttpSessionTest, SkippedBodiesAndFailingSinks)
{
    server.SetRoute(kSite, "/big", LoopbackResponse::Html(std::string(100000, 'x'), 404));

    Fetched skipped = Fetch(Url("/big"), Request(), {HeadersVerdict::SkipBody, SinkResult::Ok, nullptr});
    EXPECT_EQ(skipped.outcome.reason, FetchReason::Skipped);
    EXPECT_EQ(skipped.outcome.phase, FetchPhase::Body);
    EXPECT_EQ(skipped.Status(), 404);
    EXPECT_TRUE(skipped.body.empty());
    EXPECT_EQ(skipped.outcome.bodyBytes, 0u);

    Fetched failed = Fetch(Url("/big"), Request(), {HeadersVerdict::Continue, SinkResult::Failed, nullptr});
    EXPECT_EQ(failed.outcome.reason, FetchReason::SinkFailed);
    EXPECT_EQ(failed.Status(), 500);
    EXPECT_EQ(failed.outcome.bodyBytes, 0u);
}

// Four ways of interrupting a fetch from another thread. By the time the flag is set, the trickle
// route is mid-body and the hang route has sent nothing. The abort flag gives Aborted, with 504
// mid-body or 900 before headers. The stop predicate gives Stopped. Every case maps to 1000 when
// the status is asked for with a stop request.
TEST_F(HttpSessionTest, AbortAndStopFromAnotherThread)
{
    LoopbackResponse trickle = LoopbackResponse::Html(std::string(100000, 't'));
    trickle.trickleBytes = 100;
    trickle.trickleEvery = 50ms; // most of a minute for the whole body
    server.SetRoute(kSite, "/trickle", trickle);
    server.SetRoute(kSite, "/hang", Act(LoopbackResponse::Action::Hang));

    struct Case {
        const char* path;
        bool useStop; // the stop predicate instead of the abort flag
        FetchReason reason;
        int32_t status;         // without a stop request
        int32_t stoppingStatus; // with one
    } cases[] = {
        {"/trickle", false, FetchReason::Aborted, 504, 1000},
        {"/hang", false, FetchReason::Aborted, 900, 1000},
        {"/trickle", true, FetchReason::Stopped, 1000, 1000},
        {"/hang", true, FetchReason::Stopped, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.useStop ? " stop" : " abort"));
        server.Clear();
        std::atomic<bool> flag{false};
        std::atomic<bool> bodyStarted{false};
        HttpRequest request = Request(30s);
        if (c.useStop)
            request.stopRequested = [&] { return flag.load(); };
        else
            request.abort = &flag;
        // For /hang the thread waits until the server has logged the request; for /trickle it
        // waits until onBody has run, so the flag is raised mid-body.
        std::thread other([&] {
            if (std::string_view(c.path) == "/hang")
                server.WaitForRequests(1, 5s);
            else
                bodyStarted.wait(false);
            flag = true;
        });
        FetchOptions options;
        options.onFirstBody = [&] {
            bodyStarted = true;
            bodyStarted.notify_all();
        };
        Fetched fetched = Fetch(Url(c.path), request, options);
        // Releases the waiting thread even if no body ever arrived; otherwise join would block for
        // good.
        bodyStarted = true;
        bodyStarted.notify_all();
        other.join();
        EXPECT_EQ(fetched.outcome.reason, c.reason);
        EXPECT_EQ(fetched.Status(false), c.status);
        EXPECT_EQ(fetched.Status(true), c.stoppingStatus);
        // Receiving less than the full body shows that the fetch ended early rather than running
        // to completion.
        EXPECT_LT(fetched.body.size(), 100000u);
    }
}

// A 300 ms idle limit ends both a server that never answers, with 900, and a body stalled after
// ten of its 100 announced bytes, with 504. The ten bytes received before the stall still reach
// onBody.
TEST_F(HttpSessionTest, IdleTimeOuts)
{
    server.SetRoute(kSite, "/silent", Act(LoopbackResponse::Action::Hang));
    // The body ends short of its length and the connection stays open.
    LoopbackResponse shortBody;
    shortBody.framing = LoopbackResponse::Framing::AsGiven;
    shortBody.headers = {{"Content-Length", "100"}};
    shortBody.body = "only ten..";
    server.SetRoute(kSite, "/short", shortBody);

    Fetched silent = Fetch(Url("/silent"), Request(300ms));
    EXPECT_EQ(silent.outcome.reason, FetchReason::IdleTimeout);
    EXPECT_EQ(silent.Status(), 900);

    Fetched stalled = Fetch(Url("/short"), Request(300ms));
    EXPECT_EQ(stalled.outcome.reason, FetchReason::IdleTimeout);
    EXPECT_EQ(stalled.Status(), 504);
    EXPECT_EQ(stalled.body, "only ten..");
}

// A transport failure before any header (an unused port, a closed connection, a reset connection)
// maps to 904. A reset after 5000 body bytes falls in the Body phase and maps to 504.
TEST_F(HttpSessionTest, ConnectionFailures)
{
    server.SetRoute(kSite, "/close", Act(LoopbackResponse::Action::Close));
    server.SetRoute(kSite, "/reset", Act(LoopbackResponse::Action::Reset));
    LoopbackResponse cut = LoopbackResponse::Html(std::string(20000, 'c'));
    cut.resetAfterBodyBytes = 5000;
    server.SetRoute(kSite, "/cut", cut);

    struct Case {
        std::string url;
        int32_t status;
        FetchPhase phase;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", 904, FetchPhase::BeforeHeaders},
        {Url("/close"), 904, FetchPhase::BeforeHeaders},
        {Url("/reset"), 904, FetchPhase::BeforeHeaders},
        {Url("/cut"), 504, FetchPhase::Body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Fetched fetched = Fetch(c.url);
        EXPECT_EQ(fetched.outcome.reason, FetchReason::TransportError);
        EXPECT_EQ(fetched.outcome.phase, c.phase);
        EXPECT_EQ(fetched.Status(), c.status);
    }
}

// Other schemes, a port above 65535, a URL without a scheme and an empty string are all
// BadAddress: 903 for Get and 503 for Head. A connection count of zero shows that none of them
// reached the server.
TEST_F(HttpSessionTest, BadAddressesNeverReachTheNetwork)
{
    const std::string port = std::to_string(server.Port());
    const std::string urls[] = {"gopher://127.0.0.1:" + port + "/",
                                "ftp://127.0.0.1:" + port + "/",
                                "mailto:someone@qtest.localhost",
                                "http://h:99999/",
                                "www.qtest.localhost/",
                                ""};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        Fetched fetched = Fetch(url);
        EXPECT_EQ(fetched.outcome.reason, FetchReason::BadAddress);
        EXPECT_EQ(fetched.Status(), 903);
        HeadResult head = HttpSession::Head(url, Request());
        EXPECT_EQ(head.outcome.reason, FetchReason::BadAddress);
        EXPECT_EQ(StatusForHeadOutcome(head.outcome), 503);
    }
    EXPECT_EQ(server.ConnectionCount(), 0);
}

// Malformed or abusive answers must end in a failure reason, never an exception. A status of 904
// or 600 gives BadReply, while 099 fails as a transport error. Most cases fail before headers,
// with 503. Broken chunking and a short body fail after the headers, with 504.
TEST_F(HttpSessionTest, HostileServers)
{
    constexpr FetchReason kTransport = FetchReason::TransportError;
    struct Case {
        const char* name;
        LoopbackResponse response;
        FetchReason reason;
        int32_t status;
    } cases[] = {
        {"HTTP/0.9 answer", Raw("<html>no status line</html>"), kTransport, 503},
        {"garbled status line", Raw("HTPT/1.1 200 OK\r\n\r\nbody"), kTransport, 503},
        {"status 904", Raw("HTTP/1.1 904 Fake\r\nContent-Length: 0\r\n\r\n"), FetchReason::BadReply, 503},
        {"status 99", Raw("HTTP/1.1 099 Low\r\nContent-Length: 0\r\n\r\n"), kTransport, 503},
        {"status 600", Raw("HTTP/1.1 600 High\r\nContent-Length: 0\r\n\r\n"), FetchReason::BadReply, 503},
        {"200 KiB header line", Raw("HTTP/1.1 200 OK\r\nX-Big: " + std::string(200 * 1024, 'a') + "\r\n\r\n"),
         kTransport, 503},
        {"endless headers", Raw("HTTP/1.1 200 OK\r\n", "X-Filler: 0123456789abcdef\r\n"), FetchReason::HeadersTooLarge,
         503},
        {"endless status lines", Raw("HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK\r\n"), kTransport, 503},
        {"broken chunking", Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nxx\r\n"), kTransport, 504},
        {"body shorter than announced", Raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"), kTransport, 504},
        {"negative length", Raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"), kTransport, 503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRoute(kSite, "/hostile", c.response);
        Fetched fetched;
        EXPECT_NO_THROW(fetched = Fetch(Url("/hostile")));
        // The transport's own code is printed to help explain an unexpected reason.
        EXPECT_EQ(fetched.outcome.reason, c.reason) << "code " << fetched.outcome.curlCode;
        EXPECT_EQ(fetched.Status(), c.status);
        // Only the 504 cases may have reached onHeaders.
        EXPECT_TRUE(fetched.headerStatuses.empty() || c.status == 504);
    }
}

// Every framing gives the plain body and one onHeaders call for the 200. Chunked arrives two bytes
// at a time. A body longer than its Content-Length is cut to the announced 3 bytes. The interim
// 100 answer's headers never reach the final head. raw rebuilds bare line feeds as CRLF and leaves
// out the blank terminating line.
TEST_F(HttpSessionTest, ReadsEveryFraming)
{
    LoopbackResponse chunked = LoopbackResponse::Html("hello");
    chunked.framing = LoopbackResponse::Framing::Chunked;
    chunked.trickleBytes = 2;
    chunked.trickleEvery = 1ms;
    LoopbackResponse closing = LoopbackResponse::Html("hello");
    closing.framing = LoopbackResponse::Framing::Close;
    struct Case {
        const char* name;
        LoopbackResponse response;
        const char* body;
        const char* raw; // the head's raw block, when checked
    } cases[] = {
        {"length", LoopbackResponse::Html("hello"), "hello", nullptr},
        {"chunked", chunked, "hello", nullptr},
        {"closed", closing, "hello", nullptr},
        {"interim answer",
         Raw("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), "hello",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"},
        {"bare line feeds", Raw("HTTP/1.1 200 Fine\nX-A: b\nContent-Length: 5\n\nhello"), "hello",
         "HTTP/1.1 200 Fine\r\nX-A: b\r\nContent-Length: 5\r\n"},
        {"longer than announced", Raw("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nhello"), "hel", nullptr},
        {"chunked with trailer",
         Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-Trailer: t\r\n\r\n"), "hello",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRoute(kSite, "/framed", c.response);
        Fetched fetched = Fetch(Url("/framed"));
        EXPECT_EQ(fetched.outcome.reason, FetchReason::Complete);
        EXPECT_EQ(fetched.Status(), 200);
        EXPECT_EQ(fetched.headerStatuses, std::vector<int>{200});
        EXPECT_EQ(fetched.body, c.body);
        EXPECT_FALSE(fetched.head.Find("X-Interim"));
        if (c.raw) {
            EXPECT_EQ(fetched.head.raw, c.raw);
        }
    }
}

// HEAD asks once over HTTP/1.0 and does not follow the 302: its Location comes back in the head.
// Accept is kept, but the caller's Referer is dropped. The announced Content-Length is reported
// with no body bytes read.
TEST_F(HttpSessionTest, HeadAsksOnceOverHttp10)
{
    server.SetRoute(kSite, "/x", LoopbackResponse::Redirect(302, "/y"));
    server.SetRoute(kSite, "/page", LoopbackResponse::Html("0123456789"));
    HttpRequest request = Request();
    request.headers.emplace_back("Referer", "http://www.qtest.localhost/");

    HeadResult redirect = HttpSession::Head(Url("/x"), request);
    EXPECT_EQ(redirect.outcome.reason, FetchReason::Complete);
    EXPECT_EQ(StatusForHeadOutcome(redirect.outcome), 302);
    EXPECT_EQ(redirect.head.Value("Location"), "/y");
    std::vector<RecordedRequest> log = server.Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].RequestLine(), "HEAD /x HTTP/1.0");
    EXPECT_EQ(log[0].host, std::string(kSite) + ":" + std::to_string(server.Port()));
    EXPECT_EQ(log[0].CountHeader("Accept"), 1u);
    EXPECT_EQ(log[0].Header("Accept"), "*/*");
    EXPECT_FALSE(log[0].Header("Referer"));

    HeadResult page = HttpSession::Head(Url("/page"), request);
    EXPECT_EQ(StatusForHeadOutcome(page.outcome), 200);
    EXPECT_EQ(page.head.ContentLength(), 10u);
    EXPECT_EQ(page.outcome.bodyBytes, 0u);
}

// An idle time-out, a 904 status and an unreachable port all collapse to 503 for Head. By the stop
// case the server has logged two requests, to /hang and /fake. Waiting for three therefore means
// the stopped Head has reached the hang route.
TEST_F(HttpSessionTest, HeadFailuresAndStops)
{
    server.SetRoute(kSite, "/hang", Act(LoopbackResponse::Action::Hang));
    server.SetRoute(kSite, "/fake", Raw("HTTP/1.1 904 Fake\r\n\r\n"));

    EXPECT_EQ(StatusForHeadOutcome(HttpSession::Head(Url("/hang"), Request(300ms)).outcome), 503);
    EXPECT_EQ(StatusForHeadOutcome(HttpSession::Head(Url("/fake"), Request()).outcome), 503);
    EXPECT_EQ(StatusForHeadOutcome(
                  HttpSession::Head("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", Request()).outcome),
              503);

    std::atomic<bool> stop{false};
    HttpRequest request = Request(30s);
    request.stopRequested = [&] { return stop.load(); };
    std::thread other([&] {
        server.WaitForRequests(3, 5s);
        stop = true;
    });
    HeadResult stopped = HttpSession::Head(Url("/hang"), request);
    other.join();
    EXPECT_EQ(stopped.outcome.reason, FetchReason::Stopped);
    EXPECT_EQ(StatusForHeadOutcome(stopped.outcome), 503);
}

// Three servers present a good, an expired and a wrongly named certificate. The good one answers
// 200 with version HTTP/1.1 and reason OK, under all three host forms and for both Get and Head.
// The other two give 901 on Get and 503 on Head.
TEST_F(HttpSessionTest, Tls)
{
    const TestCertificates& certificates = GetTestCertificates();
    LoopbackServer good(certificates.good), expired(certificates.expired), otherName(certificates.otherName);
    for (LoopbackServer* tls : {&good, &expired, &otherName})
        tls->SetRoute(LoopbackServer::kDefaultHost, "/s", LoopbackResponse::Html("secure"));

    for (const char* host : {"localhost", kSite, "127.0.0.1"}) {
        SCOPED_TRACE(host);
        Fetched fetched = Fetch(good.Url(host, "/s"));
        EXPECT_EQ(fetched.Status(), 200);
        EXPECT_EQ(fetched.head.version, "HTTP/1.1");
        EXPECT_EQ(fetched.head.reason, "OK");
        EXPECT_EQ(fetched.body, "secure");
        HeadResult head = HttpSession::Head(good.Url(host, "/s"), Request());
        EXPECT_EQ(StatusForHeadOutcome(head.outcome), 200);
        EXPECT_EQ(head.head.reason, "OK");
    }
    for (LoopbackServer* bad : {&expired, &otherName}) {
        EXPECT_EQ(Fetch(bad->Url("localhost", "/s")).Status(), 901);
        EXPECT_EQ(StatusForHeadOutcome(HttpSession::Head(bad->Url("localhost", "/s"), Request()).outcome), 503);
    }

    // Without the test CA the system's trust store knows nothing of our certificates. Reading
    // the whole store belongs to the handshake, inside the connect time-out: a busy machine
    // gets more than a second for it.
    HttpSession::Shutdown();
    ASSERT_TRUE(HttpSession::Init({kAgent, ""}));
    HttpRequest systemStore = Request();
    systemStore.connectTimeout = 10s;
    EXPECT_EQ(Fetch(good.Url("localhost", "/s"), systemStore).Status(), 901);
    EXPECT_EQ(StatusForHeadOutcome(HttpSession::Head(good.Url("localhost", "/s"), systemStore).outcome), 503);
}

// Every proxy variable points at an unused port, so a request sent through a proxy would fail. All
// three loopback host forms must still return 200 whether no_proxy is unset, names another host,
// or is "*". NO_PROXY is cleared so that only the lower-case variable varies.
TEST_F(HttpSessionTest, LoopbackBypassesTheEnvironmentsProxy)
{
    server.SetRoute(LoopbackServer::kDefaultHost, "/direct", LoopbackResponse::Html("direct"));
    const std::string proxy = "http://127.0.0.1:" + std::to_string(UnusedPort());
    for (const char* noProxy : {static_cast<const char*>(nullptr), "example.test", "*"}) {
        SCOPED_TRACE(noProxy ? noProxy : "(unset)");
        // Each case shuts the session down and runs Init only after the variables are set.
        HttpSession::Shutdown();
        ScopedEnv http("http_proxy", proxy.c_str()), https("https_proxy", proxy.c_str()),
            all("ALL_PROXY", proxy.c_str()), lower("no_proxy", noProxy), upper("NO_PROXY", nullptr);
        ASSERT_TRUE(HttpSession::Init({kAgent, GetTestCertificates().caFile}));
        for (const char* host : {kSite, "localhost", "127.0.0.1"}) {
            SCOPED_TRACE(host);
            EXPECT_EQ(Fetch(server.Url(host, "/direct")).Status(), 200);
        }
    }
}

// Each thread uses its own host name, and so its own cookie. The handler echoes the received
// cookie as the body and sets n one higher, so request i of a thread must see n=i, the first
// seeing nothing. A lost or crossed update counts as a failure, and all 4 × 50 = 200 requests must
// reach the server.
TEST_F(HttpSessionTest, ConcurrentRequestsShareOneCookieStore)
{
    // Each answer sets the cookie to one more than the request carried.
    server.SetHandler(LoopbackServer::kDefaultHost, "/count", [](const RecordedRequest& request) {
        std::string cookie = request.Header("Cookie").value_or("");
        // rfind at position 0 tests for a prefix, so a missing or unrelated cookie counts as 0.
        int n = cookie.rfind("n=", 0) == 0 ? std::stoi(cookie.substr(2)) : 0;
        LoopbackResponse response = LoopbackResponse::Html(cookie);
        response.headers.emplace_back("Set-Cookie", "n=" + std::to_string(n + 1) + "; Path=/");
        return response;
    });
    constexpr int kThreads = 4;
    constexpr int kRequests = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string url = server.Url("t" + std::to_string(t) + ".localhost", "/count");
            for (int i = 0; i < kRequests; ++i) {
                Fetched fetched = Fetch(url);
                std::string expected = i == 0 ? "" : "n=" + std::to_string(i);
                // Failures are tallied atomically across threads and checked once after the joins.
                if (fetched.Status() != 200 || fetched.body != expected)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(server.Requests().size(), size_t(kThreads * kRequests));
}

// A plain test with no fixture, so Init never runs. IsReady is false, and both Get and Head give
// 503 without opening a connection.
TEST(HttpSessionWithoutInit, EveryRequestFails)
{
    HttpSession::Shutdown();
    EXPECT_FALSE(HttpSession::IsReady());
    LoopbackServer server;
    Fetched fetched = Fetch(server.Url("localhost", "/"));
    EXPECT_EQ(fetched.Status(), 503);
    EXPECT_EQ(StatusForHeadOutcome(HttpSession::Head(server.Url("localhost", "/"), Request()).outcome), 503);
    EXPECT_EQ(server.ConnectionCount(), 0);
}
