// A visible browser view without an engine: it records navigations and finishes them (or not)
// as the test says, and answers document queries from tables.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "crawl/browser/BrowserOCXControl.h"
#include "foundation/Error.h"
#include "platform/browser/BrowserEngine.h"

namespace browser_test {

// The public fields are both the script and the record: a test sets onNavigate, links, anchors,
// picture, facts, zoomRange and the like before driving the view, then reads navigations, calls,
// cacheClears, focusCalls and flashCalls afterwards.
class FakeBrowserView : public IBrowserView {
public:
    // Complete makes NavigateUrl leave the document complete; Fail completes it but sets failed;
    // Never leaves complete at 0, so IsBusy stays true until RaiseLoad runs or the test sets
    // complete itself.
    enum class OnNavigate { Complete, Fail, Never };

    OnNavigate onNavigate = OnNavigate::Complete;
    std::string currentUrl;
    std::string title;
    // NavigateUrl appends each address with its flags, in call order.
    std::vector<std::pair<std::string, uint32_t>> navigations;
    std::vector<BrowserLinkElement> links;
    std::vector<std::string> anchors;
    std::optional<BrowserImage> picture;
    int cacheClears = 0;
    // GetDocumentComplete returns this (1 complete, 0 loading), and IsBusy is true only at 0;
    // starting at 1 makes a fresh view idle.
    int complete = 1;
    bool failed = false;
    // Runs inside each document query, where the engine waits in a nested loop.
    std::function<void()> duringQuery;
    int focusCalls = 0;
    int flashCalls = 0;
    // The view's operations as they were called, in order ("Back", "Stop", "Zoom 110", ...).
    std::vector<std::string> calls;
    bool canGoBack = false;
    bool canGoForward = false;
    int zoom = 100;
    std::optional<BrowserZoomRange> zoomRange = BrowserZoomRange{25, 500};
    std::optional<BrowserDocumentFacts> facts;
    // Null until SetEvents; each Raise method checks it, so the view can be driven with no
    // listener attached.
    IBrowserViewEvents* events = nullptr;

    void SetEvents(IBrowserViewEvents* e) override { events = e; }
    IScriptInterface* script = nullptr;
    void SetScriptInterface(IScriptInterface* s) override { script = s; }
    // Raise the engine's events as a load would.
    bool RaiseBeforeNavigate(const std::string& url, bool mainFrame = true,
                             BrowserNavigationKind kind = BrowserNavigationKind::LinkClick)
    {
        // With no listener the navigation counts as allowed; otherwise the listener's answer is
        // returned.
        return events == nullptr || events->BeforeNavigate(url, mainFrame, kind);
    }
    // A whole main-frame load: start, address, progress, title, end.
    void RaiseLoad(const std::string& url, const std::string& pageTitle, bool ok = true)
    {
        // complete drops to 0 first, so a listener that queries the view between these events sees
        // a load in progress; it returns to 1 before DocumentComplete.
        complete = 0;
        if (events) {
            events->StatusText(std::string());
            events->DownloadBegin();
            events->NavigateComplete(url);
            events->Progress(50, 100);
        }
        // The address and title are stored before Title and DocumentComplete fire, so handlers
        // that read CurrentUrl or CurrentTitle see the new page.
        currentUrl = url;
        title = pageTitle;
        if (events)
            events->Title(pageTitle);
        complete = 1;
        failed = !ok;
        if (events) {
            events->DocumentComplete(url, ok);
            events->StatusText(std::string("Done"));
            events->Progress(-1, 100);
            events->DownloadComplete();
        }
    }

