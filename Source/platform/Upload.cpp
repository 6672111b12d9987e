// The upload session: one easy handle for every file of a publish.
#include "platform/Upload.h"

#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/AsciiCase.h"
#include "platform/CurlShared.h"

namespace {

using Clock = std::chrono::steady_clock;

// Longest reason phrase kept from a server.
constexpr size_t kMaxReason = 200;

bool IsIpv4Loopback(std::string_view host)
{
    // Four decimal parts, the first 127.
    int parts = 0;
    size_t pos = 0;
    while (pos <= host.size()) {
        size_t end = host.find('.', pos);
        if (end == std::string_view::npos)
            end = host.size();
        std::string_view part = host.substr(pos, end - pos);
        // Empty parts as in "127..1", more than three digits or any non-digit reject the host
        // before stoi is reached.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        int value = std::stoi(std::string(part));
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        pos = end + 1;
        if (end == host.size())
            break;
    }
    return parts == 4;
}

} // namespace

std::vector<std::string> OfferedUploadSchemes()
{
    // "file" is always offered; each other scheme only when the linked libcurl lists it, compared
    // without regard to case.
    std::vector<std::string> offered = {"file"};
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    for (const char* wanted : {"http", "https", "ftp", "ftps", "sftp"}) {
        // When no version info is returned, only "file" is offered.
        for (const char* const* p = info ? info->protocols : nullptr; p && *p; ++p) {
            if (EqualsNoCase(*p, wanted)) {
                offered.emplace_back(wanted);
                break;
            }
        }
    }
    return offered;
}

bool IsLoopbackHost(std::string_view host)
{
    // Brackets around an IPv6 literal are stripped, so "[::1]" matches.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // For IPv6 only the exact text "::1" counts as loopback.
    return EqualsNoCase(host, "localhost") || host == "::1" || IsIpv4Loopback(host);
}

UploadPlan PlanUpload(const UploadTarget& target, const std::function<bool(const std::string&)>& fileExists)
{
    UploadPlan plan;
    const bool loopback = IsLoopbackHost(target.host);
    // A password may go unencrypted only to a loopback host or when the target allows it.
    const bool plainAllowed = loopback || target.allowPlainPassword;
    if (target.scheme == "http") {
        if (target.hasPassword && !plainAllowed)
            plan.refusal = "the password would travel unencrypted over http to " + target.host +
                           "; use https, or allow sending the password without encryption for this site";
    } else if (target.scheme == "ftp") {
        // ftp still goes ahead, but with TLS required when a password would otherwise travel
        // unencrypted.
        plan.requireTls = target.hasPassword && !plainAllowed;
    } else if (target.scheme == "sftp") {
        const std::string ssh = target.home + "/.ssh/";
        plan.knownHostsPath = ssh + "known_hosts";
        // A missing home folder or known_hosts file gives a refusal; the key search below still
        // runs.
        if (target.home.empty() || !fileExists(plan.knownHostsPath))
            plan.refusal = "the host key of " + target.host + " cannot be checked: there is no " + plan.knownHostsPath +
                           "; connect once with ssh to " + target.host + " and accept its key";
        // Keys are tried in this order and the first existing one wins; its ".pub" is used only
        // when that file exists too.
        for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
            if (!target.home.empty() && fileExists(ssh + name)) {
                plan.privateKeyPath = ssh + name;
                if (fileExists(plan.privateKeyPath + ".pub"))
                    plan.publicKeyPath = plan.privateKeyPath + ".pub";
                break;
            }
        }
    } else if (target.scheme != "https" && target.scheme != "ftps") {
        // https and ftps need nothing planned; any other scheme is refused.
        plan.refusal = "this system cannot upload to " + target.scheme + " addresses";
    }
    return plan;
}

// ---------------------------------------------------------------------------------------------

