// The scripted loopback HTTP server: listener, one thread per connection, routing and answers.
#include "LoopbackServer.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// ReadRequest stops reading once the unfinished head is longer than this, and the connection then
// ends without an answer.
constexpr size_t kMaxRequestHead = 64 * 1024;
// The size of each body write when the response asks for no trickle.
constexpr size_t kChunkSize = 16 * 1024;

using Clock = std::chrono::steady_clock;

// Only A to Z change; every other byte, including non-ASCII, passes unchanged, so no locale
// affects header or host matching.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// Spaces and tabs go from both ends but a carriage return only from the end, so a line split at
// '\n' out of CRLF text loses its '\r'.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The Host header without its port, lower-cased; IPv6 literals keep their brackets.
std::string HostName(std::string_view host)
{
    // For example "Example.com:8080" gives "example.com", "[::1]:80" gives "[::1]", and a bracket
    // that never closes keeps the whole text.
    size_t end = host.size();
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        end = close == std::string_view::npos ? host.size() : close + 1;
    } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        end = colon;
    }
    return Lower(host.substr(0, end));
}

// Matches the end of the lower-cased path against the table in order, so "/A/Page.HTM" gives
// text/html; with no match the answer is application/octet-stream.
const char* ContentTypeFor(std::string_view path)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html"},        {".htm", "text/html"},       {".txt", "text/plain"},
        {".css", "text/css"},          {".js", "text/javascript"},  {".xml", "text/xml"},
        {".json", "application/json"}, {".pdf", "application/pdf"}, {".png", "image/png"},
        {".gif", "image/gif"},         {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
    };
    std::string lower = Lower(path);
    for (const auto& [extension, type] : kTypes) {
        std::string_view ext(extension);
        if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return type;
    }
    return "application/octet-stream";
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// Each %XX becomes one byte and '+' is kept as it is; "/a%20b" gives "/a b", while "/50%" or
// "/%zz" make the whole decode fail.
std::optional<std::string> PercentDecode(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // i + 2 >= size means fewer than two characters follow the '%'.
        if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        i += 2;
    }
    return out;
}

// The chunk size in lower-case hex followed by CRLF, e.g. 16384 gives "4000\r\n".
std::string ChunkHeader(size_t size)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zx\r\n", size);
    return text;
}

LoopbackResponse NotFound()
{
    LoopbackResponse response =
        LoopbackResponse::Html("<html><head><title>Not Found</title></head><body>Not found</body></html>", 404);
    response.reason = "Not Found";
    return response;
}

std::optional<LoopbackResponse> ServeFile(const std::string& folder, std::string_view target)
{
    std::string_view path = target.substr(0, target.find('?'));
    std::optional<std::string> decoded = PercentDecode(path);
    // An undecodable, empty or relative path, or one holding a NUL byte, serves nothing, and
    // Answer then sends its 404 page.
    if (!decoded || decoded->empty() || decoded->front() != '/' || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    std::istringstream segments(*decoded);
    // Segments are checked after decoding, so ".." written as %2E%2E is refused as well and no
    // request climbs out of the folder.
    for (std::string segment; std::getline(segments, segment, '/');)
        if (segment == "..")
            return std::nullopt;
    // A path that ends in '/' serves that folder's index.html.
    if (decoded->back() == '/')
        *decoded += "index.html";
    std::ifstream file(folder + *decoded, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    if (!file.good() && !file.eof())
        return std::nullopt;
    LoopbackResponse response;
    // The type comes from the decoded path; status and reason keep LoopbackResponse's defaults.
    response.headers.emplace_back("Content-Type", ContentTypeFor(*decoded));
    response.body = content.str();
    return response;
}

// HTTP/1.1 keeps the connection unless the Connection header contains "close"; any other version
// closes it unless the header contains "keep-alive" (both are case-insensitive substring tests).
bool WantsKeepAlive(const RecordedRequest& request)
{
    std::string connection = Lower(request.Header("Connection").value_or(""));
    if (request.version == "HTTP/1.1")
        return connection.find("close") == std::string::npos;
    return connection.find("keep-alive") != std::string::npos;
}

// The request line is split at its first and last space, so a target holding spaces stays whole,
// and a line with fewer than two spaces fails; headers run up to the first empty line, a line
// without a colon fails the whole head, and duplicates are kept in order.
std::optional<RecordedRequest> ParseHead(std::string_view head)
{
    RecordedRequest request;
    size_t lineEnd = head.find('\n');
    std::string_view line = Trim(head.substr(0, lineEnd));
    size_t first = line.find(' ');
    size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == last)
        return std::nullopt;
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, last - first - 1);
    request.version = line.substr(last + 1);
    // The head given by ReadRequest ends with its last header's '\n', so the loop stops there
    // without needing the blank line.
    while (lineEnd != std::string_view::npos && lineEnd + 1 < head.size()) {
        size_t start = lineEnd + 1;
        lineEnd = head.find('\n', start);
        std::string_view header =
            Trim(head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start));
        if (header.empty())
            break;
        size_t colon = header.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(Trim(header.substr(colon + 1))));
    }
    // The raw header is kept, port included; Lookup strips the port through HostName.
    request.host = request.Header("Host").value_or("");
    return request;
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::optional<std::string> RecordedRequest::Header(std::string_view name) const
{
    // Among duplicate headers the first one wins; CountHeader exposes the others.
    for (const auto& [key, value] : headers)
        if (EqualNoCase(key, name))
            return value;
    return std::nullopt;
}

