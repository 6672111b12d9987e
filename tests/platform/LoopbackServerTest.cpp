// The loopback test server seen from a raw socket client: routing, framing, misbehaviour,
// the request log, stopping and its TLS mode.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

namespace {

using namespace std::chrono_literals;

// A blocking client socket with a receive time-out, so that a broken server fails the test
// instead of hanging it.
class RawClient {
public:
    // Connects in the constructor. A failed connect is recorded rather than asserted, so a test
    // can check for a refusal, as UnusedPortRefusesConnections does.
    explicit RawClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Five seconds. A recv that gets nothing in that time fails with EAGAIN, which ReadAll
        // stores in lastError; the stop test uses this to tell a closed connection from a silent
        // one.
        timeval timeout{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        // The address is always loopback; only the port varies.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // errno is taken right after connect. It means something only when Connected() is false.
        m_connectError = errno;
    }
    ~RawClient() { ::close(m_fd); }

    bool Connected() const { return m_connected; }
    int ConnectError() const { return m_connectError; }
    int Fd() const { return m_fd; }

    void Send(std::string_view text)
    {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE that
        // would kill the test binary. A short or failed send fails the current test, but ASSERT_EQ
        // only returns from Send, so the caller goes on.
        ASSERT_EQ(::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }

    // Everything until the server closes; the errno of a failed read lands in lastError.
    std::string ReadAll()
    {
        std::string out;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // A zero return is an orderly close and leaves lastError at 0. A negative one keeps
            // errno, for example ECONNRESET after a reset or EAGAIN after the receive time-out.
            if (n <= 0) {
                lastError = n < 0 ? errno : 0;
                return out;
            }
            out.append(buffer, static_cast<size_t>(n));
        }
    }

