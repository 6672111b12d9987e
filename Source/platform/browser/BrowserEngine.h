// The browser services over the web engine: the visible view that shows pages in the main
// window and the hidden renderer that makes thumbnails, behind an interface of plain C++ so that
// the crawl and the maps call them without the engine's headers. Two engines exist: the web
// engine, which main installs at start-up, and the null engine (no view, no renderer, every
// operation empty), which applies when none is installed or QUORVALE_BROWSER is "none".
//
// Everything runs on the user-interface thread. The engine works asynchronously; every call here
// is synchronous: it waits in a nested event loop bounded by its time limit, ended early by run
// state 4 or 5, that keeps dispatching events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Navigation flags of NavigateUrl.
inline constexpr uint32_t kNavNoHistory = 0x2;    // the load leaves no history entry
inline constexpr uint32_t kNavNoCacheRead = 0x4;  // the request asks every cache to revalidate
inline constexpr uint32_t kNavNoCacheWrite = 0x8; // met by the memory-only profile

class IHtmlFormView;
class IScriptInterface;

// A captured picture: 0xFFRRGGBB per pixel, rows top first, in logical pixels.
struct BrowserImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct BrowserRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// An item of a document's link collection: "A" or "AREA" with its href as written.
struct BrowserLinkElement {
    std::string tag;
    std::string href;
};

// Scripts and document queries shared by the view and the renderer.
class IBrowserDocument {
public:
    virtual ~IBrowserDocument() = default;
    // Runs js in the application's own script world (it runs even with page scripts off) and
    // gives what it returned as text; scripts return JSON.stringify'ed values. Nothing after
    // timeoutMs, on a stop or exit, or when the page went away meanwhile.
    virtual std::optional<std::string> RunScriptSync(std::string_view js, int timeoutMs) = 0;
    virtual void ScrollTo(int x, int y) = 0;
    virtual std::optional<BrowserRect> GetScrollPosition() = 0;
    // Inserts the HTML text at the end of the body.
    virtual bool AppendHtml(std::string_view html) = 0;
    // The union of the client rectangles of every element.
    virtual std::optional<BrowserRect> MeasureDocument() = 0;
};

// What started a navigation the view is asked about.
enum class BrowserNavigationKind { LinkClick, Typed, Form, BackForward, Reload, Redirect, Other };

// The visible view's events, on the user-interface thread. Only main-frame loads give
// NavigateComplete, DocumentComplete, Progress and the download pair.
class IBrowserViewEvents {
public:
    virtual ~IBrowserViewEvents() = default;
    // Whether the navigation goes ahead. Asked for frames too (mainFrame false), for redirects and
    // for navigations that never load.
    virtual bool BeforeNavigate(const std::string& url, bool mainFrame, BrowserNavigationKind kind) = 0;
    virtual void NavigateComplete(const std::string& url) = 0;
    // The main frame's load ended (ok false: it failed, its render process ended, or it became a
    // refused download); the document-complete flag is already 1.
    virtual void DocumentComplete(const std::string& url, bool ok) = 0;
    // A link's address while the pointer is over it, "" when it leaves it or a load starts,
    // "Done" when a load ends.
    virtual void StatusText(const std::optional<std::string>& text) = 0;
    // progress of maximum; -1 when the load ends.
    virtual void Progress(int progress, int maximum) = 0;
    virtual void CommandState(bool back, bool forward) = 0;
    virtual void DownloadBegin() = 0;
    virtual void DownloadComplete() = 0;
    virtual void Title(const std::string& text) = 0;
};

// The MIME type of the shown document and the lower-cased outer markup of its root element.
struct BrowserDocumentFacts {
    std::string mimeType;
    std::string lowerOuterHtml;
};

// The zoom factors a view takes, in percent.
struct BrowserZoomRange {
    int minimum = 0;
    int maximum = 0;
};

// The visible view of the main window's web pane.
class IBrowserView : public IBrowserDocument {
public:
    // Borrowed; null: none. Set it back to null before the events' object goes.
    virtual void SetEvents(IBrowserViewEvents* events) = 0;
    // Nothing (false) while exiting, for an empty address or without a view; otherwise the
    // document-complete flag goes to 0 and the engine loads.
    virtual bool NavigateUrl(std::string_view address, uint32_t flags) = 0;
    // 1 when the main frame's last load ended (also when it failed), 0 while it loads.
    virtual int GetDocumentComplete() const = 0;
    // The last load failed or its render process ended.
    virtual bool LoadFailed() const = 0;
    virtual bool IsBusy() const = 0;
    // The address as the engine reports it (percent-encoded).
    virtual std::string CurrentUrl() const = 0;
    // The title, also one that arrived after the load.
    virtual std::string CurrentTitle() const = 0;
    virtual void Refresh() = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void Home(std::string_view homeAddress) = 0;
    virtual void Stop() = 0;
    virtual int GetZoomPercent() const = 0;
    virtual void SetZoomPercent(int percent) = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    // Loads the page again past every cache.
    virtual void ReloadBypassingCache() = 0;
    // None without an engine.
    virtual std::optional<BrowserZoomRange> GetZoomRange() const = 0;
    virtual void Focus() = 0;
    // Paints the view at once.
    virtual void RepaintNow() = 0;
    // The document's MIME type and its document element's outer HTML in lower case; for a
    // document the engine shows as plain text (as it shows RSS and Atom feeds), the text itself
    // in lower case. Nothing when the document cannot be asked.
    virtual std::optional<BrowserDocumentFacts> GetDocumentFacts() = 0;

