// What the libcurl layers share: the process's session state (the shared cookie, DNS and TLS
// session handle, the user agent, the trusted CA file, the no-proxy list) and the loop that drives
// one transfer. Internal to the platform layer: only its libcurl files include it.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <shared_mutex>
#include <string>

// Owners of libcurl's handles.
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Longest wait inside libcurl before a transfer's stop checks run again.
inline constexpr std::chrono::milliseconds kCurlCheckInterval{50};

// The session as one transfer sees it; held for the transfer's whole life so that Shutdown waits
// for it. Not ready before HttpSession::Init or after Shutdown.
class CurlSessionLease {
public:
    CurlSessionLease();
    CurlSessionLease(const CurlSessionLease&) = delete;
    CurlSessionLease& operator=(const CurlSessionLease&) = delete;

    bool Ready() const { return m_share != nullptr; }
    // Sets what every transfer of ours has: the shared handle, no signals, the user agent, the
    // proxy exceptions, the connect limit (0: libcurl's own) and certificate checks against the
    // session's CA file. False when libcurl refused an option.
    bool ApplyCommonOptions(CURL* easy, std::chrono::milliseconds connectTimeout) const;

private:
    std::shared_lock<std::shared_mutex> m_lock;
    CURLSH* m_share = nullptr;
    std::string m_userAgent;
    std::string m_caBundlePath;
    std::string m_noProxy;
};

// Runs the easy handle (already added to the multi handle) to its end. Between rounds of at most
// kCurlCheckInterval, keepGoing is asked; false ends the transfer with CURLE_ABORTED_BY_CALLBACK.
CURLcode DriveCurlTransfer(CURLM* multi, const std::function<bool()>& keepGoing);

// The progress and connect callbacks of a transfer object T, which offers KeepGoing() (false
// ends the transfer) and NoteConnected() (the connection stands or was reused: from here on
// silence counts as idleness).
template <typename T>
int CurlProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<T*>(user)->KeepGoing() ? 0 : 1;
}
template <typename T>
int CurlConnectedCallback(void* user, char*, char*, int, int)
{
    static_cast<T*>(user)->NoteConnected();
    return CURL_PREREQFUNC_OK;
}

// Registers T's progress and connect callbacks (above) with the transfer as their data, and turns
// progress calls on. False when libcurl refused one.
template <typename T>
bool SetCurlLoopCallbacks(CURL* easy, T* transfer)
{
    return curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlProgressCallback<T>) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlConnectedCallback<T>) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PREREQDATA, transfer) == CURLE_OK;
}

// Text without control bytes: what goes into a header line or a message.
std::string WithoutControlBytes(std::string_view text);