size_t RecordedRequest::CountHeader(std::string_view name) const
{
    return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                             [&](const auto& header) { return EqualNoCase(header.first, name); }));
}

// Location is put first among the headers; 301 and 302 get their usual reasons and any other
// status gets "Redirect".
LoopbackResponse LoopbackResponse::Redirect(int status, std::string location)
{
    LoopbackResponse response = Html("<html><body>Moved to " + location + "</body></html>", status);
    response.reason = status == 301 ? "Moved Permanently" : status == 302 ? "Found" : "Redirect";
    response.headers.emplace(response.headers.begin(), "Location", std::move(location));
    return response;
}

LoopbackResponse LoopbackResponse::Html(std::string body, int status)
{
    LoopbackResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "text/html");
    response.body = std::move(body);
    return response;
}

// ---------------------------------------------------------------------------------------------

struct LoopbackServer::TlsContext {
    SSL_CTX* ctx = nullptr;
    ~TlsContext() { SSL_CTX_free(ctx); }
};

// One accepted socket, plain or TLS. Every wait also watches the server's wake descriptor.
struct LoopbackServer::Connection {
    // Serve owns and closes the descriptor; this object frees only the SSL.
    int fd;
    // Stop writes this eventfd once and nothing ever reads it, so it stays readable from then on.
    int wake;
    SSL* ssl = nullptr;

    Connection(int socket, int wakeFd) : fd(socket), wake(wakeFd) {}
    ~Connection() { SSL_free(ssl); }

    // Without a context the connection stays plain.
    bool Handshake(SSL_CTX* ctx)
    {
        if (ctx == nullptr)
            return true;
        ssl = SSL_new(ctx);
        // The handshake blocks; if it fails, Serve goes straight to cleanup and nothing is
        // recorded for the connection.
        return ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
    }

