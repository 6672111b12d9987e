// The HTTP client layer: the process's shared libcurl state and one transfer per request.
//
// libcurl reports a transfer that our callbacks end as a write error or an aborted callback,
// whatever the cause; so each transfer records why it ended and the outcome follows that reason.
#include "platform/HttpSession.h"

#include <curl/curl.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "platform/CurlShared.h"
#include "platform/Url.h"

namespace {

using Clock = std::chrono::steady_clock;

// Larger header blocks end the transfer before libcurl's own, less telling, limits apply.
constexpr size_t kMaxHeaderBlock = 256 * 1024;
// Loopback never goes through a proxy.
constexpr const char* kLoopbackNames = "localhost,127.0.0.1,::1";

struct SessionState {
    std::shared_mutex lifetime; // shared by running requests, exclusive for Init and Shutdown
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::string userAgent;
    std::string caBundlePath;
    std::string noProxy;
    bool asyncDns = false;
};

SessionState& Session()
{
    static SessionState state;
    return state;
}

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user)
{
    static_cast<SessionState*>(user)->locks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user)
{
    static_cast<SessionState*>(user)->locks[data].unlock();
}

void ShutdownLocked(SessionState& state)
{
    if (state.share == nullptr)
        return;
    curl_share_cleanup(state.share);
    state.share = nullptr;
    curl_global_cleanup();
}

// The environment's no-proxy list with the loopback names added: the option replaces it.
std::string NoProxyList()
{
    const char* env = std::getenv("no_proxy");
    if (env == nullptr || *env == '\0')
        env = std::getenv("NO_PROXY");
    std::string list = env ? env : "";
    if (list == "*")
        return list;
    return list.empty() ? kLoopbackNames : list + "," + kLoopbackNames;
}

std::string WithoutControls(std::string_view text)
{
    return WithoutControlBytes(text);
}

// One header line for libcurl, or "" when the name is no token. "Name;" sends an empty value.
std::string HeaderLine(std::string_view name, std::string_view value)
{
    std::string cleanName = WithoutControls(name);
    if (cleanName.empty() || cleanName.find_first_of(": ") != std::string::npos)
        return {};
    std::string cleanValue(TrimHttpBlanks(WithoutControls(value)));
    return cleanValue.empty() ? cleanName + ";" : cleanName + ": " + cleanValue;
}

// The wire form of a model-form address, only for http and https.
std::optional<std::string> WireAddress(std::string_view url)
{
    std::optional<UrlParts> parts = CrackUrl(url, false);
    if (!parts || (parts->scheme != UrlScheme::Http && parts->scheme != UrlScheme::Https))
        return std::nullopt;
    return EncodeForWire(url);
}

bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

FetchOutcome Failed(FetchReason reason, int code = CURLE_OK)
{
    FetchOutcome outcome;
    outcome.reason = reason;
    outcome.curlCode = code;
    return outcome;
}

// One request on one easy handle, reused for its redirect hops. Only the thread that runs it
// touches the handle; other threads reach it through the abort flag and stop predicate.
class Transfer {
public:
    Transfer(const CurlSessionLease& session, const HttpRequest& request, const HttpCallbacks* callbacks)
        : m_request(request), m_callbacks(callbacks), m_multi(curl_multi_init()), m_easy(curl_easy_init())
    {
        if (!m_multi || !m_easy)
            return;
        CURL* easy = m_easy.get();
        bool ok = session.ApplyCommonOptions(easy, request.connectTimeout);
        auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_FAILONERROR, 0L);
        set(CURLOPT_COOKIEFILE, ""); // the shared cookie engine, never a file
        set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        set(CURLOPT_WRITEDATA, this);
        ok = ok && SetCurlLoopCallbacks(easy, this);

