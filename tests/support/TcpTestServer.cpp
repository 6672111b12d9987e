// The scripted line-protocol server and the misbehaving ports.
#include "TcpTestServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Binds a new socket to a free port of 127.0.0.1; -1 on failure.
int BindLoopback(int flags, uint16_t& port)
{
    // The flags are ORed into the socket type, though every caller here passes 0. Binding to port
    // 0 lets the kernel choose the port, which is only known after getsockname reads the address
    // back.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    // If socket() failed, bind and getsockname are never tried. On any failure the descriptor is
    // closed and port is left as the caller had it.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Waits for fd or the wake descriptor; false when woken or on error.
bool WaitFor(int fd, short events, int wake, int timeoutMs = -1)
{
    // Once Stop() writes to the eventfd it stays readable, because nothing reads it. A single
    // write therefore wakes every waiter in every thread.
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    int ready;
    do
        ready = ::poll(fds, 2, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // Gives true only when something is ready and the wake descriptor shows no event. If fd and
    // wake are ready together, wake wins and the result is false. A timeout (ready == 0) also
    // gives false. POLLERR or POLLHUP on fd gives true, and the caller's send or recv then reports
    // the error.
    return ready > 0 && fds[1].revents == 0;
}

bool SendAll(int fd, const std::string& data, int wake)
{
    size_t sent = 0;
    while (sent < data.size()) {
        if (!WaitFor(fd, POLLOUT, wake))
            return false;
        // MSG_NOSIGNAL makes a closed peer fail the send with an error instead of raising SIGPIPE.
        // That error reaches the n <= 0 branch and gives false.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        // EAGAIN after POLLOUT goes back to waiting rather than failing.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

TcpTestServer::TcpTestServer(Script script) : m_script(std::move(script))
{
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    m_listener = BindLoopback(0, m_port);
    // If either descriptor failed, the port becomes 0 and no thread starts. The destructor's
    // Stop() then finds nothing to join.
    if (m_wake < 0 || m_listener < 0 || ::listen(m_listener, 16) != 0) {
        m_port = 0;
        return;
    }
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

TcpTestServer::~TcpTestServer()
{
    Stop();
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_wake >= 0)
        ::close(m_wake);
}

void TcpTestServer::Stop()
{
    // The exchange lets only the first call proceed, so the destructor's Stop() after an explicit
    // one returns at once.
    if (m_stopping.exchange(true))
        return;
    uint64_t one = 1;
    if (m_wake >= 0)
        (void)!::write(m_wake, &one, sizeof one);
    // The accept thread is joined first so no worker is added after the swap. Workers are joined
    // outside the lock because they take m_mutex to log requests.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers)
        worker.join();
}

std::vector<std::string> TcpTestServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TcpTestServer::AcceptLoop()
{
    while (WaitFor(m_listener, POLLIN, m_wake)) {
        // Accepted sockets are non-blocking to match the wait-then-recv pattern of Serve. A failed
        // accept just goes back to waiting.
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        // Counted before the worker starts, so Connections() includes connections not yet served.
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd] { Serve(fd); });
    }
}

void TcpTestServer::Serve(int fd)
{
    bool reset = false;
    if (m_script.behaviour != Behaviour::CloseAtOnce) {
        std::string request;
        char buffer[512];
        // Stops once "\r\n" appears anywhere in what was received. Bytes after it from the same
        // recv stay in the request. Also stops on the client's close (n == 0), an error or Stop().
        while (request.find("\r\n") == std::string::npos && WaitFor(fd, POLLIN, m_wake)) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        // An empty request is not logged, so Requests() holds only connections that sent bytes.
        if (!request.empty()) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        // The answer goes out however the read ended. An empty answer sends nothing and leaves
        // open true.
        bool open = SendAll(fd, m_script.answer, m_wake);
        switch (m_script.behaviour) {
        case Behaviour::Hold:
            // Until Stop(); the client's own close shows as readable and ends the wait too.
            while (open && WaitFor(fd, POLLIN, m_wake)) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // EAGAIN or EINTR keep the connection open; a close (n == 0) or any other error
                // ends the hold.
                open = n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
            }
            break;
        case Behaviour::Flood:
            // An empty flood sends nothing more. Otherwise this ends only when a send fails: the
            // client has gone, or Stop() woke it.
            while (open && !m_script.flood.empty())
                open = SendAll(fd, m_script.flood, m_wake);
            break;
        case Behaviour::Reset:
            reset = true;
            break;
        default:
            break;
        }
    }
    if (reset) {
        // Linger on with a zero timeout makes close() reset the connection instead of closing it
        // gracefully.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(fd);
}

RefusingPort::RefusingPort()
{
    // Bound but never listening, so a connect to this port is refused. On failure the port stays
    // 0.
    m_fd = BindLoopback(0, m_port);
}

RefusingPort::~RefusingPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

StalledPort::StalledPort()
{
    m_listener = BindLoopback(0, m_port);
    // A backlog of 0 lets the queue fill after very few connections.
    if (m_listener < 0 || ::listen(m_listener, 0) != 0)
        return;
    // Connect until an attempt stays unanswered: the queue is then full, and so is every
    // later attempt until these go.
    sockaddr_in address = Loopback(m_port);
    for (int i = 0; i < 16 && !m_stalled; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        m_fillers.push_back(fd);
        // An immediate success means the connection was queued, so another attempt is made.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            continue;
        if (errno != EINPROGRESS)
            return;
        pollfd writable{fd, POLLOUT, 0};
        // No writability within 200 ms means the handshake did not complete. Every filler stays
        // open to keep the queue full.
        m_stalled = ::poll(&writable, 1, 200) == 0;
    }
}

StalledPort::~StalledPort()
{
    for (int fd : m_fillers)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
}
