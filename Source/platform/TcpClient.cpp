// TCP client connections over POSIX sockets.
#include "platform/TcpClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Milliseconds left until the deadline, rounded up so that a wait never ends early; 0 when
// it has passed.
int RemainingMs(CTcpConnection::Clock::time_point deadline)
{
    auto left = deadline - CTcpConnection::Clock::now();
    if (left <= CTcpConnection::Clock::duration::zero())
        return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // poll takes an int timeout, so larger values are clamped; with rounding up, 1.2 ms left gives
    // 2.
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// Waits until fd is ready for events or the deadline passes: 1 ready, 0 time is up, -1 error
// (errno set).
int WaitUntil(int fd, short events, CTcpConnection::Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        // The timeout is recomputed on every pass, so a retry after EINTR waits only for the time
        // left, not the whole limit again.
        int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready > 0)
            return 1;
        if (ready == 0) {
            // A zero result counts as time up only once the clock has passed the deadline;
            // otherwise the wait resumes.
            if (CTcpConnection::Clock::now() >= deadline)
                return 0;
            continue;
        }
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

TcpResolveResult ResolveTcpHost(const std::string& host, uint16_t port)
{
    TcpResolveResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port is given as decimal text, so the service is never looked up by name.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    // The EAI_* code of getaddrinfo is stored as it is; on failure the list is empty.
    result.error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (result.error != 0)
        return result;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        // Only IPv4 and IPv6 entries are kept; their sockaddr bytes are copied so the list can be
        // freed.
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(entry->ai_addr);
        result.addresses.push_back({std::vector<unsigned char>(bytes, bytes + entry->ai_addrlen)});
    }
    ::freeaddrinfo(list);
    // When every entry was skipped, EAI_NONAME reports that no usable address was found.
    if (result.addresses.empty())
        result.error = EAI_NONAME;
    return result;
}

bool IsIpAddressLiteral(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::string text(host);
    // Text with an embedded NUL would look shorter to the C parsers, so it is rejected rather than
    // parsed up to the NUL.
    if (text.size() != std::strlen(text.c_str()))
        return false;
    in6_addr v6;
    in_addr v4;
    // inet_aton, unlike inet_pton with AF_INET, also accepts short forms such as "127.1".
    return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 || ::inet_aton(text.c_str(), &v4) != 0;
}

CTcpConnection& CTcpConnection::operator=(CTcpConnection&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far is closed first; other is left at -1 so its destructor closes
        // nothing.
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void CTcpConnection::Close()
{
    if (m_fd >= 0) {
        // The descriptor is gone whatever close reports; retrying on EINTR could close another.
        ::close(m_fd);
        m_fd = -1;
    }
}

int CTcpConnection::Connect(const TcpAddress& address, std::chrono::milliseconds limit)
{
    Close();
    // The bytes must at least hold the family field that is read below.
    if (address.bytes.size() < sizeof(sa_family_t))
        return EINVAL;
    // The deadline is fixed before the socket is made, so every step of the connect counts against
    // the limit.
    auto deadline = Clock::now() + limit;
    const auto* target = reinterpret_cast<const sockaddr*>(address.bytes.data());
    // A non-blocking socket makes connect return at once, so the wait can be bounded by poll.
    int fd = ::socket(target->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::connect(fd, target, static_cast<socklen_t>(address.bytes.size())) != 0) {
        error = errno;
        // An interrupted connect goes on in the background, like one in progress.
        if (error == EINPROGRESS || error == EINTR) {
            int ready = WaitUntil(fd, POLLOUT, deadline);
            if (ready == 0) {
                error = ETIMEDOUT;
            } else if (ready < 0) {
                error = errno;
            } else {
                // Once writable, SO_ERROR holds the outcome of the connect: 0 on success, else its
                // errno, e.g. ECONNREFUSED.
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
    }
    // On any failure the new socket is closed, and m_fd stays -1 from the Close above.
    if (error != 0) {
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}

int CTcpConnection::SendAll(std::string_view data, Clock::time_point deadline)
{
    if (m_fd < 0)
        return EBADF;
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes a vanished peer give EPIPE instead of raising SIGPIPE.
        ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            // A partial send advances the offset and the loop sends the rest.
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        // Only a full send buffer leads to a wait for POLLOUT; any other error is returned as it
        // is.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        int ready = WaitUntil(m_fd, POLLOUT, deadline);
        if (ready == 0)
            return ETIMEDOUT;
        if (ready < 0)
            return errno;
    }
    return 0;
}

TcpReceiveEnd CTcpConnection::ReceiveAll(std::string& out, size_t cap, Clock::time_point deadline, size_t blockSize)
{
    if (m_fd < 0)
        return TcpReceiveEnd::Error;
    if (blockSize == 0)
        blockSize = 1;
    std::string block(blockSize, '\0');
    for (;;) {
        // Checked before each wait, so a full buffer returns Cap without reading again.
        if (out.size() >= cap)
            return TcpReceiveEnd::Cap;
        int ready = WaitUntil(m_fd, POLLIN, deadline);
        if (ready == 0)
            return TcpReceiveEnd::TimeLimit;
        if (ready < 0)
            return TcpReceiveEnd::Error;
        // The read is limited to the room left, so out never passes cap: with cap 10000, 9000
        // bytes held and blockSize 4096, 1000 bytes are asked for.
        size_t want = std::min(blockSize, cap - out.size());
        ssize_t n = ::recv(m_fd, block.data(), want, 0);
        if (n > 0)
            out.append(block.data(), static_cast<size_t>(n));
        else if (n == 0)
            return TcpReceiveEnd::Closed;
        else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return TcpReceiveEnd::Error;
    }
}
