// CBrowserControl: the one process-wide object through which pages are fetched (GET and HEAD
// into response records, local page files, snapshots). The HTTP fetcher gives the base
// operations their bodies and the browser-hosted loader derives the visible browser from it;
// the model reaches it through GetBrowser.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crawl/PageHeaders.h"
#include "foundation/Dib8.h"
#include "foundation/PerfTimer.h"

class CLink;
class CPage;

// Option bits of DownloadPage.
inline constexpr uint32_t DownloadReload = 0x4;          // never answered from a cache
inline constexpr uint32_t DownloadNoCacheWrite = 0x8;    // the answer is not cached
inline constexpr uint32_t DownloadIfModified = 0x100;    // the not-modified shortcut applies
inline constexpr uint32_t DownloadCheckableOnly = 0x800; // bodies only of types a checker handles

class CBrowserControl {
public:
    CBrowserControl() = default;
    virtual ~CBrowserControl() = default;
    CBrowserControl(const CBrowserControl&) = delete;
    CBrowserControl& operator=(const CBrowserControl&) = delete;

    virtual bool Init() = 0;
    virtual void ShutdownRenderer() = 0;
    virtual CPageHeaders& LoadUrl(CPageHeaders& out, std::string_view address, uint32_t flags) = 0;
    virtual CPageHeaders& LoadPage(CPageHeaders& out, CPage& page, uint32_t flags) = 0;
    // GET on a download worker limited by "PageTimeout"; the outcome is the record's status.
    virtual CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits) = 0;
    // HEAD without following redirects; the outcome is the record's status.
    virtual CPageHeaders& DownloadHeaders(CPageHeaders& out, std::string_view address) = 0;
    virtual void HighlightElement(const CLink& link) = 0;
    virtual void Refresh() = 0;
    virtual std::string GetCurrentTitle() = 0;
    virtual std::string GetCurrentURL() = 0;
    // The local file a page's download is written to.
    virtual std::string GetPageFileName(const CPage& page) = 0;
    virtual void DeleteCacheEntry(std::string_view /*address*/) {}
    virtual void WaitBusy(CPage& /*page*/) {}
    virtual void WaitLoaded() = 0;
    // A 60 x 44 picture of the page; null when none can be made.
    virtual std::unique_ptr<Dib8> SnapPage(CPage& page, const CPageHeaders& headers, uint32_t flags) = 0;
    virtual bool CanShowMimeType(std::string_view /*localFile*/, std::string_view /*mimeType*/) { return true; }
    virtual bool HasElement(const CLink& /*link*/) { return false; }
    // Adds the links the browser found on the page after it was parsed.
    virtual void AddBrowserLinks(CPage& /*page*/) {}
    virtual void* GetBrowserWindow() = 0;

    // 0 none, 1 a check began, 2 the visible browser navigates without history entries.
    int checkState = 0;
    // Steady-clock milliseconds at which the last GET or HEAD ended (written by workers).
    std::atomic<int64_t> lastEndTick{0};
    PerfTimer downloadTimer;
};

// The process-wide browser object (borrowed; the application owns it); null when none.
void SetBrowser(CBrowserControl* browser);
CBrowserControl* GetBrowser();

// Steady-clock milliseconds, the clock of lastEndTick and of the server-load delay.
int64_t GetTickMs();
