// The HTTP client layer over libcurl, in place of the platform's Internet session, requests,
// header queries, reads and status callback.
//
// One session per process holds what requests share: the cookies (in memory only), the DNS
// cache and TLS sessions. Each request runs on the calling thread with its own transfer, follows
// redirects hop by hop itself, streams the body to the caller and never holds it in memory.
// Another thread cuts a request short only through the caller's abort flag or stop predicate.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/HttpOutcome.h"
#include "platform/HttpResponse.h"

struct HttpSessionOptions {
    std::string userAgent;
    // Trusts only this CA file instead of the system's; tests use it for their own CA.
    // Certificate checks are always on.
    std::string caBundlePath;
};

struct HttpRequest {
    // Extra header lines; control characters are removed before sending, so no value can
    // add a line of its own. An "Accept" here replaces the default "Accept: */*".
    HttpHeaderList headers;
    // 0 stands for no limit of our own (libcurl's default for connecting).
    std::chrono::milliseconds connectTimeout{30'000}; // name resolution, connect, TLS handshake
    std::chrono::milliseconds idleTimeout{30'000};    // longest wait for the next byte
    const std::atomic<bool>* abort = nullptr;         // set by another thread to end the request
    // When the whole request (redirects included) ends as if aborted; the epoch: no such limit.
    std::chrono::steady_clock::time_point deadline{};
    std::function<bool()> stopRequested;              // asked while the request waits or reads
    int redirectLimit = 20;
};

enum class HeadersVerdict { Continue, SkipBody };
enum class SinkResult { Ok, Failed };

struct HttpCallbacks {
    // Each redirect followed: the new address in model form and the hop's status.
    std::function<void(const std::string& newAddress, int status)> onRedirect;
    // Once, for the final response's head.
    std::function<HeadersVerdict(const ResponseHead& head)> onHeaders;
    // The final response's body, in order.
    std::function<SinkResult(const char* data, size_t size)> onBody;
};

struct HeadResult {
    FetchOutcome outcome;
    ResponseHead head;
};

class HttpSession {
public:
    // From main, before any worker starts and never from a static initialiser; false when the
    // library or the shared state cannot be set up (every request then fails with 503). Ignores
    // SIGPIPE for the whole process. Init after Shutdown starts a fresh session.
    static bool Init(const HttpSessionOptions& options);
    // After the last request; waits for requests still running.
    static void Shutdown();
    static bool IsReady();
    // False when the library resolves names on the calling thread, so that an abort cannot
    // cut a slow name look-up short. Known after Init.
    static bool ResolvesAsynchronously();

    // GET of a model-form http or https address. An exception thrown by a callback ends the
    // transfer and is thrown again once the transfer is cleaned up.
    static FetchOutcome Get(std::string_view url, const HttpRequest& request, const HttpCallbacks& callbacks);

    // HEAD over HTTP/1.0 with only "Accept: */*", no redirect followed; the request's extra
    // headers are not sent. The idle time-out also limits the whole request.
    static HeadResult Head(std::string_view url, const HttpRequest& request);
};