    // False when the server stops first.
    bool WaitReadable()
    {
        // OpenSSL may already hold decrypted bytes that poll on the socket cannot see, so those
        // are reported first.
        if (ssl && SSL_pending(ssl) > 0)
            return true;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR)
                continue;
            // Readable only when the socket is and the wake is not; once Stop has signalled, every
            // later wait on any connection returns false at once.
            return n > 0 && (fds[1].revents & POLLIN) == 0;
        }
    }

    // Bytes read, 0 when the peer closed, the read failed or the server stops.
    size_t Read(char* buffer, size_t size)
    {
        if (!WaitReadable())
            return 0;
        if (ssl) {
            // A TLS error or close_notify reads as 0, the same as a peer that closed.
            int n = SSL_read(ssl, buffer, static_cast<int>(size));
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
        ssize_t n = ::recv(fd, buffer, size, 0);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    bool Write(std::string_view data)
    {
        while (!data.empty()) {
            // Plain sends use MSG_NOSIGNAL; TLS writes go through OpenSSL, which is why Start
            // ignores SIGPIPE.
            ssize_t n = ssl ? SSL_write(ssl, data.data(), static_cast<int>(data.size()))
                            : ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                // Only plain sends are retried on EINTR; a partial write continues with the rest.
                if (!ssl && n < 0 && errno == EINTR)
                    continue;
                return false;
            }
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Reads and drops whatever comes until the peer goes or the server stops.
    void DrainUntilGone()
    {
        // Used by Hang: the connection stays open, unanswered, until the client gives up or the
        // server stops.
        char buffer[4096];
        while (Read(buffer, sizeof buffer) > 0) {
        }
    }

    // Arranges for close() to send a reset instead of an orderly end.
    void ResetOnClose()
    {
        // Linger on with a zero timeout makes the later close() discard queued data and send RST.
        linger option{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }

    // Unsent bytes still queued in the kernel for this socket.
    int Unsent() const
    {
        int queued = 0;
        // SIOCOUTQ is Linux-specific; a failed query reads as 0, which ends the wait loop in
        // Answer.
        return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
    }
};

// ---------------------------------------------------------------------------------------------

LoopbackServer::LoopbackServer()
{
    Start();
}

// The TLS context is fully built before Start, so the first accepted connection already finds it;
// any failure throws before a thread exists.
LoopbackServer::LoopbackServer(const TlsIdentity& identity) : m_tls(std::make_unique<TlsContext>())
{
    m_tls->ctx = SSL_CTX_new(TLS_server_method());
    if (m_tls->ctx == nullptr)
        throw std::runtime_error("loopback server: SSL_CTX_new failed");
    // Reads one PEM object from memory and frees the BIO in every case; returns null on any
    // failure.
    auto load = [](const std::string& pem, auto read) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        auto* object = bio ? read(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        return object;
    };
    X509* certificate = load(identity.certificatePem, PEM_read_bio_X509);
    EVP_PKEY* key = load(identity.privateKeyPem, PEM_read_bio_PrivateKey);
    bool ok = certificate && key && SSL_CTX_use_certificate(m_tls->ctx, certificate) == 1 &&
              SSL_CTX_use_PrivateKey(m_tls->ctx, key) == 1;
    // Freed whether or not they were used; SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take
    // their own references.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!ok)
        throw std::runtime_error("loopback server: bad certificate or key");
    Start();
}

LoopbackServer::~LoopbackServer()
{
    // Stop runs before m_wake is closed, because the worker threads still poll it until they are
    // joined.
    Stop();
    if (m_wake >= 0)
        ::close(m_wake);
}

void LoopbackServer::Start()
{
    // A client that resets a TLS connection must not kill the test process while we write.
    std::signal(SIGPIPE, SIG_IGN);
    // Binding with sin_port left at 0 lets the system pick a free loopback port, which getsockname
    // then reads back.
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_wake < 0 || m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 128) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("loopback server: cannot listen: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    // The accept thread starts last, after m_port is set, so Url is correct as soon as the
    // constructor returns.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

std::string LoopbackServer::Url(std::string_view host, std::string_view path) const
{
    return std::string(IsTls() ? "https://" : "http://") + std::string(host) + ":" + std::to_string(m_port) +
           std::string(path);
}

void LoopbackServer::SetRoute(std::string_view host, std::string_view path, LoopbackResponse response)
{
    std::lock_guard lock(m_mutex);
    // Keys are the lower-cased host and the exact path (case kept); setting the same key again
    // replaces the fixed response or handler.
    m_routes[{Lower(host), std::string(path)}] = Route{std::move(response), nullptr};
}

void LoopbackServer::SetHandler(std::string_view host, std::string_view path, LoopbackHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_routes[{Lower(host), std::string(path)}] = Route{{}, std::move(handler)};
}

void LoopbackServer::RemoveRoute(std::string_view host, std::string_view path)
{
    std::lock_guard lock(m_mutex);
    m_routes.erase({Lower(host), std::string(path)});
}

// Answers any path on the host that has no route of its own.
void LoopbackServer::SetHostHandler(std::string_view host, LoopbackHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_hostHandlers[Lower(host)] = std::move(handler);
}

// Consulted only after routes and host handlers for the host.
void LoopbackServer::MapFolder(std::string_view host, std::string folder)
{
    std::lock_guard lock(m_mutex);
    m_folders[Lower(host)] = std::move(folder);
}

std::vector<RecordedRequest> LoopbackServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    // A copy taken under the lock, so a test can read it while workers keep appending.
    return m_log;
}

bool LoopbackServer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // Counts from the last Clear and returns false if n requests have not arrived in time.
    return m_logChanged.wait_for(lock, timeout, [&] { return m_log.size() >= n; });
}

void LoopbackServer::Clear()
{
    // Only the log is emptied; routes stay and connection numbers keep counting.
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

void LoopbackServer::Record(const RecordedRequest& request)
{
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back(request);
    }
    m_logChanged.notify_all();
}

void LoopbackServer::Stop()
{
    // The exchange makes Stop run once, so the destructor's call after an explicit Stop does
    // nothing.
    if (m_stopping.exchange(true))
        return;
    uint64_t one = 1;
    // One write wakes the accept loop and every worker waiting in WaitReadable or Pause.
    if (m_wake >= 0)
        (void)!::write(m_wake, &one, sizeof one);
    // The accept thread is joined before the worker list is taken, so no worker can be added
    // afterwards.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(m_mutex);
        // Shutdown unblocks workers stuck in calls that do not watch the wake descriptor, such as
        // SSL_accept or send; closing is left to Serve.
        for (int fd : m_openSockets)
            ::shutdown(fd, SHUT_RDWR);
        // Workers are swapped out under the lock and joined outside it, because each Serve takes
        // m_mutex as it ends and would wait forever on a held lock.
        workers.swap(m_workers);
    }
    for (auto& worker : workers)
        worker->thread.join();
}

void LoopbackServer::ReapWorkers()
{
    std::vector<std::unique_ptr<Worker>> finished;
    {
        std::lock_guard lock(m_mutex);
        // The partition keeps running workers in front; done is set only after Serve returns, so
        // the joins below return almost at once.
        auto done = std::stable_partition(m_workers.begin(), m_workers.end(),
                                          [](const auto& worker) { return !worker->done.load(); });
        std::move(done, m_workers.end(), std::back_inserter(finished));
        m_workers.erase(done, m_workers.end());
    }
    for (auto& worker : finished)
        worker->thread.join();
}

void LoopbackServer::AcceptLoop()
{
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake, POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // A poll error or the wake signal ends the loop; a failed accept below is simply retried.
        if (n < 0 || (fds[1].revents & POLLIN) != 0)
            return;
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Finished threads are reaped on each new connection, so the list holds little beyond the
        // live ones.
        ReapWorkers();
        // Connections are numbered from 1 in accept order, and each recorded request carries its
        // number.
        int number = ++m_connectionCount;
        std::lock_guard lock(m_mutex);
        // Checked under the lock Stop uses, so a socket accepted as Stop begins is closed rather
        // than served.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        // Replies go out in several writes; without this, delayed acknowledgements stall each one.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Registered before its thread starts, so Stop can shut it down at any point of Serve.
        m_openSockets.push_back(fd);
        auto worker = std::make_unique<Worker>();
        // The raw pointer stays valid after the move because the Worker lives in m_workers until
        // it is joined.
        Worker* raw = worker.get();
        worker->thread = std::thread([this, fd, number, raw] {
            Serve(fd, number);
            raw->done = true;
        });
        m_workers.push_back(std::move(worker));
    }
}

