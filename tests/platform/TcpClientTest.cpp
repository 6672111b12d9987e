// The TCP client layer against servers on 127.0.0.1: resolving numeric addresses, connecting
// within a limit, sending to a peer that has gone, and receiving up to a deadline or a cap.
#include <gtest/gtest.h>

#include <netdb.h>
#include <string>

#include "platform/TcpClient.h"
#include "support/TcpTestServer.h"

namespace {

using namespace std::chrono_literals;
using Behaviour = TcpTestServer::Behaviour;
using Clock = CTcpConnection::Clock;

// If resolution fails, the expectations record it and a default TcpAddress comes back. Connect
// answers that address with EINVAL, so the test fails instead of reading an empty list.
TcpAddress Loopback(uint16_t port)
{
    TcpResolveResult resolved = ResolveTcpHost("127.0.0.1", port);
    EXPECT_EQ(resolved.error, 0);
    EXPECT_EQ(resolved.addresses.size(), 1u);
    return resolved.addresses.empty() ? TcpAddress{} : resolved.addresses.front();
}

} // namespace

TEST(TcpClientTest, ResolvesNumericAddresses)
{
    EXPECT_EQ(ResolveTcpHost("127.0.0.1", 43).addresses.size(), 1u);
    TcpResolveResult v6 = ResolveTcpHost("::1", 43);
    EXPECT_EQ(v6.error, 0);
    EXPECT_EQ(v6.addresses.size(), 1u);
    EXPECT_NE(ResolveTcpHost("", 43).error, 0);

    struct Case {
        const char* host;
        bool literal;
    };
    // A short dotted IPv4 form such as "127.1" counts, and an IPv6 address may sit in one matched
    // pair of brackets. A bracketed name, five dotted parts, a lone closing bracket and empty
    // brackets do not count.
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.1", true},       {"::1", true},          {"[::1]", true},
        {"[::ffff:1.2.3.4]", true}, {"example.com", false}, {"[example.com]", false}, {"1.2.3.4.5", false},
        {"::1]", false},     {"", false},           {"[]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIpAddressLiteral(c.host), c.literal) << c.host;
}

TEST(TcpClientTest, ExchangesALineAndReadsToTheClose)
{
    // The length 17 keeps the NUL from ending the string: 10 for "line one\r\n", one NUL, one 0xFF
    // byte and 5 for " tail". So binary bytes must pass through unchanged.
    const std::string answer("line one\r\n\0\xFF tail", 17);
    TcpTestServer server({Behaviour::Answer, answer});
    CTcpConnection connection;
    ASSERT_EQ(connection.Connect(Loopback(server.Port()), 2s), 0);
    ASSERT_EQ(connection.SendAll("query \r\n", Clock::now() + 2s), 0);
    // The prefix shows that ReceiveAll appends to the buffer instead of replacing it.
    std::string received = "kept:";
    EXPECT_EQ(connection.ReceiveAll(received, 1000, Clock::now() + 5s, 3), TcpReceiveEnd::Closed);
    EXPECT_EQ(received, "kept:" + answer);
    server.Stop();
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"query \r\n"});
    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
}

TEST(TcpClientTest, ConnectFailures)
{
    RefusingPort refusing;
    CTcpConnection connection;
    EXPECT_EQ(connection.Connect(Loopback(refusing.Port()), 2s), ECONNREFUSED);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(connection.Connect(TcpAddress{}, 2s), EINVAL);

    // The stalled port needs a kernel that leaves connections pending once the listen backlog is
    // full; Stalled reports whether that held.
    StalledPort stalled;
    if (!stalled.Stalled())
        GTEST_SKIP() << "this kernel completes connections beyond a full backlog";
    EXPECT_EQ(connection.Connect(Loopback(stalled.Port()), 100ms), ETIMEDOUT);
    EXPECT_FALSE(connection.IsOpen());
}

TEST(TcpClientTest, ReceivingStopsAtTheDeadlineOrTheCap)
{
    TcpTestServer hold({Behaviour::Hold, "part"});
    CTcpConnection connection;
    ASSERT_EQ(connection.Connect(Loopback(hold.Port()), 2s), 0);
    ASSERT_EQ(connection.SendAll("q\r\n", Clock::now() + 2s), 0);
    std::string received;
    // The Hold server sends "part" and keeps the socket open, so only the 200 ms deadline ends the
    // read, and the bytes already read stay in the buffer.
    EXPECT_EQ(connection.ReceiveAll(received, 1000, Clock::now() + 200ms), TcpReceiveEnd::TimeLimit);
    EXPECT_EQ(received, "part");

    TcpTestServer flood({Behaviour::Flood, "", "0123456789"});
    ASSERT_EQ(connection.Connect(Loopback(flood.Port()), 2s), 0);
    ASSERT_EQ(connection.SendAll("q\r\n", Clock::now() + 2s), 0);
    received.clear();
    // The pattern "0123456789" repeats, and 100000 is a multiple of 10, so a cap of 100003 stops
    // three bytes into a new repeat: "012".
    EXPECT_EQ(connection.ReceiveAll(received, 100'003, Clock::now() + 10s, 256), TcpReceiveEnd::Cap);
    EXPECT_EQ(received.size(), 100'003u);
    EXPECT_EQ(received.substr(100'000), "012");
}

TEST(TcpClientTest, APeerThatHasGone)
{
    TcpTestServer closing(Behaviour::CloseAtOnce);
    CTcpConnection connection;
    ASSERT_EQ(connection.Connect(Loopback(closing.Port()), 2s), 0);
    std::string received;
    EXPECT_EQ(connection.ReceiveAll(received, 1000, Clock::now() + 5s), TcpReceiveEnd::Closed);
    // Writing into the closed connection fails with an error instead of a signal.
    const std::string block(64 * 1024, 'x');
    int error = 0;
    // Early blocks may fit in kernel buffers before the close is noticed, so up to 100 blocks of
    // 64 KiB are sent. Whether EPIPE or ECONNRESET comes depends on whether the peer's reset has
    // arrived.
    for (int i = 0; i < 100 && error == 0; ++i)
        error = connection.SendAll(block, Clock::now() + 2s);
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;

    TcpTestServer reset({Behaviour::Reset, "gone"});
    ASSERT_EQ(connection.Connect(Loopback(reset.Port()), 2s), 0);
    ASSERT_EQ(connection.SendAll("q\r\n", Clock::now() + 2s), 0);
    received.clear();
    // A reset can drop data not yet read, so the end may be Closed or Error and the text any
    // prefix of "gone", even an empty one.
    TcpReceiveEnd end = connection.ReceiveAll(received, 1000, Clock::now() + 5s);
    EXPECT_TRUE(end == TcpReceiveEnd::Error || end == TcpReceiveEnd::Closed);
    EXPECT_TRUE(std::string_view("gone").starts_with(received)) << received;

    CTcpConnection none;
    EXPECT_EQ(none.SendAll("x", Clock::now()), EBADF);
    EXPECT_EQ(none.ReceiveAll(received, 10, Clock::now()), TcpReceiveEnd::Error);
}