        curl_slist* headers = nullptr;
        if (IsHead()) {
            // HTTP/1.0 with only the accepted type; a total limit, since no worker limits a HEAD.
            set(CURLOPT_NOBODY, 1L);
            set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
            set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.idleTimeout.count()));
            headers = curl_slist_append(headers, "Accept: */*");
            ok = ok && headers != nullptr;
        } else {
            // Without a fixed version, TLS would bring HTTP/2: lower-case names, no reason phrase.
            set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
            for (const auto& [name, value] : request.headers) {
                std::string line = HeaderLine(name, value);
                if (line.empty())
                    continue;
                curl_slist* grown = curl_slist_append(headers, line.c_str());
                ok = ok && grown != nullptr;
                headers = grown ? grown : headers;
            }
        }
        m_headers.reset(headers);
        if (headers)
            set(CURLOPT_HTTPHEADER, headers);
        m_ready = ok;
    }

    bool Ready() const { return m_ready; }
    const ResponseHead& Head() const { return m_head; }
    // The response just read was a redirect to follow.
    bool IsHop() const { return m_hop; }

    // The transfer loop's and libcurl's question between rounds.
    bool KeepGoing() { return Progress(); }
    void NoteConnected()
    {
        m_connected = true;
        m_lastActivity = Clock::now();
    }

    // One request to the wire address; the answer's state replaces the previous hop's.
    CURLcode Perform(const std::string& wireUrl)
    {
        m_head = ResponseHead();
        m_blockBytes = 0;
        m_inBlock = false;
        m_hop = false;
        m_final = false;
        m_connected = false;
        m_lastActivity = Clock::now();
        CURLcode code = curl_easy_setopt(m_easy.get(), CURLOPT_URL, wireUrl.c_str());
        if (code != CURLE_OK)
            return code;
        if (curl_multi_add_handle(m_multi.get(), m_easy.get()) != CURLM_OK)
            return CURLE_FAILED_INIT;
        code = Drive();
        // The connection stays in the multi handle's cache for the next hop.
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
        return code;
    }

    // The outcome of the last Perform. A callback's exception is thrown again from here; the
    // caller's stack then cleans the transfer up.
    FetchOutcome Outcome(CURLcode code) const
    {
        if (m_exception)
            std::rethrow_exception(m_exception);
        FetchOutcome outcome;
        outcome.curlCode = code;
        outcome.phase = m_final ? FetchPhase::Body : FetchPhase::BeforeHeaders;
        outcome.status = m_head.status;
        outcome.bodyBytes = m_bodyBytes;
        if (m_endReason)
            outcome.reason = *m_endReason;
        else if (code != CURLE_OK)
            outcome.reason = FetchReason::TransportError;
        else
            outcome.reason = (m_final || m_hop) ? FetchReason::Complete : FetchReason::BadReply;
        return outcome;
    }

    // Ends the request after a hop that cannot be followed.
    FetchOutcome EndAfterHop(FetchReason reason) const
    {
        FetchOutcome outcome = Failed(reason);
        outcome.status = m_head.status;
        return outcome;
    }

