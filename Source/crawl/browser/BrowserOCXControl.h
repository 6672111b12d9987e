// CBrowserOCXControl: the browser object of the program. On top of the fetcher it shows pages in
// the visible browser of the main window (the view the web view registers), reads its title and
// address, waits for it, highlights the element of a link, decides which document types it can
// show, makes thumbnails (off-screen with the hidden renderer, or from the visible view) and
// collects the links scripts wrote into the live document. Without a visible view every
// operation does nothing or gives an empty result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/BrowserControl.h"
#include "engines/thumbnail/Thumbnail.h"

// LoadPage: no wait for the browser after the navigation.
inline constexpr uint32_t kLoadNoWait = 0x200;

class CBrowserOCXControl : public CBrowserControl {
public:
    CBrowserOCXControl();
    ~CBrowserOCXControl() override;

    // Starts the fetcher's session and makes the thumbnail renderer on this thread, which must be
    // the user-interface thread, after the engine is installed (InstallWebEngineBrowser): with the
    // null engine there is none and snapshots come from the visible view only. An engine that
    // cannot make one throws the static out-of-memory error.
    bool Init() override;
    // Ends the thumbnail renderer and its page. The program's end calls it on the user-interface
    // thread once no check runs, before ShutdownBrowserEngine and so before the application
    // object ends (the renderer's objects belong to the engine); any style preview's CThumbnail
    // is gone by then too. Afterwards SnapPage takes no off-screen picture; a second call does
    // nothing.
    void ShutdownRenderer() override;
    // Fetches the page and shows it in the visible browser. A failure records its status in the
    // record (404, 415 or 900), fills out, then throws CFileNotFoundError.
    CPageHeaders& LoadPage(CPageHeaders& out, CPage& page, uint32_t flags) override;
    void HighlightElement(const CLink& link) override;
    void Refresh() override;
    std::string GetCurrentTitle() override;
    // The shown address in our canonical form, whole.
    std::string GetCurrentURL() override;
    void DeleteCacheEntry(std::string_view address) override;
    void WaitBusy(CPage& page) override;
    // Waits while the view loads, at most "PageTimeout"; a stop or exit ends it.
    void WaitLoaded() override;
    std::unique_ptr<Dib8> SnapPage(CPage& page, const CPageHeaders& headers, uint32_t flags) override;
    bool CanShowMimeType(std::string_view localFile, std::string_view mimeType) override;
    bool HasElement(const CLink& link) override;
    void AddBrowserLinks(CPage& page) override;
    void* GetBrowserWindow() override;
    bool CanFetchAhead() const override { return true; }

    // As the override; an empty mimeType becomes the type the file shows as.
    bool CanShowMimeType(std::string_view localFile, std::string& mimeType);
    // WaitBusy of the view with that limit: 0 loaded, 128 or 258 timed out, other values failed.
    int WaitBusyFor(const CPage& page, int limitMs);
    // The index in the document's link collection of the link's element: the first whose href
    // is the link's absolute address in our canonical form, letter case counting.
    std::optional<size_t> FindLinkElement(const CLink& link);

    CThumbnail& GetThumbnail() { return m_thumbnail; }

protected:
    // The visible view's picture shrunk to 60 x 44 in the fixed colours; null when none.
    std::unique_ptr<Dib8> SnapVisibleView(const CPage& page, const CPageHeaders& headers);

private:
    CPageHeaders& LoadPageSteps(CPageHeaders& out, CPage& page, uint32_t flags);

    CThumbnail m_thumbnail;
};
