// CBrowserControl: the one process-wide object through which pages are fetched (GET and HEAD
// into response records, local page files, snapshots). The HTTP fetcher gives the base
// operations their bodies and the browser-hosted loader derives the visible browser from it;
// the model reaches it through GetBrowser.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/PageHeaders.h"
#include "foundation/Dib8.h"
#include "foundation/PerfTimer.h"

class CLink;
class CPage;
struct HttpSessionOptions;

// Option bits of DownloadPage.
inline constexpr uint32_t DownloadReload = 0x4;          // never answered from a cache
inline constexpr uint32_t DownloadNoCacheWrite = 0x8;    // the answer is not cached
inline constexpr uint32_t DownloadIfModified = 0x100;    // the not-modified shortcut applies
inline constexpr uint32_t DownloadCheckableOnly = 0x800; // bodies only of types a checker handles

// What a GET of a page takes from the model, read on the model's thread, so that the transfer
// itself needs no page.
struct PageFetchInputs {
    std::string address;
    uint32_t bits = 0;
    CPageHeaders previous; // the page's record before this fetch
    bool refetch = false;  // the user marked the page changed
    std::string pageMimeType;
    std::optional<std::string> referer;
    std::chrono::milliseconds timeout{0};

    // Whether a fetch with other inputs is sure to send the same request and treat its answer
    // the same way. The not-modified shortcut also reads the time: a fetch made earlier decided
    // by the clock of its own moment, as a fetch made then would have.
    bool SameFetch(const PageFetchInputs& other) const;
};
PageFetchInputs GetPageFetchInputs(const CPage& page, uint32_t bits);
// Told of every redirect of a GET as it is followed.
using FetchRedirectSink = std::function<void(const std::string& newAddress, int status)>;

// The fetching operations live here; the display operations are left to the visible browser.
// Fetch outcomes never leave as errors: each becomes the status of the returned record. Only
// resource errors are thrown (out of memory, too many workers).
class CBrowserControl {
public:
    CBrowserControl() = default;
    // Ends the HTTP session when Init started it.
    virtual ~CBrowserControl();
    CBrowserControl(const CBrowserControl&) = delete;
    CBrowserControl& operator=(const CBrowserControl&) = delete;

    // Starts the HTTP session with the user agent of the "UserAgent" setting (a session that
    // main already started is used as it is). True when there is one; without it every fetch
    // records 503.
    virtual bool Init();
    // Shuts the thumbnail maker's hidden browser down at application exit; nothing yet.
    virtual void ShutdownRenderer() {}
    // Loads a typed address: a page on a type-1 link made from the text, shown by LoadPage.
    virtual CPageHeaders& LoadUrl(CPageHeaders& out, std::string_view address, uint32_t flags);
    virtual CPageHeaders& LoadPage(CPageHeaders& out, CPage& page, uint32_t flags) = 0;
    // GET on a download worker limited by "PageTimeout"; the outcome is the record's status.
    // The page's redirects are entered into the page as they happen.
    virtual CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits);
    // HEAD without following redirects on the calling thread; the outcome is the record's
    // status (503 for every failure).
    virtual CPageHeaders& DownloadHeaders(CPageHeaders& out, std::string_view address);
    virtual void HighlightElement(const CLink& link) = 0;
    virtual void Refresh() = 0;
    virtual std::string GetCurrentTitle() = 0;
    virtual std::string GetCurrentURL() = 0;
    // The local file a page's download is written to: a local page's own path, otherwise a
    // name made from the page object inside the process's temporary folder.
    virtual std::string GetPageFileName(const CPage& page);
    virtual void DeleteCacheEntry(std::string_view /*address*/) {}
    virtual void WaitBusy(CPage& /*page*/) {}
    virtual void WaitLoaded() = 0;
    // A 60 x 44 picture of the page; null when none can be made (the base has no window to
    // take one from).
    virtual std::unique_ptr<Dib8> SnapPage(CPage& /*page*/, const CPageHeaders& /*headers*/, uint32_t /*flags*/)
    {
        return nullptr;
    }
    virtual bool CanShowMimeType(std::string_view /*localFile*/, std::string_view /*mimeType*/) { return true; }
    virtual bool HasElement(const CLink& /*link*/) { return false; }
    // Adds the links the browser found on the page after it was parsed.
    virtual void AddBrowserLinks(CPage& /*page*/) {}
    virtual void* GetBrowserWindow() = 0;

    // Whether pages may be fetched ahead with FetchPageInto on other threads: true only for a
    // browser whose DownloadPage is this class's GET.
    virtual bool CanFetchAhead() const { return false; }

    // The GET itself, on the calling thread; abort ends it from another thread.
    CPageHeaders& DownloadPage2(CPageHeaders& out, CPage& page, uint32_t bits, const std::atomic<bool>& abort);
    // The GET of an http or https page from its inputs into file, on the calling thread and
    // without touching the model: redirects go to onRedirect, the time to timer. Safe on several
    // threads at once.
    CPageHeaders& FetchPageInto(CPageHeaders& out, const PageFetchInputs& inputs, const std::string& file,
                                const FetchRedirectSink& onRedirect, const std::atomic<bool>& abort, PerfTimer& timer);

    int GetCheckState() const { return checkState; }
    void SetCheckState(int state) { checkState = state; }
    bool HasSession() const { return m_sessionOpen; }

    // 0 none, 1 a check began, 2 the visible browser navigates without history entries.
    int checkState = 0;
    // Steady-clock milliseconds at which the last GET or HEAD ended (written by workers).
    std::atomic<int64_t> lastEndTick{0};
    PerfTimer downloadTimer;

protected:
    // Starts the session with these options; tests use their own certificate authority.
    bool OpenSession(const HttpSessionOptions& options);

private:
    bool m_sessionOpen = false;
    bool m_ownsSession = false;
};

// The process-wide browser object (borrowed; the application owns it); null when none.
void SetBrowser(CBrowserControl* browser);
CBrowserControl* GetBrowser();

// Steady-clock milliseconds, the clock of lastEndTick and of the server-load delay.
int64_t GetTickMs();