    std::optional<std::string> RunScriptSync(std::string_view, int) override { return std::nullopt; }
    void ScrollTo(int, int) override {}
    std::optional<BrowserRect> GetScrollPosition() override { return std::nullopt; }
    bool AppendHtml(std::string_view) override { return false; }
    std::optional<BrowserRect> MeasureDocument() override { return std::nullopt; }
    // No events are raised here: currentUrl changes at once, the completion state follows
    // onNavigate, and the call always returns true.
    bool NavigateUrl(std::string_view address, uint32_t flags) override
    {
        navigations.emplace_back(std::string(address), flags);
        currentUrl = address;
        complete = onNavigate == OnNavigate::Never ? 0 : 1;
        failed = onNavigate == OnNavigate::Fail;
        return true;
    }
    int GetDocumentComplete() const override { return complete; }
    bool LoadFailed() const override { return failed; }
    bool IsBusy() const override { return complete == 0; }
    std::string CurrentUrl() const override { return currentUrl; }
    std::string CurrentTitle() const override { return title; }
    void Refresh() override { calls.push_back("Refresh"); }
    void Back() override { calls.push_back("Back"); }
    void Forward() override { calls.push_back("Forward"); }
    void Home(std::string_view) override { calls.push_back("Home"); }
    void Stop() override { calls.push_back("Stop"); }
    int GetZoomPercent() const override { return zoom; }
    void SetZoomPercent(int percent) override
    {
        zoom = percent;
        calls.push_back("Zoom " + std::to_string(percent));
    }
    bool CanGoBack() const override { return canGoBack; }
    bool CanGoForward() const override { return canGoForward; }
    void ReloadBypassingCache() override { calls.push_back("ReloadBypassingCache"); }
    std::optional<BrowserZoomRange> GetZoomRange() const override { return zoomRange; }
    void Focus() override { calls.push_back("Focus"); }
    void RepaintNow() override { calls.push_back("RepaintNow"); }
    std::optional<BrowserDocumentFacts> GetDocumentFacts() override { return facts; }
    // duringQuery runs before the links are returned, so a test can change the view or its owner
    // in the middle of the query.
    std::vector<BrowserLinkElement> GetLinkCollection() override
    {
        if (duringQuery)
            duringQuery();
        return links;
    }
    // Unlike the link and focus queries, this one does not run duringQuery.
    std::vector<std::string> GetAnchorHrefs() override { return anchors; }
    // The index is ignored: each call is counted, runs duringQuery and returns the same rectangle.
    std::optional<BrowserRect> FocusLinkElement(size_t) override
    {
        ++focusCalls;
        if (duringQuery)
            duringQuery();
        return BrowserRect{1, 2, 3, 4};
    }
    void FlashRect(const BrowserRect&, int) override { ++flashCalls; }
    std::optional<BrowserImage> Grab() override { return picture; }
    void ClearCache() override { ++cacheClears; }
    // The widget the test gives the view (a window's web pane); none by default.
    void* widget = nullptr;
    void* Widget() override { return widget; }
};

// The browser object over a download double: the fetch comes from another browser object.
class OcxOverFake : public CBrowserOCXControl {
public:
    // The fetcher is held by reference and must outlive this object.
    explicit OcxOverFake(CBrowserControl& fetcher) : m_fetcher(fetcher) {}

    std::vector<uint32_t> downloadBits;
    // Runs during the download, where the fetcher pumps events.
    std::function<void()> duringDownload;

    bool Init() override { return true; }
    CPageHeaders& LoadUrl(CPageHeaders& out, std::string_view, uint32_t) override { return out; }
    // The bits are recorded and the hook runs before the fetch is forwarded, so the hook sees the
    // download as started but not yet done.
    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits) override
    {
        downloadBits.push_back(bits);
        if (duringDownload)
            duringDownload();
        return m_fetcher.DownloadPage(out, page, bits);
    }
    CPageHeaders& DownloadHeaders(CPageHeaders& out, std::string_view address) override
    {
        return m_fetcher.DownloadHeaders(out, address);
    }
    std::string GetPageFileName(const CPage& page) override { return m_fetcher.GetPageFileName(page); }

private:
    CBrowserControl& m_fetcher;
};

// LoadPage's status and whether it ended with CFileNotFoundError.
using LoadOutcome = std::pair<int32_t, bool>;
// The status is read from out even after a throw, so it holds whatever LoadPage had set before the
// error; exceptions of any other type propagate.
inline LoadOutcome LoadWithOutcome(CBrowserOCXControl& browser, CPage& page, uint32_t flags = 0)
{
    CPageHeaders out;
    try {
        browser.LoadPage(out, page, flags);
        return {out.status, false};
    } catch (CFileNotFoundError* e) {
        // The error is thrown as a pointer and is freed here before returning.
        DeleteError(e);
        return {out.status, true};
    }
}

} // namespace browser_test