    // Reads exactly n bytes (less when the connection ends).
    std::string Read(size_t n)
    {
        std::string out;
        char buffer[4096];
        while (out.size() < n) {
            // Asks for no more than what is still missing, so bytes past n stay in the socket for
            // a later read.
            ssize_t got = ::recv(m_fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
            // Stops short on close, error or time-out. Callers compare the size to tell.
            if (got <= 0)
                break;
            out.append(buffer, static_cast<size_t>(got));
        }
        return out;
    }

    // Set by each ReadAll call; Read leaves it unchanged.
    int lastError = 0;

private:
    int m_fd = -1;
    bool m_connected = false;
    int m_connectError = 0;
};

// Builds a request head that ends with Connection: close, so the server ends the connection after
// its answer and ReadAll returns. method and version are sent as given, which lets a case send
// POST.
std::string Get(std::string_view target, std::string_view host, std::string_view method = "GET",
                std::string_view version = "HTTP/1.1")
{
    return std::string(method) + " " + std::string(target) + " " + std::string(version) +
           "\r\nHost: " + std::string(host) + "\r\nConnection: close\r\n\r\n";
}

std::string Body(const std::string& reply)
{
    // The body is everything after the first blank line. A reply without one, such as an empty
    // read after a reset, gives an empty string.
    size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? "" : reply.substr(end + 4);
}

std::string StatusLine(const std::string& reply)
{
    // With no CRLF, find gives npos and substr returns the whole reply.
    return reply.substr(0, reply.find("\r\n"));
}

} // namespace

TEST(LoopbackServerTest, RoutesByHostAndPath)
{
    LoopbackServer server;
    // The cases below show how routes are chosen. The host matches without case and without its
    // port. A route with a query string wins only for that exact query; otherwise the bare path
    // serves. kDefaultHost catches unlisted hosts, and a numeric host has routes of its own.
    server.SetRoute("www.qtest.localhost", "/a.html", LoopbackResponse::Html("site a"));
    server.SetRoute("www.qtest.localhost", "/s?q=1", LoopbackResponse::Html("with query"));
    server.SetRoute("www.qtest.localhost", "/s", LoopbackResponse::Html("without query"));
    server.SetRoute(LoopbackServer::kDefaultHost, "/a.html", LoopbackResponse::Html("default a"));
    server.SetRoute("127.0.0.1", "/a.html", LoopbackResponse::Html("numeric a"));

    // Host headers carrying this port must still match routes registered without one.
    const std::string port = std::to_string(server.Port());
    struct Case {
        std::string target, host, method, status, body;
    } cases[] = {
        {"/a.html", "WWW.Qtest.localhost:" + port, "GET", "HTTP/1.1 200 OK", "site a"},
        {"/s?q=1", "www.qtest.localhost", "GET", "HTTP/1.1 200 OK", "with query"},
        {"/s?q=2", "www.qtest.localhost", "GET", "HTTP/1.1 200 OK", "without query"},
        {"/a.html", "other.localhost:" + port, "GET", "HTTP/1.1 200 OK", "default a"},
        {"/a.html", "127.0.0.1:" + port, "GET", "HTTP/1.1 200 OK", "numeric a"},
        {"/missing", "www.qtest.localhost", "GET", "HTTP/1.1 404 Not Found", ""},
        {"/a.html", "www.qtest.localhost", "POST", "HTTP/1.1 405 Method Not Allowed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.host + c.target);
        // Each case opens a new connection, since every request asks the server to close.
        RawClient client(server.Port());
        client.Send(Get(c.target, c.host, c.method));
        std::string reply = client.ReadAll();
        EXPECT_EQ(StatusLine(reply), c.status);
        // An empty expected body means the body is not checked, as for the error replies.
        if (!c.body.empty()) {
            EXPECT_EQ(Body(reply), c.body);
        }
    }
}

TEST(LoopbackServerTest, LogsEveryRequestHeadInOrder)
{
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/x", LoopbackResponse::Html("x"));
    RawClient client(server.Port());
    // Two requests on one keep-alive connection, the second with odd spacing and a bare LF.
    client.Send("GET /x?a=%41 HTTP/1.1\r\nHost: h.localhost:1\r\nX-One:  1 \r\nx-one: 2\r\n\r\n"
                "HEAD /x HTTP/1.0\nHost: h.localhost\n\n");
    // The first connection is drained before the second opens. This keeps the log order fixed for
    // the arrival and connection checks below.
    client.ReadAll();
    RawClient second(server.Port());
    second.Send(Get("/x", "h.localhost"));
    second.ReadAll();

    // The log can lag behind the replies, so the test waits up to two seconds for three entries
    // before reading it.
    ASSERT_TRUE(server.WaitForRequests(3, 2s));
    std::vector<RecordedRequest> log = server.Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    // The target is logged as sent: percent escapes and the query string are not decoded.
    EXPECT_EQ(log[0].target, "/x?a=%41");
    EXPECT_EQ(log[0].version, "HTTP/1.1");
    // host keeps the port as written in the Host header.
    EXPECT_EQ(log[0].host, "h.localhost:1");
    // Values lose their surrounding spaces (" 1 " became "1"). Names keep their spelling, and
    // repeated names stay separate entries in arrival order.
    const HeaderList expected = {{"Host", "h.localhost:1"}, {"X-One", "1"}, {"x-one", "2"}};
    EXPECT_EQ(log[0].headers, expected);
    // CountHeader matches names without case, so both X-One and x-one count.
    EXPECT_EQ(log[0].CountHeader("X-ONE"), 2u);
    EXPECT_EQ(log[1].method, "HEAD");
    EXPECT_EQ(log[1].version, "HTTP/1.0");
    // connection identifies the TCP connection: requests sent on one socket share it, and another
    // socket gets a different one.
    EXPECT_EQ(log[1].connection, log[0].connection);
    EXPECT_NE(log[2].connection, log[0].connection);
    EXPECT_LE(log[0].arrival, log[2].arrival);

    // Clear empties the log. With no new traffic, a later WaitForRequests then times out and
    // returns false.
    server.Clear();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(server.WaitForRequests(1, 10ms));
}

TEST(LoopbackServerTest, HeadGetsTheHeadersOfGetWithoutBody)
{
    LoopbackServer server;
    LoopbackResponse response = LoopbackResponse::Html("0123456789");
    // Repeated response headers are sent one line each, in the order added.
    response.headers.emplace_back("Set-Cookie", "a=1");
    response.headers.emplace_back("Set-Cookie", "b=2");
    server.SetRoute(LoopbackServer::kDefaultHost, "/p", response);

    RawClient client(server.Port());
    // HEAD then GET on one connection: a body after the HEAD would spoil the second answer.
    client.Send("HEAD /p HTTP/1.1\r\nHost: h\r\n\r\nGET /p HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    std::string replies = client.ReadAll();
    // Html puts Content-Type first, the added headers follow, and Content-Length comes last. HEAD
    // gets the same head, including Content-Length: 10, with no body bytes.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
                             "Content-Length: 10\r\n\r\n";
    // If the HEAD answer had carried the ten body bytes, the second status line would start after
    // them and the concatenation would not match.
    EXPECT_EQ(replies, head + head + "0123456789");
}

TEST(LoopbackServerTest, FramesBodiesAsScripted)
{
    struct Case {
        const char* name;
        LoopbackResponse::Framing framing;
        HeaderList headers;
        const char* expected;
    } cases[] = {
        {"length", LoopbackResponse::Framing::Length, {}, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
        {"chunked",
         LoopbackResponse::Framing::Chunked,
         {},
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhe\r\n2\r\nll\r\n1\r\no\r\n0\r\n\r\n"},
        {"close", LoopbackResponse::Framing::Close, {}, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello"},
        {"wrong length",
         LoopbackResponse::Framing::AsGiven,
         {{"content-length", "3"}},
         "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nhello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh server, so no route or connection carries over.
        LoopbackServer server;
        LoopbackResponse response;
        response.body = "hello";
        // Length adds Content-Length. Close adds Connection: close and ends the body by closing.
        // AsGiven adds no framing header, so a wrong content-length from headers goes out
        // unchanged, followed by the full body.
        response.framing = c.framing;
        response.headers = c.headers;
        // Sending two bytes every millisecond splits the body. With Chunked, each slice becomes
        // one chunk, so "hello" gives chunk sizes 2, 2 and 1 and then the zero-size last chunk.
        response.trickleBytes = 2;
        response.trickleEvery = 1ms;
        server.SetRoute(LoopbackServer::kDefaultHost, "/", response);
        RawClient client(server.Port());
        client.Send(Get("/", "h"));
        EXPECT_EQ(client.ReadAll(), c.expected);
    }
}

TEST(LoopbackServerTest, MisbehavesOnRequest)
{
    LoopbackServer server;
    LoopbackResponse reset;
    // Reset sends nothing and aborts the connection, which the client sees as ECONNRESET.
    reset.action = LoopbackResponse::Action::Reset;
    server.SetRoute(LoopbackServer::kDefaultHost, "/reset", reset);
    LoopbackResponse close;
    // Close ends the connection in an orderly way without any reply, so the read ends with
    // lastError 0.
    close.action = LoopbackResponse::Action::Close;
    server.SetRoute(LoopbackServer::kDefaultHost, "/close", close);
    LoopbackResponse cut;
    cut.body = std::string(20000, 'b');
    // A normal head goes out, then 5000 of the 20000 body bytes, then the connection is reset. The
    // client must see exactly those 5000 and then ECONNRESET.
    cut.resetAfterBodyBytes = 5000;
    server.SetRoute(LoopbackServer::kDefaultHost, "/cut", cut);
    LoopbackResponse raw;
    raw.action = LoopbackResponse::Action::Raw;
    // Raw sends the text as it is, with no status line or headers added.
    raw.raw = "<html>HTTP/0.9 style</html>";
    server.SetRoute(LoopbackServer::kDefaultHost, "/raw", raw);
    LoopbackResponse endless;
    endless.action = LoopbackResponse::Action::Raw;
    endless.raw = "HTTP/1.1 200 OK\r\n";
    // After raw, rawRepeat is sent again and again.
    endless.rawRepeat = "X-Filler: 0123456789\r\n";
    server.SetRoute(LoopbackServer::kDefaultHost, "/endless", endless);

    {
        RawClient client(server.Port());
        client.Send(Get("/reset", "h"));
        EXPECT_EQ(client.ReadAll(), "");
        EXPECT_EQ(client.lastError, ECONNRESET);
    }
    {
        RawClient client(server.Port());
        client.Send(Get("/close", "h"));
        EXPECT_EQ(client.ReadAll(), "");
        EXPECT_EQ(client.lastError, 0);
    }
    {
        RawClient client(server.Port());
        client.Send(Get("/cut", "h"));
        std::string reply = client.ReadAll();
        EXPECT_EQ(client.lastError, ECONNRESET);
        EXPECT_EQ(Body(reply), std::string(5000, 'b'));
    }
    {
        RawClient client(server.Port());
        client.Send(Get("/raw", "h"));
        EXPECT_EQ(client.ReadAll(), "<html>HTTP/0.9 style</html>");
    }
    {
        // The stream goes on past any sane header size until the client leaves.
        RawClient client(server.Port());
        client.Send(Get("/endless", "h"));
        // 300 KiB is 307200 bytes. Read returns less only if the server stops or the receive
        // time-out runs out.
        std::string part = client.Read(300 * 1024);
        EXPECT_EQ(part.size(), 300u * 1024);
        // 39 bytes are the 17-byte status line followed by one 22-byte filler line.
        EXPECT_EQ(part.substr(0, 39), "HTTP/1.1 200 OK\r\nX-Filler: 0123456789\r\n");
    }
}

TEST(LoopbackServerTest, StopEndsHangingAndDelayedAnswers)
{
    // The server is held in a unique_ptr so it can be destroyed after Stop while the four clients
    // still hold their sockets.
    auto server = std::make_unique<LoopbackServer>();
    LoopbackResponse hang;
    hang.action = LoopbackResponse::Action::Hang;
    server->SetRoute(LoopbackServer::kDefaultHost, "/hang", hang);
    LoopbackResponse slow = LoopbackResponse::Html("late");
    // With an hour of delay, and an hour between trickled bytes or repeated lines, these answers
    // can only end through Stop.
    slow.delay = std::chrono::hours(1);
    server->SetRoute(LoopbackServer::kDefaultHost, "/slow", slow);
    LoopbackResponse trickle = LoopbackResponse::Html(std::string(1000, 't'));
    trickle.trickleBytes = 1;
    trickle.trickleEvery = std::chrono::hours(1);
    server->SetRoute(LoopbackServer::kDefaultHost, "/trickle", trickle);
    LoopbackResponse slowHead;
    slowHead.action = LoopbackResponse::Action::Raw;
    slowHead.raw = "HTTP/1.1 200 OK\r\n";
    slowHead.rawRepeat = "X-Slow: 1\r\n";
    slowHead.rawRepeatEvery = std::chrono::hours(1);
    server->SetRoute(LoopbackServer::kDefaultHost, "/slow-head", slowHead);

    // All four connections are opened before any request is sent.
    RawClient hanging(server->Port()), delayed(server->Port()), trickling(server->Port()), heading(server->Port());
    hanging.Send(Get("/hang", "h"));
    delayed.Send(Get("/slow", "h"));
    trickling.Send(Get("/trickle", "h"));
    heading.Send(Get("/slow-head", "h"));
    // All four requests must be logged before Stop, so each answer is under way when it is
    // stopped.
    ASSERT_TRUE(server->WaitForRequests(4, 2s));
    std::string trickled;
    // Reads one byte at a time until the first body byte arrives, which shows the trickle has
    // started. Each Read(1) waits at most the five-second time-out. The 1000-byte cap ends the
    // loop if the marker never shows.
    while (trickled.find("\r\n\r\nt") == std::string::npos && trickled.size() < 1000) {
        std::string byte = trickling.Read(1);
        ASSERT_EQ(byte.size(), 1u);
        trickled += byte;
    }
    // The status line comes at once, the first repeated line only after the pause.
    EXPECT_EQ(heading.Read(slowHead.raw.size()), slowHead.raw);
    server->Stop();
    for (RawClient* client : {&hanging, &delayed, &trickling, &heading}) {
        // After Stop nothing more arrives, and the read must end with anything but EAGAIN. EAGAIN
        // would mean the five-second time-out ran out on a connection that was never closed.
        EXPECT_EQ(client->ReadAll(), "");
        EXPECT_NE(client->lastError, EAGAIN) << "the server did not close the connection";
    }
    // Destroying the server after Stop must also return while the clients are still open.
    server.reset();
}

TEST(LoopbackServerTest, HandlersSeeTheRequestAndRoutesChangeWhileRunning)
{
    LoopbackServer server;
    // The handler builds its response from the logged request on each call. Header gives an empty
    // optional when the header is absent, shown here as "none".
    server.SetHandler(LoopbackServer::kDefaultHost, "/echo", [](const RecordedRequest& request) {
        return LoopbackResponse::Html(request.Header("Cookie").value_or("none"));
    });
    server.SetRoute(LoopbackServer::kDefaultHost, "/page", LoopbackResponse::Html("first"));

    RawClient echo(server.Port());
    echo.Send("GET /echo HTTP/1.1\r\nHost: h\r\nCookie: a=1; b=2\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Body(echo.ReadAll()), "a=1; b=2");

    RawClient before(server.Port());
    before.Send(Get("/page", "h"));
    EXPECT_EQ(Body(before.ReadAll()), "first");
    // Replacing a route takes effect for the next connection without restarting the server.
    server.SetRoute(LoopbackServer::kDefaultHost, "/page", LoopbackResponse::Html("second"));
    RawClient after(server.Port());
    after.Send(Get("/page", "h"));
    EXPECT_EQ(Body(after.ReadAll()), "second");
    // After removal the path answers 404, like a path that was never routed.
    server.RemoveRoute(LoopbackServer::kDefaultHost, "/page");
    RawClient removed(server.Port());
    removed.Send(Get("/page", "h"));
    EXPECT_EQ(StatusLine(removed.ReadAll()), "HTTP/1.1 404 Not Found");
}

TEST(LoopbackServerTest, ServesAFixtureFolder)
{
    TempDir root;
    root.Write("site/index.html", "index");
    root.Write("site/sub/a b.css", "css");
    // A file beside the folder that no request may reach.
    const std::string secret = "site-secret.txt";
    root.Write(secret, "secret");

    LoopbackServer server;
    // The folder is mapped under a capitalised host but requested in lower case, so folder
    // mappings also match hosts without case.
    server.MapFolder("Site.localhost", root / "site");
    struct Case {
        std::string target;
        const char* status;
        const char* contentType;
        const char* body;
    } cases[] = {
        {"/", "HTTP/1.1 200 OK", "text/html", "index"},
        {"/sub/a%20b.css?v=1", "HTTP/1.1 200 OK", "text/css", "css"},
        {"/sub/missing.html", "HTTP/1.1 404 Not Found", "text/html", nullptr},
        {"/../" + secret, "HTTP/1.1 404 Not Found", "text/html", nullptr},
        {"/sub/%2E%2E/%2E%2E/" + secret, "HTTP/1.1 404 Not Found", "text/html", nullptr},
    };
    // In the cases, "/" serves index.html. %20 is decoded and the query dropped before the file
    // lookup. The type follows the file extension. Both a literal ../ and the encoded %2E%2E form
    // must end in 404 rather than the secret file. 404 answers still carry text/html.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        RawClient client(server.Port());
        client.Send(Get(c.target, "site.localhost"));
        std::string reply = client.ReadAll();
        EXPECT_EQ(StatusLine(reply), c.status);
        EXPECT_NE(reply.find(std::string("Content-Type: ") + c.contentType + "\r\n"), std::string::npos);
        if (c.body) {
            EXPECT_EQ(Body(reply), c.body);
        }
    }
}

TEST(LoopbackServerTest, UnusedPortRefusesConnections)
{
    // UnusedPort gives a port with no listener, so connect is refused at once instead of timing
    // out.
    RawClient client(UnusedPort());
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.ConnectError(), ECONNREFUSED);
}

namespace {

struct TlsResult {
    // Set only after a completed handshake; reply stays empty when the handshake fails.
    bool verified = false;
    std::string reply;
};

// Connects with OpenSSL, checks the peer against the test CA and the name, and reads the answer.
TlsResult TlsGet(int port, const char* name)
{
    TlsResult result;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // Only the test CA is trusted. With SSL_VERIFY_PEER and no callback, a failed chain or name
    // check aborts SSL_connect, so most false results come from a failed handshake rather than
    // from SSL_get_verify_result.
    SSL_CTX_load_verify_locations(ctx, GetTestCertificates().caFile.c_str(), nullptr);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    RawClient client(port);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, client.Fd());
    // The name is also sent as SNI.
    SSL_set_tlsext_host_name(ssl, name);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (std::string_view(name) == "127.0.0.1")
        X509_VERIFY_PARAM_set1_ip_asc(param, name);
    else
        X509_VERIFY_PARAM_set1_host(param, name, 0);
    if (SSL_connect(ssl) == 1) {
        result.verified = SSL_get_verify_result(ssl) == X509_V_OK;
        std::string request = Get("/", name);
        SSL_write(ssl, request.data(), static_cast<int>(request.size()));
        char buffer[4096];
        // Reads until SSL_read returns 0 or less, which happens when the server closes after the
        // request's Connection: close.
        for (int n; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;)
            result.reply.append(buffer, static_cast<size_t>(n));
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    // Clears OpenSSL's error queue so a failed handshake leaves no errors for the next case.
    ERR_clear_error();
    return result;
}

} // namespace

TEST(LoopbackServerTest, TlsModeWithThrowAwayCertificates)
{
    const TestCertificates& certificates = GetTestCertificates();
    // Without the CA file, no case could verify.
    ASSERT_TRUE(std::filesystem::exists(certificates.caFile));
    struct Case {
        const TlsIdentity* identity;
        const char* name;
        bool verified;
    } cases[] = {
        {&certificates.good, "localhost", true},     {&certificates.good, "www.qtest.localhost", true},
        {&certificates.good, "127.0.0.1", true},     {&certificates.good, "other.localhost", false},
        {&certificates.expired, "localhost", false}, {&certificates.otherName, "localhost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing an identity makes the server speak TLS, and Url then uses https.
        LoopbackServer server(*c.identity);
        EXPECT_TRUE(server.IsTls());
        EXPECT_EQ(server.Url("localhost", "/a"), "https://localhost:" + std::to_string(server.Port()) + "/a");
        server.SetRoute(LoopbackServer::kDefaultHost, "/", LoopbackResponse::Html("secure"));
        TlsResult result = TlsGet(server.Port(), c.name);
        EXPECT_EQ(result.verified, c.verified);
        if (c.verified) {
            EXPECT_EQ(StatusLine(result.reply), "HTTP/1.1 200 OK");
            EXPECT_EQ(Body(result.reply), "secure");
        }
    }
}
