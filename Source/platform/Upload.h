// Uploading files over libcurl, in place of the platform's web publishing service: WebDAV over
// http and https (MKCOL for folders, PUT for files), and ftp, ftps and sftp (missing folders made
// on the way).
//
// One session per publish holds one easy handle, reused for every file, so that one TLS
// handshake and one FTP control connection serve them all. It shares the HTTP client layer's
// set-up (HttpSession::Init must have run), proxy rules, certificate checks and transfer loop: a
// stop is seen within 50 ms. Credentials go only through libcurl's user and password options,
// never into an address, and nothing of a transfer is logged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The schemes this system can upload to: "file" (our own copy) and those of http, https, ftp,
// ftps and sftp that the installed libcurl offers.
std::vector<std::string> OfferedUploadSchemes();

// True for "localhost", an address of 127.0.0.0/8 and ::1 (with or without brackets).
bool IsLoopbackHost(std::string_view host);

// Where an upload goes and what it carries, for deciding how to connect.
struct UploadTarget {
    std::string scheme; // lower case
    std::string host;
    bool hasPassword = false;
    // The site's own permission to send the password without encryption.
    bool allowPlainPassword = false;
    // The user's home folder, for the SSH files.
    std::string home;
};

// How to connect, decided before any connection: certificates are always verified; a password
// goes over plain http only to loopback or with the site's permission (else refused); ftp with a
// password requires TLS unless loopback or permitted; sftp needs ~/.ssh/known_hosts and uses the
// first of ~/.ssh/id_ed25519, id_ecdsa and id_rsa that exists.
struct UploadPlan {
    std::string refusal; // not empty: nothing may be sent; why
    bool requireTls = false;
    std::string knownHostsPath;
    std::string privateKeyPath;
    std::string publicKeyPath; // the private key's ".pub" when it exists
};
UploadPlan PlanUpload(const UploadTarget& target, const std::function<bool(const std::string&)>& fileExists);

struct UploadOptions {
    std::string user;
    std::string password;
    UploadPlan plan;
    std::chrono::milliseconds connectTimeout{30'000}; // name resolution, connect, TLS handshake
    std::chrono::milliseconds idleTimeout{30'000};    // longest wait for the next byte either way
    const std::atomic<bool>* abort = nullptr;         // set by another thread to end the transfer
    std::function<bool()> stopRequested;              // asked while a transfer runs
    // The bytes of the current file sent so far (back to fewer after a rewind).
    std::function<void(uint64_t sent)> onProgress;
};

struct UploadOutcome {
    bool transferred = false; // libcurl completed the exchange (any HTTP status)
    bool stopped = false;     // the abort flag or the stop predicate ended it
    int curlCode = 0;
    int httpStatus = 0;       // 0 outside http
    std::string reason;       // the reason phrase, cut and without control bytes
    std::string location;     // the Location of a redirect
    std::string text;         // libcurl's text of the failure, or ours
};

class UploadSession {
public:
    explicit UploadSession(UploadOptions options);
    ~UploadSession();
    UploadSession(const UploadSession&) = delete;
    UploadSession& operator=(const UploadSession&) = delete;

    // False when the HTTP session is not set up or libcurl refused the options.
    bool Ready() const;

    // MKCOL of the wire address (http and https), without a body.
    UploadOutcome MakeCollection(const std::string& wireUrl);
    // Sends size bytes from the descriptor (read from its start; the descriptor must allow
    // seeking, for a rewind after a refused first attempt): PUT with the content type over http,
    // a store over ftp and sftp. A file that ends early fails; the caller checks a file that grew.
    UploadOutcome SendFile(const std::string& wireUrl, int fd, uint64_t size, const std::string& contentType);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
