// The WHOIS lookup against servers on 127.0.0.1: the query it sends, its cache, falling back
// from server to server, its limits, the names it never looks up, and the domain dates.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "WhoisTestZone.h"
#include "checking/Whois.h"
#include "support/TcpTestServer.h"

namespace {

using namespace std::chrono_literals;
using Behaviour = TcpTestServer::Behaviour;

// Two 300 ms time limits and an answer cap of 1000 bytes (answerCap, which
// AnswersStopAtTheirLimits checks), so tests with held or stalled servers end quickly.
constexpr WhoisLimits kShort{300ms, 300ms, 1000};

WhoisServer At(uint16_t port)
{
    return {"127.0.0.1", port};
}

std::shared_ptr<CWhoisClient> ClientOf(std::vector<WhoisServer> servers, WhoisLimits limits = kShort)
{
    return std::make_shared<CWhoisClient>(std::move(servers), limits);
}

// Puts a client in the process-wide slot for one test.
class ScopedWhoisClient {
public:
    // SetWhoisClient returns the client it replaces; keeping it lets the destructor put it back,
    // and nested scopes (as in the failing-servers test) restore in reverse order.
    explicit ScopedWhoisClient(std::shared_ptr<CWhoisClient> client) : m_previous(SetWhoisClient(std::move(client))) {}
    ~ScopedWhoisClient() { SetWhoisClient(m_previous); }

private:
    std::shared_ptr<CWhoisClient> m_previous;
};

int64_t LocalMidnight(int year, int month, int day)
{
    return FixedTestZone::Midnight(year, month, day);
}

} // namespace

TEST(WhoisTest, SendsTheNameWithoutALeadingWww)
{
    struct Case {
        const char* host;
        const char* sent;
    };
    const Case cases[] = {
        {"www.example.com", "example.com \r\n"},
        {"WWW.Example.COM", "example.com \r\n"},
        {"newww.example.com", "newww.example.com \r\n"},
        {"shop.www.example.com", "shop.www.example.com \r\n"},
        {"www.www.example.com", "www.example.com \r\n"},
    };
    // The explicit length keeps the NUL and high bytes, so the answer must come back byte for byte
    // and not stop at the first NUL.
    const std::string answer("Domain: x\0\xFF\xFE end\n", 18);
    for (const Case& c : cases) {
        TcpTestServer server({Behaviour::Answer, answer});
        auto client = ClientOf({At(server.Port())});
        EXPECT_EQ(client->Query(c.host), answer) << c.host;
        server.Stop();
        EXPECT_EQ(server.Requests(), std::vector<std::string>{c.sent}) << c.host;
    }
}

TEST(WhoisTest, EachNameIsAskedOnce)
{
    TcpTestServer server({Behaviour::Answer, "answer"});
    auto client = ClientOf({At(server.Port())});
    EXPECT_EQ(client->Query("www.example.com"), "answer");
    EXPECT_EQ(client->Query("example.com"), "answer");
    EXPECT_EQ(client->Query("EXAMPLE.com"), "answer");
    EXPECT_EQ(server.Connections(), 1);

    // Threads asking at once wait for the first lookup instead of asking again; the server
    // holds each connection until the receive limit, so asking twice could not go unnoticed.
    TcpTestServer slow({Behaviour::Hold, "slow"});
    auto shared = ClientOf({At(slow.Port())});
    std::vector<std::thread> threads;
    std::vector<std::string> answers(6);
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = shared->Query(i % 2 ? "www.site.example" : "site.example"); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(slow.Connections(), 1);
    for (const std::string& answer : answers)
        EXPECT_EQ(answer, "slow");
}

// The refused, closing and empty servers all give an empty answer; each is tried once in order,
// and that empty result is remembered, so the date lookups afterwards open no new connection and
// fall back to 1995-01-01 and 2200-01-01 local midnight.
TEST(WhoisTest, FailingServersGiveTheDefaultDatesAndAreNotAskedAgain)
{
    FixedTestZone zone;
    RefusingPort refusing;
    TcpTestServer closing(Behaviour::CloseAtOnce);
    TcpTestServer empty({Behaviour::Answer, ""});
    ScopedWhoisClient scoped(ClientOf({At(refusing.Port()), At(closing.Port()), At(empty.Port())}));

    EXPECT_EQ(QueryWhois("example.com"), "");
    EXPECT_EQ(closing.Connections(), 1);
    EXPECT_EQ(empty.Connections(), 1);
    EXPECT_EQ(GetDomainCreated("example.com"), LocalMidnight(1995, 1, 1));
    EXPECT_EQ(GetDomainExpiry("www.example.com"), LocalMidnight(2200, 1, 1));
    EXPECT_EQ(closing.Connections(), 1);
    EXPECT_EQ(empty.Connections(), 1);

    // The date reader needs lower-case month names (see WhoisDateTest), so these capitalised
    // fields resolving shows the answer is lowered before reading; the ISO "2030-01-01" is not a
    // form it reads, so "Expires On: 1-Dec-2030" gives the expiry.
    TcpTestServer dated({Behaviour::Answer, "Domain Name: EXAMPLE.ORG\r\nCreation Date: 02-Jan-2009\r\n"
                                            "Registry Expiry Date: 2030-01-01\r\nExpires On: 1-Dec-2030\r\n"});
    ScopedWhoisClient answering(ClientOf({At(dated.Port())}));
    EXPECT_EQ(GetDomainCreated("example.org"), LocalMidnight(2009, 1, 2));
    EXPECT_EQ(GetDomainExpiry("example.org"), LocalMidnight(2030, 12, 1));
    EXPECT_EQ(dated.Connections(), 1);

    // No servers at all: an empty answer at once.
    ScopedWhoisClient none(ClientOf({}));
    EXPECT_EQ(QueryWhois("example.net"), "");
}