    virtual std::vector<BrowserLinkElement> GetLinkCollection() = 0;
    // The href of every "a" element that has one, in document order.
    virtual std::vector<std::string> GetAnchorHrefs() = 0;
    // Focuses item index of the link collection; its rectangle on the screen.
    virtual std::optional<BrowserRect> FocusLinkElement(size_t index) = 0;
    // Shows a highlight over a screen rectangle for durationMs, then removes it.
    virtual void FlashRect(const BrowserRect& screenRect, int durationMs) = 0;
    // The view's picture after the settle wait; nothing without a picture.
    virtual std::optional<BrowserImage> Grab() = 0;
    // Drops the memory cache of the view's profile.
    virtual void ClearCache() = 0;
    // The view's widget (a QWidget), borrowed; null for a view without one.
    virtual void* Widget() = 0;
    // What the program's own pages reach as window.external (borrowed; null: nothing). Set it
    // back to null before the object goes.
    virtual void SetScriptInterface(IScriptInterface* script) = 0;
};

// How a load of the hidden renderer ended.
enum class BrowserLoadOutcome {
    Complete, // the main frame finished loading, or its document said it is complete
    TimedOut, // the time limit passed first: the page shows what it drew by then
    // Nothing to picture: not reached (refused, reset, host unknown), a rejected certificate, an
    // answer that became a (refused) download, the render process ended, or an address the
    // renderer does not load.
    Failed,
    Stopped, // run state 4 or 5
};

// Time limits of the hidden renderer's phases, in milliseconds.
inline constexpr int kRendererBlankMs = 1000;      // the empty document each load starts from
inline constexpr int kRendererReadyQueryMs = 1000; // one query of the document's ready state
inline constexpr int kRendererSettleMs = 2000;     // the settle wait before a grab

// The hidden renderer of thumbnails and map printing. Each renderer has a profile of its own
// (cookies and cache in memory, from its creation to its end): two renderers never share a page,
// a cookie or a cached answer. No load leaves a history entry, media never make a sound, and a
// failed load never draws the engine's error text.
class IBrowserRenderer : public IBrowserDocument {
public:
    // The agent of the following requests; "" the engine's own.
    virtual void SetUserAgent(std::string_view userAgent) = 0;
    // Loads the address at that size (scripts off, images on). address: an absolute http, https
    // or file address in its encoded form (printable ASCII, as EncodeForWire gives it); anything
    // else is Failed without a load. First the empty document (at most kRendererBlankMs), then
    // the page until its main frame ends, its document says "complete" (asked after 1,000 ms,
    // each query at most kRendererReadyQueryMs and never past the limit) or timeoutMs passed; a
    // stop or exit ends either phase at once. After the render process ended, the next load
    // starts a new one.
    virtual BrowserLoadOutcome Load(std::string_view address, int width, int height, int timeoutMs) = 0;
    // The rendered page after the settle wait (at most kRendererSettleMs). Nothing after a load
    // that was not Complete or TimedOut, on a stop or exit during the wait, or when the render
    // process ended meanwhile.
    virtual std::optional<BrowserImage> Snap() = 0;
};

class IBrowserEngine {
public:
    virtual ~IBrowserEngine() = default;
    virtual bool IsNull() const = 0;
    // Null from the null engine.
    virtual std::unique_ptr<IBrowserView> CreateView() = 0;
    // userAgent: the agent the renderer starts with; "" keeps the engine's own.
    virtual std::unique_ptr<IBrowserRenderer> CreateRenderer(std::string_view userAgent) = 0;
    // A form view (platform/browser/HtmlFormView.h) with a profile of its own; null from the null
    // engine.
    virtual std::unique_ptr<IHtmlFormView> CreateFormView() = 0;
};

// Installs the engine (null: the null engine); the web engine's start-up calls it. Delete every
// view and renderer before the engine, and the engine before the application object. A deleted
// renderer's render process ends a moment later; the engine's other processes end with the
// application object.
void InstallBrowserEngine(std::unique_ptr<IBrowserEngine> engine);
IBrowserEngine& GetBrowserEngine();
// Deletes the installed engine (the null engine applies afterwards).
void ShutdownBrowserEngine();
// QUORVALE_BROWSER is "none": start-up installs no engine.
bool IsBrowserEngineDisabled();

// The visible view that the web view registers (borrowed; null removes it).
void RegisterVisibleView(IBrowserView* view);
IBrowserView* GetVisibleView();

// Which addresses are the program's own pages, the only ones that get window.external. Without a
// policy no page is own; the user-interface thread installs it and asks it.
using OwnPagePolicy = std::function<bool(std::string_view url)>;
void SetOwnPagePolicy(OwnPagePolicy policy);
bool IsOwnPage(std::string_view url);

// Where a page asks for a new window outside quiet mode; without a hook it is refused. The hook
// gets the address and says whether it opened it.
using NewWindowHook = std::function<bool(const std::string& address)>;
void SetNewWindowHook(NewWindowHook hook);
const NewWindowHook& GetNewWindowHook();