// Handshakes, then answers requests in turn until the client closes, a request cannot be read, an
// answer ends keep-alive or the server stops.
void LoopbackServer::Serve(int fd, int number)
{
    auto connection = std::make_unique<Connection>(fd, m_wake);
    if (connection->Handshake(m_tls ? m_tls->ctx : nullptr)) {
        // Bytes read past one request stay here for the next, so pipelined requests are answered
        // in order.
        std::string pending;
        bool keepAlive = true;
        while (keepAlive && !m_stopping) {
            std::optional<RecordedRequest> request = ReadRequest(*connection, pending);
            if (!request)
                break;
            request->connection = number;
            // Recorded before it is answered, so a test waiting for the request sees it even when
            // the answer hangs or delays.
            Record(*request);
            keepAlive = WantsKeepAlive(*request);
            Answer(*connection, *request, keepAlive);
        }
    }
    std::lock_guard lock(m_mutex);
    // Closed under the lock, so that Stop() never shuts down a number the system reused.
    m_openSockets.erase(std::remove(m_openSockets.begin(), m_openSockets.end(), fd), m_openSockets.end());
    // The SSL is freed before the descriptor is closed.
    connection.reset();
    ::close(fd);
}

std::optional<RecordedRequest> LoopbackServer::ReadRequest(Connection& connection, std::string& pending)
{
    size_t headEnd;
    // The CRLF blank line is searched first, and a bare LF blank line only when there is none.
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos &&
           (headEnd = pending.find("\n\n")) == std::string::npos) {
        char buffer[8192];
        // Once pending passes the head cap no more is read, and the connection ends unanswered.
        size_t n = pending.size() <= kMaxRequestHead ? connection.Read(buffer, sizeof buffer) : 0;
        if (n == 0)
            return std::nullopt;
        pending.append(buffer, n);
    }
    size_t separator = pending.compare(headEnd, 4, "\r\n\r\n") == 0 ? 4 : 2;
    // The slice keeps the head's first '\n' so ParseHead sees the last header line as complete.
    std::optional<RecordedRequest> request = ParseHead(std::string_view(pending).substr(0, headEnd + 1));
    pending.erase(0, headEnd + separator);
    if (!request) {
        // An unparseable head gets a 400 and ends the connection; it is not recorded.
        connection.Write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return std::nullopt;
    }
    request->arrival = Clock::now();
    // strtoul turns a missing or non-numeric Content-Length into 0, so no body is read.
    size_t bodyLength = std::strtoul(request->Header("Content-Length").value_or("0").c_str(), nullptr, 10);
    // A client that waits for leave to send its body gets it at once.
    if (bodyLength > 0 && request->version == "HTTP/1.1" &&
        Lower(request->Header("Expect").value_or("")) == "100-continue" &&
        !connection.Write("HTTP/1.1 100 Continue\r\n\r\n"))
        return std::nullopt;
    // The body is kept up to the cap; the rest is read and dropped.
    size_t left = bodyLength;
    for (;;) {
        size_t take = std::min(left, pending.size());
        // keep is what still fits under kMaxRecordedBody: with 10 bytes of room and take 25, 10
        // are kept, bodyCut is set and the other 15 are dropped.
        size_t keep = std::min(take, kMaxRecordedBody - std::min(kMaxRecordedBody, request->body.size()));
        request->body.append(pending, 0, keep);
        request->bodyCut = request->bodyCut || keep < take;
        // Bytes past the body stay in pending for the next request.
        pending.erase(0, take);
        left -= take;
        if (left == 0)
            break;
        char buffer[65536];
        size_t n = connection.Read(buffer, sizeof buffer);
        if (n == 0)
            return std::nullopt;
        pending.append(buffer, n);
    }
    return request;
}