private:
    bool IsHead() const { return m_callbacks == nullptr; }

    // Notes the first reason to end; the callback then returns the value that ends the transfer.
    void End(FetchReason reason)
    {
        if (!m_endReason)
            m_endReason = reason;
    }

    template <typename F> auto Guarded(F call, decltype(call()) onException)
    {
        try {
            return call();
        } catch (...) {
            m_exception = std::current_exception();
            End(FetchReason::TransportError);
            return onException;
        }
    }

    bool Interrupted()
    {
        if (m_endReason)
            return true;
        if ((m_request.abort && m_request.abort->load()) ||
            (m_request.deadline != Clock::time_point{} && Clock::now() > m_request.deadline))
            End(FetchReason::Aborted);
        else if (m_request.stopRequested && Guarded([&] { return m_request.stopRequested(); }, true))
            End(FetchReason::Stopped);
        return m_endReason.has_value();
    }

    size_t HandleHeaderLine(std::string_view line)
    {
        m_lastActivity = Clock::now();
        if (Interrupted())
            return 0;
        if (m_final || m_hop)
            return line.size(); // trailers of a chunked body
        if (!m_inBlock) {
            // Every block starts afresh with its status line, so interim answers never mix in.
            m_head.StartBlock(line);
            m_inBlock = true;
            m_blockBytes = line.size();
            return line.size();
        }
        m_blockBytes += line.size();
        if (m_blockBytes > kMaxHeaderBlock) {
            End(FetchReason::HeadersTooLarge);
            return 0;
        }
        if (line != "\r\n" && line != "\n") {
            m_head.AddLine(line);
            return line.size();
        }
        return EndOfBlock() ? line.size() : 0;
    }

    bool EndOfBlock()
    {
        const int status = m_head.status;
        m_inBlock = false;
        if (status >= 100 && status < 200)
            return true; // an interim answer: the final one follows
        if (status < 100 || status > 599) {
            End(FetchReason::BadReply);
            return false;
        }
        if (!IsHead() && IsRedirectStatus(status) && !m_head.Value("Location").value_or("").empty()) {
            m_hop = true;
            return true;
        }
        m_final = true;
        if (IsHead() || !m_callbacks->onHeaders)
            return true;
        HeadersVerdict verdict = Guarded([&] { return m_callbacks->onHeaders(m_head); }, HeadersVerdict::SkipBody);
        if (verdict == HeadersVerdict::SkipBody) {
            End(FetchReason::Skipped);
            return false;
        }
        return true;
    }

    size_t HandleBody(const char* data, size_t size)
    {
        m_lastActivity = Clock::now();
        if (Interrupted())
            return 0;
        if (!m_final || IsHead())
            return size; // a hop's body is read and dropped
        if (m_callbacks->onBody &&
            Guarded([&] { return m_callbacks->onBody(data, size); }, SinkResult::Failed) == SinkResult::Failed) {
            End(FetchReason::SinkFailed);
            return 0;
        }
        m_bodyBytes += size;
        return size;
    }

    // Runs the transfer to its end. Between rounds the loop checks the abort flag, the stop
    // predicate and the idle time; a silent server would otherwise leave them unchecked for
    // up to a second.
    CURLcode Drive()
    {
        return DriveCurlTransfer(m_multi.get(), [this] { return Progress(); });
    }

    bool Progress()
    {
        if (Interrupted())
            return false;
        if (m_connected && m_request.idleTimeout.count() > 0 && Clock::now() - m_lastActivity > m_request.idleTimeout) {
            End(FetchReason::IdleTimeout);
            return false;
        }
        return true;
    }

    static size_t OnHeader(char* buffer, size_t size, size_t count, void* user)
    {
        return static_cast<Transfer*>(user)->HandleHeaderLine(std::string_view(buffer, size * count));
    }
    static size_t OnBody(char* data, size_t size, size_t count, void* user)
    {
        return static_cast<Transfer*>(user)->HandleBody(data, size * count);
    }

    const HttpRequest& m_request;
    const HttpCallbacks* m_callbacks;             // none for a HEAD
    std::unique_ptr<CURLM, MultiCleanup> m_multi; // outlives the easy handle
    std::unique_ptr<CURL, EasyCleanup> m_easy;
    std::unique_ptr<curl_slist, ListCleanup> m_headers;
    bool m_ready = false;

    ResponseHead m_head;
    size_t m_blockBytes = 0;
    bool m_inBlock = false; // between a status line and the empty line that ends its block
    bool m_hop = false;
    bool m_final = false; // the final header block is complete
    bool m_connected = false;
    Clock::time_point m_lastActivity;
    uint64_t m_bodyBytes = 0;
    std::optional<FetchReason> m_endReason;
    std::exception_ptr m_exception;
};

} // namespace