// Fallback happens only on an empty answer: a reset or a close without data moves on, but a
// partial answer cut off by the receive limit is returned and the second server is never
// contacted.
TEST(WhoisTest, TheNextServerIsAskedOnlyWhileTheAnswerIsEmpty)
{
    struct Case {
        const char* name;
        TcpTestServer::Script first;
        const char* expect;
        int secondConnections;
    };
    const Case cases[] = {
        {"first answers", {Behaviour::Answer, "first"}, "first", 0},
        {"first closes without data", {Behaviour::Answer, ""}, "second", 1},
        {"first closes at once", {Behaviour::CloseAtOnce}, "second", 1},
        {"first resets", {Behaviour::Reset, ""}, "second", 1},
        {"first holds a part", {Behaviour::Hold, "part"}, "part", 0},
    };
    for (const Case& c : cases) {
        TcpTestServer first(c.first);
        TcpTestServer second({Behaviour::Answer, "second"});
        auto client = ClientOf({At(first.Port()), At(second.Port())});
        EXPECT_EQ(client->Query("example.com"), c.expect) << c.name;
        EXPECT_EQ(second.Connections(), c.secondConnections) << c.name;
    }

    RefusingPort refusing;
    TcpTestServer second({Behaviour::Answer, "second"});
    EXPECT_EQ(ClientOf({At(refusing.Port()), At(second.Port())})->Query("example.com"), "second");
}

// A port whose connect never completes must cost only the connect limit before the next server is
// asked; where the kernel completes the connection anyway the situation cannot be built and the
// test is skipped.
TEST(WhoisTest, AServerThatNeverAcceptsCostsTheConnectLimit)
{
    StalledPort stalled;
    if (!stalled.Stalled())
        GTEST_SKIP() << "this kernel completes connections beyond a full backlog";
    TcpTestServer second({Behaviour::Answer, "second"});
    auto client = ClientOf({At(stalled.Port()), At(second.Port())});
    EXPECT_EQ(client->Query("example.com"), "second");
}

TEST(WhoisTest, AnswersStopAtTheirLimits)
{
    // The flood repeats its chunk without end, so the answer is cut at exactly answerCap bytes,
    // with the NUL and 0xFF bytes of the chunk kept.
    TcpTestServer flood({Behaviour::Flood, "start ", std::string("\0flood\xFF", 7)});
    auto client = ClientOf({At(flood.Port())});
    std::string answer = client->Query("example.com");
    EXPECT_EQ(answer.size(), kShort.answerCap);
    EXPECT_TRUE(answer.starts_with(std::string_view("start \0flood", 12)));

    // The held connection ends at the receive limit, and the text received until then is the
    // answer.
    TcpTestServer hold({Behaviour::Hold, "registrar: slow"});
    EXPECT_EQ(ClientOf({At(hold.Port())})->Query("example.com"), "registrar: slow");
}

TEST(WhoisTest, NamesThatAreNeverLookedUp)
{
    TcpTestServer server({Behaviour::Answer, "answer"});
    auto client = ClientOf({At(server.Port())});
    const std::string names[] = {
        "127.0.0.1", "::1", "[::1]", "[2001:db8::1]", "127.1", "localhost", "LOCALHOST", "localhost.",
        "a.localhost", "b.LocalHost.", "", "www.", "WWW.", "example.com\r\nsecond line", "exa mple.com",
        "tab\t.com", std::string("nul\0.com", 8), "del\x7F.com", std::string(256, 'a'),
    };
    for (const std::string& name : names)
        EXPECT_EQ(client->Query(name), "") << name;
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(client->Query(std::string(251, 'a') + ".com"), "answer");
}