// True when the full time passed; false as soon as the server stops, either before the wait or
// through the wake descriptor.
bool LoopbackServer::Pause(std::chrono::milliseconds time) const
{
    Clock::time_point deadline = Clock::now() + time;
    pollfd wake{m_wake, POLLIN, 0};
    for (;;) {
        // Rounded up: a pause shorter than a millisecond still waits (truncating ended it at once).
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (m_stopping)
            return false;
        // With 0.3 ms left, left is rounded to 1 and poll waits once more; only at or past the
        // deadline does it return true.
        if (left <= 0)
            return true;
        if (::poll(&wake, 1, static_cast<int>(left)) > 0)
            return false;
    }
}

// Called with m_mutex held; lower_bound on (host, "") reaches the first route key of that host,
// since "" sorts before any path.
bool LoopbackServer::HostKnown(const std::string& host) const
{
    auto it = m_routes.lower_bound({host, ""});
    return (it != m_routes.end() && it->first.first == host) || m_folders.count(host) != 0 ||
           m_hostHandlers.count(host) != 0;
}

// Unknown hosts fall back to kDefaultHost; the exact target (query included) is tried, then the
// path alone, then the host handler, then the folder; with handlersOnly fixed responses and
// folders are skipped.
std::optional<LoopbackResponse> LoopbackServer::Lookup(const RecordedRequest& request, bool handlersOnly) const
{
    std::string host = HostName(request.host);
    std::string path = request.target.substr(0, request.target.find('?'));
    LoopbackHandler handler;
    std::string folder;
    {
        std::lock_guard lock(m_mutex);
        if (!HostKnown(host))
            host = kDefaultHost;
        auto it = m_routes.find({host, request.target});
        if (it == m_routes.end())
            it = m_routes.find({host, path});
        if (it != m_routes.end()) {
            if (!it->second.handler) {
                if (handlersOnly)
                    return std::nullopt;
                return it->second.response;
            }
            // Handlers are copied out and called after the lock is released, so a handler may call
            // SetRoute or Requests itself.
            handler = it->second.handler;
        } else if (auto h = m_hostHandlers.find(host); h != m_hostHandlers.end()) {
            handler = h->second;
        } else if (auto f = m_folders.find(host); f != m_folders.end() && !handlersOnly) {
            folder = f->second;
        }
    }
    if (handler)
        return handler(request);
    if (!folder.empty())
        return ServeFile(folder, request.target);
    return std::nullopt;
}