bool HttpSession::Init(const HttpSessionOptions& options)
{
    SessionState& state = Session();
    std::unique_lock lock(state.lifetime);
    ShutdownLocked(state);
    // Writing to a connection the peer reset must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return false;
    CURLSH* share = curl_share_init();
    bool ok = share != nullptr;
    auto set = [&](CURLSHoption option, auto value) {
        ok = ok && curl_share_setopt(share, option, value) == CURLSHE_OK;
    };
    set(CURLSHOPT_LOCKFUNC, &LockShare);
    set(CURLSHOPT_UNLOCKFUNC, &UnlockShare);
    set(CURLSHOPT_USERDATA, &state);
    set(CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    set(CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    set(CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    if (!ok) {
        if (share)
            curl_share_cleanup(share);
        curl_global_cleanup();
        return false;
    }
    state.share = share;
    state.userAgent = options.userAgent;
    state.caBundlePath = options.caBundlePath;
    state.noProxy = NoProxyList();
    state.asyncDns = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_ASYNCHDNS) != 0;
    return true;
}

void HttpSession::Shutdown()
{
    SessionState& state = Session();
    std::unique_lock lock(state.lifetime);
    ShutdownLocked(state);
}

bool HttpSession::IsReady()
{
    SessionState& state = Session();
    std::shared_lock lock(state.lifetime);
    return state.share != nullptr;
}

bool HttpSession::ResolvesAsynchronously()
{
    SessionState& state = Session();
    std::shared_lock lock(state.lifetime);
    return state.asyncDns;
}

FetchOutcome HttpSession::Get(std::string_view url, const HttpRequest& request, const HttpCallbacks& callbacks)
{
    CurlSessionLease state;
    if (!state.Ready())
        return Failed(FetchReason::TransportError, CURLE_FAILED_INIT);
    std::string current(url);
    std::optional<std::string> wire = WireAddress(current);
    if (!wire)
        return Failed(FetchReason::BadAddress);
    Transfer transfer(state, request, &callbacks);
    if (!transfer.Ready())
        return Failed(FetchReason::TransportError, CURLE_FAILED_INIT);
    for (int hops = 0;; ++hops) {
        CURLcode code = transfer.Perform(*wire);
        FetchOutcome outcome = transfer.Outcome(code);
        if (outcome.reason != FetchReason::Complete || !transfer.IsHop())
            return outcome;
        // Hop addresses come from our own resolution, so they have the model form.
        std::optional<std::string> next =
            CombineUrl(current, transfer.Head().Value("Location").value_or(""), UrlMode::Decode);
        std::optional<std::string> nextWire = next ? WireAddress(*next) : std::nullopt;
        if (!nextWire)
            return transfer.EndAfterHop(FetchReason::BadRedirect);
        if (hops >= request.redirectLimit)
            return transfer.EndAfterHop(FetchReason::TooManyRedirects);
        if (callbacks.onRedirect)
            callbacks.onRedirect(*next, transfer.Head().status);
        current = std::move(*next);
        wire = std::move(nextWire);
    }
}

HeadResult HttpSession::Head(std::string_view url, const HttpRequest& request)
{
    CurlSessionLease state;
    if (!state.Ready())
        return {Failed(FetchReason::TransportError, CURLE_FAILED_INIT), {}};
    std::optional<std::string> wire = WireAddress(url);
    if (!wire)
        return {Failed(FetchReason::BadAddress), {}};
    Transfer transfer(state, request, nullptr);
    if (!transfer.Ready())
        return {Failed(FetchReason::TransportError, CURLE_FAILED_INIT), {}};
    FetchOutcome outcome = transfer.Outcome(transfer.Perform(*wire));
    return {outcome, transfer.Head()};
}

// ---------------------------------------------------------------------------------------------

CurlSessionLease::CurlSessionLease() : m_lock(Session().lifetime)
{
    const SessionState& state = Session();
    m_share = state.share;
    m_userAgent = state.userAgent;
    m_caBundlePath = state.caBundlePath;
    m_noProxy = state.noProxy;
}

bool CurlSessionLease::ApplyCommonOptions(CURL* easy, std::chrono::milliseconds connectTimeout) const
{
    bool ok = m_share != nullptr;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_SHARE, m_share);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USERAGENT, WithoutControls(m_userAgent).c_str());
    set(CURLOPT_NOPROXY, m_noProxy.c_str());
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L); // a proxy's CONNECT answer is no response block
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caBundlePath.empty())
        set(CURLOPT_CAINFO, m_caBundlePath.c_str());
    return ok;
}

CURLcode DriveCurlTransfer(CURLM* multi, const std::function<bool()>& keepGoing)
{
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;
        if (running == 0)
            break;
        if (!keepGoing())
            return CURLE_ABORTED_BY_CALLBACK;
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(kCurlCheckInterval.count()), nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    return CURLE_GOT_NOTHING;
}

std::string WithoutControlBytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}