struct UploadSession::Impl {
    UploadOptions options;
    CurlSessionLease lease;
    // One multi handle and one easy handle serve every request, so a connection can be reused from
    // one file to the next.
    std::unique_ptr<CURLM, MultiCleanup> multi{curl_multi_init()};
    std::unique_ptr<CURL, EasyCleanup> easy{curl_easy_init()};
    std::unique_ptr<curl_slist, ListCleanup> headers;
    bool ready = false;
    // libcurl writes its error text here; Perform clears it before each request.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The current request.
    int fd = -1;
    // The declared size of the current file; 0 for MKCOL.
    uint64_t size = 0;
    // Bytes handed to libcurl so far; a seek sets it to the new offset.
    uint64_t sent = 0;
    // Set when the file ended early or could not be read; the outcome then fails even if libcurl
    // reports success.
    bool shortFile = false;
    bool stopped = false;
    bool idle = false;
    // Set by NoteConnected; the idle limit only applies after it.
    bool connected = false;
    bool hostKeyRefused = false;
    // The curl_khmatch value of a refused host key, which chooses the wording of the failure.
    int hostKeyMatch = 0;
    // Every callback renews it; KeepGoing measures idle time from it.
    Clock::time_point lastActivity;
    UploadOutcome outcome;

    explicit Impl(UploadOptions given) : options(std::move(given))
    {
        // Without a multi handle, an easy handle or a ready lease, ready stays false and Perform
        // reports CURLE_FAILED_INIT.
        if (!multi || !easy || !lease.Ready())
            return;
        CURL* e = easy.get();
        bool ok = lease.ApplyCommonOptions(e, options.connectTimeout);
        // After the first failing option no further option is set, and ok stays false.
        auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK; };
        set(CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps,sftp");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_FAILONERROR, 0L);
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_ERRORBUFFER, errorBuffer);
        set(CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_READFUNCTION, &Impl::OnRead);
        set(CURLOPT_READDATA, this);
        set(CURLOPT_SEEKFUNCTION, &Impl::OnSeek);
        set(CURLOPT_SEEKDATA, this);
        ok = ok && SetCurlLoopCallbacks(e, this);
        set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        if (!options.user.empty()) {
            set(CURLOPT_USERNAME, options.user.c_str());
            set(CURLOPT_PASSWORD, options.password.c_str());
        }
        set(CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        set(CURLOPT_USE_SSL, static_cast<long>(options.plan.requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
        // The server response timeout takes whole seconds, so the idle limit is rounded up: 1500
        // ms gives 2.
        if (options.idleTimeout.count() > 0)
            set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((options.idleTimeout.count() + 999) / 1000));
        if (!options.plan.knownHostsPath.empty()) {
            set(CURLOPT_SSH_KNOWNHOSTS, options.plan.knownHostsPath.c_str());
            set(CURLOPT_SSH_KEYFUNCTION, &Impl::OnHostKey);
            set(CURLOPT_SSH_KEYDATA, this);
        }
        set(CURLOPT_SSH_AUTH_TYPES,
            static_cast<long>(CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_AGENT | CURLSSH_AUTH_PASSWORD));
        if (!options.plan.privateKeyPath.empty())
            set(CURLOPT_SSH_PRIVATE_KEYFILE, options.plan.privateKeyPath.c_str());
        if (!options.plan.publicKeyPath.empty())
            set(CURLOPT_SSH_PUBLIC_KEYFILE, options.plan.publicKeyPath.c_str());
        ready = ok;
    }

    UploadOutcome Perform(const std::string& wireUrl)
    {
        // The outcome and every per-request flag are reset, so nothing from the previous file
        // carries over.
        outcome = UploadOutcome();
        errorBuffer[0] = '\0';
        sent = 0;
        shortFile = stopped = idle = connected = hostKeyRefused = false;
        lastActivity = Clock::now();
        if (!ready) {
            outcome.curlCode = CURLE_FAILED_INIT;
            outcome.text = "the upload could not be set up";
            return outcome;
        }
        CURLcode code = curl_easy_setopt(easy.get(), CURLOPT_URL, wireUrl.c_str());
        // The handle is added only when the URL was set; a failed add is reported as
        // CURLE_FAILED_INIT.
        if (code == CURLE_OK && curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK)
            code = CURLE_FAILED_INIT;
        if (code == CURLE_OK) {
            // The transfer runs until it ends or KeepGoing returns false.
            code = DriveCurlTransfer(multi.get(), [this] { return KeepGoing(); });
            // The connection stays in the multi handle's cache for the next file.
            curl_multi_remove_handle(multi.get(), easy.get());
        }
        outcome.curlCode = code;
        outcome.stopped = stopped;
        // A clean libcurl result still counts as failed when the file came up short.
        outcome.transferred = code == CURLE_OK && !shortFile;
        if (!outcome.transferred)
            outcome.text = FailureText(code);
        return outcome;
    }

    std::string FailureText(CURLcode code) const
    {
        // A stop, an idle timeout, a short file and a refused host key are checked before
        // libcurl's own text, giving the more specific reason.
        if (stopped)
            return "stopped";
        if (idle)
            return "the server sent nothing for " + std::to_string(options.idleTimeout.count() / 1000) + " s";
        if (shortFile)
            return "the file changed during the upload";
        if (hostKeyRefused)
            return hostKeyMatch == CURLKHMATCH_MISMATCH
                       ? "the server's host key changed since it was accepted; check it, then connect once with ssh"
                       : "the server's host key is unknown; connect once with ssh to check and accept it";
        // libcurl's detailed error text is preferred to the generic text of the code.
        std::string text = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
        return WithoutControlBytes(text) + " (libcurl " + std::to_string(static_cast<int>(code)) + ")";
    }

    bool KeepGoing()
    {
        // A set abort flag or a true stopRequested callback stops the transfer; either may be
        // absent.
        if ((options.abort && options.abort->load()) || (options.stopRequested && options.stopRequested())) {
            stopped = true;
            return false;
        }
        // Idle time counts only once connected, so a slow connect is left to the connect timeout.
        if (connected && options.idleTimeout.count() > 0 && Clock::now() - lastActivity > options.idleTimeout) {
            idle = true;
            return false;
        }
        return true;
    }

    size_t HandleHeader(std::string_view line)
    {
        lastActivity = Clock::now();
        if (line.rfind("HTTP/", 0) == 0) {
            // Every status line starts afresh: an interim answer or a refused first attempt.
            size_t space = line.find(' ');
            // The three characters after the first space are the status, e.g. "HTTP/1.1 201
            // Created" gives 201 and the reason "Created".
            outcome.httpStatus = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
            size_t reasonStart = space == std::string_view::npos ? line.size() : line.find(' ', space + 1);
            std::string reason = reasonStart == std::string_view::npos ? "" : WithoutControlBytes(line.substr(reasonStart + 1));
            if (reason.size() > kMaxReason)
                reason.resize(kMaxReason);
            outcome.reason = reason;
            // A Location seen before this status line belongs to an earlier answer and is dropped.
            outcome.location.clear();
        } else if (StartsWithNoCase(line, "Location:")) {
            // 9 is the length of "Location:"; leading spaces are dropped and at most 500
            // characters kept.
            std::string location = WithoutControlBytes(line.substr(9));
            size_t first = location.find_first_not_of(' ');
            outcome.location = first == std::string::npos ? "" : location.substr(first, 500);
        }
        // Returning the full length tells libcurl the header was taken; any other value would end
        // the transfer.
        return line.size();
    }

    size_t HandleRead(char* buffer, size_t room)
    {
        lastActivity = Clock::now();
        // Checking here lets a stop end an upload while data is still flowing.
        if (!KeepGoing())
            return CURL_READFUNC_ABORT;
        uint64_t left = size - sent;
        // Returning 0 at the declared size ends the body.
        if (left == 0)
            return 0;
        // Never reads past the declared size, even when the file has grown since.
        size_t want = static_cast<size_t>(std::min<uint64_t>(left, room));
        ssize_t n;
        do {
            n = ::read(fd, buffer, want);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            // Shorter than it was, or unreadable now: never send a partial file as whole.
            shortFile = true;
            return CURL_READFUNC_ABORT;
        }
        sent += static_cast<uint64_t>(n);
        if (options.onProgress)
            options.onProgress(sent);
        return static_cast<size_t>(n);
    }

    int HandleSeek(curl_off_t offset, int origin)
    {
        lastActivity = Clock::now();
        // Only absolute seeks within the file are accepted, as when libcurl rewinds to send the
        // body again; sent follows the new offset.
        if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > size ||
            ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
            return CURL_SEEKFUNC_FAIL;
        sent = static_cast<uint64_t>(offset);
        if (options.onProgress)
            options.onProgress(sent);
        return CURL_SEEKFUNC_OK;
    }

    static size_t OnHeader(char* buffer, size_t size, size_t count, void* user)
    {
        return static_cast<Impl*>(user)->HandleHeader(std::string_view(buffer, size * count));
    }
    static size_t OnBody(char*, size_t size, size_t count, void* user)
    {
        // A response body is read and dropped.
        static_cast<Impl*>(user)->lastActivity = Clock::now();
        // Returning the full count keeps the transfer going while the body is discarded.
        return size * count;
    }
    static size_t OnRead(char* buffer, size_t size, size_t count, void* user)
    {
        return static_cast<Impl*>(user)->HandleRead(buffer, size * count);
    }
    static int OnSeek(void* user, curl_off_t offset, int origin)
    {
        return static_cast<Impl*>(user)->HandleSeek(offset, origin);
    }
    void NoteConnected()
    {
        connected = true;
        lastActivity = Clock::now();
    }
    // Only a key that known_hosts holds for the host passes; unknown and changed keys are refused.
    static int OnHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* user)
    {
        auto* impl = static_cast<Impl*>(user);
        impl->lastActivity = Clock::now();
        // Only a key that known_hosts matches passes; the kind of mismatch is kept for
        // FailureText.
        if (match == CURLKHMATCH_OK)
            return CURLKHSTAT_FINE;
        impl->hostKeyRefused = true;
        impl->hostKeyMatch = match;
        return CURLKHSTAT_REJECT;
    }
};