void LoopbackServer::Answer(Connection& connection, const RecordedRequest& request, bool& keepAlive)
{
    const bool head = request.method == "HEAD";
    LoopbackResponse response;
    // Methods other than GET and HEAD reach handlers only; anything else gets 405 with an Allow
    // header.
    if (!head && request.method != "GET") {
        if (std::optional<LoopbackResponse> handled = Lookup(request, true)) {
            response = std::move(*handled);
        } else {
            response = LoopbackResponse::Html("<html><body>Method not allowed</body></html>", 405);
            response.reason = "Method Not Allowed";
            response.headers.emplace_back("Allow", "GET, HEAD");
        }
    } else {
        // HEAD is looked up like GET; below, its head is sent and its body is not.
        response = Lookup(request, false).value_or(NotFound());
    }

    // A delay cut short by Stop writes nothing and ends the connection.
    if (response.delay.count() > 0 && !Pause(response.delay)) {
        keepAlive = false;
        return;
    }
    switch (response.action) {
    case LoopbackResponse::Action::Hang:
        connection.DrainUntilGone();
        keepAlive = false;
        return;
    case LoopbackResponse::Action::Close:
        keepAlive = false;
        return;
    case LoopbackResponse::Action::Reset:
        // Nothing is written; the RST goes out when Serve closes the socket.
        connection.ResetOnClose();
        keepAlive = false;
        return;
    case LoopbackResponse::Action::Raw:
        // raw is written as given, then rawRepeat again and again, pausing rawRepeatEvery first
        // when it is non-zero, until a write fails, a pause is cut short or the server stops.
        if (connection.Write(response.raw))
            while (!m_stopping && !response.rawRepeat.empty() &&
                   (response.rawRepeatEvery.count() == 0 || Pause(response.rawRepeatEvery)) &&
                   connection.Write(response.rawRepeat)) {
            }
        keepAlive = false;
        return;
    case LoopbackResponse::Action::Reply:
        break;
    }

    // The status line uses response.reason as set; the test's headers go out in order before the
    // framing header added here.
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        text += name + ": " + value + "\r\n";
    switch (response.framing) {
    case LoopbackResponse::Framing::Length:
        // The length is that of the full body, even when resetAfterBodyBytes sends less, and also
        // for HEAD.
        text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        break;
    case LoopbackResponse::Framing::Chunked:
        text += "Transfer-Encoding: chunked\r\n";
        break;
    case LoopbackResponse::Framing::Close:
        text += "Connection: close\r\n";
        keepAlive = false;
        break;
    // No framing header is added; the test's own headers decide how the client finds the end.
    case LoopbackResponse::Framing::AsGiven:
        break;
    }
    text += "\r\n";
    if (!connection.Write(text)) {
        keepAlive = false;
        return;
    }
    if (head)
        return;

    std::string_view body = response.body;
    // The body is cut to that many bytes; substr keeps the whole body if the number is larger.
    if (response.resetAfterBodyBytes)
        body = body.substr(0, *response.resetAfterBodyBytes);
    const bool chunked = response.framing == LoopbackResponse::Framing::Chunked;
    // With trickling, a 10-byte body and trickleBytes 4 go out as 4, 4 and 2 bytes with a
    // trickleEvery pause before the second and third.
    const size_t piece = response.trickleBytes > 0 ? response.trickleBytes : kChunkSize;
    for (size_t offset = 0; offset < body.size(); offset += piece) {
        if (offset > 0 && response.trickleBytes > 0 && !Pause(response.trickleEvery)) {
            keepAlive = false;
            return;
        }
        std::string_view part = body.substr(offset, piece);
        // In chunked framing each piece becomes its own chunk.
        bool written =
            chunked ? connection.Write(ChunkHeader(part.size())) && connection.Write(part) && connection.Write("\r\n")
                    : connection.Write(part);
        if (!written) {
            keepAlive = false;
            return;
        }
    }
    // Waits up to about 2000 one-millisecond pauses while the kernel still holds unsent bytes,
    // ending early when the queue empties or the server stops.
    if (response.resetAfterBodyBytes) {
        // Let the client receive what was sent before the reset throws it away.
        for (int i = 0; i < 2000 && connection.Unsent() > 0 && Pause(std::chrono::milliseconds(1)); ++i) {
        }
        connection.ResetOnClose();
        keepAlive = false;
        return;
    }
    // The zero-size last chunk ends the chunked body, with no trailers.
    if (chunked && !connection.Write("0\r\n\r\n"))
        keepAlive = false;
}

// Binds port 0 on loopback to learn a free port, closes the socket and returns the port, or 0 on
// failure; nothing keeps the port reserved afterwards.
int UnusedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}
