// A scripted HTTP/1.x server on 127.0.0.1 for the network tests, plain or behind TLS.
//
// Requests are routed by host name and path to scripted answers, to a fixture folder, or to a
// 404 page. Answers can misbehave on purpose (delays, trickling, hanging, resets, raw bytes), and
// every request head is logged as it arrives so that tests wait on the log instead of sleeping.
// One thread per connection; Stop() (also the destructor) ends them all promptly.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "TestCertificates.h"

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request head as the server read it.
struct RecordedRequest {
    std::chrono::steady_clock::time_point arrival;
    int connection = 0; // numbered from 1 in accept order
    std::string method;
    std::string target; // exactly as sent
    std::string version;
    std::string host;   // the Host header as sent ("" when absent)
    HeaderList headers; // every header line in order, value without surrounding blanks
    std::string body;   // the request body (Content-Length framed), at most kMaxRecordedBody bytes
    bool bodyCut = false; // the body was longer; the rest was read and dropped

    // "GET /p HTTP/1.1"
    std::string RequestLine() const { return method + " " + target + " " + version; }
    // The first header of that name, compared without case.
    std::optional<std::string> Header(std::string_view name) const;
    size_t CountHeader(std::string_view name) const;
};

// A scripted answer. The defaults give "200 OK" with the body framed by Content-Length.
struct LoopbackResponse {
    enum class Framing {
        Length,  // a correct Content-Length is added after the given headers
        Chunked, // "Transfer-Encoding: chunked" is added and the body sent in chunks
        Close,   // no length: the connection closes after the body
        AsGiven, // nothing added: the given headers frame the body (or fail to)
    };
    enum class Action {
        Reply, // the answer as scripted
        Hang,  // read the request, answer nothing until the client goes or Stop()
        Close, // close without a reply
        Reset, // reset (SO_LINGER 0) without a reply
        Raw,   // send `raw` as it is, then `rawRepeat` until the client goes or Stop()
    };

    int status = 200;
    std::string reason = "OK"; // any text, also empty
    HeaderList headers;        // in order, duplicates and letter case as given
    std::string body;
    Framing framing = Framing::Length;
    Action action = Action::Reply;
    std::string raw;
    std::string rawRepeat;                     // sent again and again after `raw` when not empty ...
    std::chrono::milliseconds rawRepeatEvery{0}; // ... with this pause before each copy
    std::chrono::milliseconds delay{0};        // before the first byte of the answer
    size_t trickleBytes = 0;                   // send the body n bytes at a time ...
    std::chrono::milliseconds trickleEvery{0}; // ... with this pause in between
    std::optional<size_t> resetAfterBodyBytes; // reset once this many body bytes were sent

    // A redirect with a Location header and a small HTML body.
    static LoopbackResponse Redirect(int status, std::string location);
    static LoopbackResponse Html(std::string body, int status = 200);
};

// Computes an answer from the recorded request (for echoing headers back).
using LoopbackHandler = std::function<LoopbackResponse(const RecordedRequest&)>;

// Request bodies are kept up to this size.
inline constexpr size_t kMaxRecordedBody = 64 * 1024 * 1024;

class LoopbackServer {
public:
    // Routes with this host name serve every host that has no routes and no folder of its own.
    static constexpr const char* kDefaultHost = "";

    // Plain HTTP; with an identity, HTTPS with that certificate.
    LoopbackServer();
    explicit LoopbackServer(const TlsIdentity& identity);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    bool IsTls() const { return m_tls != nullptr; }
    // "http://host:port/path" (https in TLS mode); the path starts with "/".
    std::string Url(std::string_view host, std::string_view path) const;

    // Routes may be set, replaced and removed while the server runs. The path is matched
    // against the request target with its query first, then without it.
    void SetRoute(std::string_view host, std::string_view path, LoopbackResponse response);
    // A handler route answers every method; the other routes and folders answer GET and HEAD
    // (other methods get a 405).
    void SetHandler(std::string_view host, std::string_view path, LoopbackHandler handler);
    // Answers every request for the host that no route matches (a store of its own).
    void SetHostHandler(std::string_view host, LoopbackHandler handler);
    void RemoveRoute(std::string_view host, std::string_view path);
    // Serves files below the folder for the host; Content-Type follows the extension.
    void MapFolder(std::string_view host, std::string folder);

    std::vector<RecordedRequest> Requests() const;
    // True once at least n requests are logged, false when the time-out passes first.
    bool WaitForRequests(size_t n, std::chrono::milliseconds timeout) const;
    void Clear();
    // Connections accepted so far.
    int ConnectionCount() const { return m_connectionCount.load(); }

    // Closes the listener and every connection, wakes waiting answers and joins all threads.
    void Stop();

private:
    struct Connection;
    struct TlsContext;
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    using RouteKey = std::pair<std::string, std::string>;
    struct Route {
        LoopbackResponse response;
        LoopbackHandler handler;
    };

    void Start();
    void AcceptLoop();
    void Serve(int fd, int number);
    // The next request head (and any body), or nullopt when the connection ends first.
    std::optional<RecordedRequest> ReadRequest(Connection& connection, std::string& pending);
    // handlersOnly: only handler routes and host handlers answer (methods other than GET and HEAD).
    std::optional<LoopbackResponse> Lookup(const RecordedRequest& request, bool handlersOnly) const;
    bool HostKnown(const std::string& host) const;
    void Answer(Connection& connection, const RecordedRequest& request, bool& keepAlive);
    // Waits for the time or until Stop(); false when stopped.
    bool Pause(std::chrono::milliseconds time) const;
    void Record(const RecordedRequest& request);
    void ReapWorkers();

    std::unique_ptr<TlsContext> m_tls;
    int m_listener = -1;
    int m_wake = -1; // an eventfd that becomes readable at Stop()
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connectionCount{0};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex; // routes, folders, log, workers and open sockets
    mutable std::condition_variable m_logChanged;
    std::map<RouteKey, Route> m_routes;
    std::map<std::string, std::string> m_folders;
    std::map<std::string, LoopbackHandler> m_hostHandlers;
    std::vector<RecordedRequest> m_log;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<int> m_openSockets;
};

// A port on 127.0.0.1 that was bound and closed again: connecting to it is refused.
int UnusedPort();