UploadSession::UploadSession(UploadOptions options) : m(std::make_unique<Impl>(std::move(options))) {}

UploadSession::~UploadSession() = default;

bool UploadSession::Ready() const
{
    return m->ready;
}

UploadOutcome UploadSession::MakeCollection(const std::string& wireUrl)
{
    CURL* e = m->easy.get();
    // MKCOL sends no body: with size 0, HandleRead would end at once.
    m->size = 0;
    m->fd = -1;
    curl_easy_setopt(e, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
    // Clearing upload and no-body mode and setting a GET resets the method before CUSTOMREQUEST
    // renames it MKCOL.
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "MKCOL");
    // The header list of an earlier file is detached so that MKCOL sends no Content-Type.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    return m->Perform(wireUrl);
}

UploadOutcome UploadSession::SendFile(const std::string& wireUrl, int fd, uint64_t size, const std::string& contentType)
{
    CURL* e = m->easy.get();
    m->fd = fd;
    m->size = size;
    // Rewinding lets the same descriptor be sent again from its start; a failure returns before
    // any request.
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        UploadOutcome outcome;
        outcome.curlCode = CURLE_READ_ERROR;
        outcome.text = std::string("the file cannot be read: ") + std::strerror(errno);
        return outcome;
    }
    // An empty type becomes application/octet-stream; control bytes are removed so the value
    // cannot break the header line.
    std::string line = "Content-Type: " + WithoutControlBytes(contentType.empty() ? "application/octet-stream" : contentType);
    // The list is kept in headers because libcurl uses it without copying for as long as it is
    // set.
    m->headers.reset(curl_slist_append(nullptr, line.c_str()));
    // Clearing CUSTOMREQUEST undoes an earlier MKCOL, so the upload uses the plain upload method
    // again.
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    // The declared size is sent up front as the length of the upload.
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m->headers.get());
    return m->Perform(wireUrl);
}
