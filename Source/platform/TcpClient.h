// TCP client connections over POSIX sockets, standing in for the Winsock calls of the WHOIS
// lookup: name resolution, a connect with a time limit, sending without SIGPIPE, and receiving
// with an overall deadline and a size cap.
//
// Every wait has a limit, EINTR is retried, and a descriptor never leaks: the connection object
// owns it and closes it on every path.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One resolved address: the bytes of a sockaddr_in or sockaddr_in6.
struct TcpAddress {
    std::vector<unsigned char> bytes;
};

struct TcpResolveResult {
    std::vector<TcpAddress> addresses; // in the resolver's order
    int error = 0;                     // 0 or an EAI_* code of getaddrinfo (not an errno value)
};

// The TCP addresses of a host name or numeric address. Blocks for as long as the system's
// resolver takes.
TcpResolveResult ResolveTcpHost(const std::string& host, uint16_t port);

// True for IPv4 literals (also the short forms "127.1") and IPv6 literals, with or without
// brackets.
bool IsIpAddressLiteral(std::string_view host);

enum class TcpReceiveEnd {
    Closed,    // the peer closed the connection
    Error,     // a receive error (reset by the peer, ...)
    TimeLimit, // the deadline passed
    Cap,       // the text reached its cap
};

class CTcpConnection {
public:
    using Clock = std::chrono::steady_clock;

    CTcpConnection() = default;
    ~CTcpConnection() { Close(); }
    CTcpConnection(CTcpConnection&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CTcpConnection& operator=(CTcpConnection&& other) noexcept;
    CTcpConnection(const CTcpConnection&) = delete;
    CTcpConnection& operator=(const CTcpConnection&) = delete;

    // Connects within the limit, closing any connection held before: 0, or the errno value of
    // the failure (ETIMEDOUT when the limit passed).
    int Connect(const TcpAddress& address, std::chrono::milliseconds limit);
    // Sends every byte before the deadline: 0, or the errno value (ETIMEDOUT at the deadline;
    // EPIPE or ECONNRESET when the peer has gone, never a signal).
    int SendAll(std::string_view data, Clock::time_point deadline);
    // Appends what arrives, in blocks of at most blockSize bytes, until the peer closes, an
    // error, the deadline, or out holding cap bytes (never more).
    TcpReceiveEnd ReceiveAll(std::string& out, size_t cap, Clock::time_point deadline, size_t blockSize = 4096);

    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
