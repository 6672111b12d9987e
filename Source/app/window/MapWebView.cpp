// The web pane of the main window.
#include "app/window/MapWebView.h"

#include <QGuiApplication>
#include <QResizeEvent>

#include <filesystem>
#include <system_error>

#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "app/UiSnapshot.h"
#include "app/WebViewDecisions.h"
#include "crawl/Link.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "maps/PageSetup.h"
#include "maps/SiteMap.h"

namespace {

// ShowMessageCode gets this code in OnWelcomePage, with the missing path as its only argument.
constexpr uint32_t kErrorFileMissing = 0xE0002;
constexpr unsigned kBoxWarning = 0x30;

// Runs a browser operation; a CError is logged with the text and dropped.
template <class F> void DropBrowserError(const char* failed, F&& operation)
{
    // Only errors thrown as CError pointers are caught; any other exception passes through. The
    // text goes in as the "%s" argument, so a percent sign in it is printed as it is rather than
    // read as a format directive.
    try {
        operation();
    } catch (CError* e) {
        LogPrintf(LOG_ERRORS, "%s", failed);
        DeleteError(e);
    }
}

bool IsRegularFile(const std::string& path)
{
    // The error_code overload keeps is_regular_file from throwing. A missing or unreadable path,
    // or a directory, gives false. An empty path gives false before the filesystem is asked.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// The address of a local file as a link of a local file gives it.
std::string LocalFileAddress(const std::string& path)
{
    // The link exists only to turn the path into the absolute URL the browser navigates to.
    const CLink link(LinkLocalFile, path, nullptr);
    return link.GetAbsoluteUrl().str();
}

} // namespace

// Only the adaptor is made here. Its view and widget come later, from OnCreate. The print dialog
// of m_printView is installed at once.
CMapWebView::CMapWebView(QWidget* parent, IWebViewHost& host)
    : QWidget(parent), m_browser(std::make_unique<CWebBrowserAdaptor>(host))
{
    setObjectName(QStringLiteral("webPane"));
    setFocusPolicy(Qt::StrongFocus);
    InstallMapPrintDialog();
}

CMapWebView::~CMapWebView()
{
    // The browser's hooks and registration go before its view, the view before this widget.
    m_browser.reset();
}

int CMapWebView::OnCreate()
{
    LogPrintf(LOG_STARTUP, "CMapWebView::OnCreate IN\n");
    // Without an engine (by configuration) the pane stays a white page.
    if (GetBrowserEngine().IsNull() || m_browser->Create(this)) {
        // When the browser has no widget, a white child stands in for it. resizeEvent keeps that
        // child the pane's size.
        if (m_browser->Widget() == nullptr) {
            m_blank = new QWidget(this);
            m_blank->setAutoFillBackground(true);
            QPalette palette = m_blank->palette();
            palette.setColor(QPalette::Window, Qt::white);
            m_blank->setPalette(palette);
        }
        LogPrintf(LOG_STARTUP, "CMapWebView::OnCreate OUT 0\n");
        // 0 also comes back when no engine is configured. -1 comes back only when an engine exists
        // and Create fails.
        return 0;
    }
    LogPrintf(LOG_STARTUP, "CMapWebView::OnCreate OUT -1\n");
    return -1;
}

void CMapWebView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (QWidget* widget = m_browser->Widget())
        widget->setGeometry(0, 0, width(), height());
    if (m_blank)
        m_blank->setGeometry(0, 0, width(), height());
}

void CMapWebView::RegisterCommands(CCommandRegistry& registry)
{
    const CommandOwner owner = CommandOwner::ActiveView;
    registry.Register(owner, kCmdBack, [this] { OnGoBack(); }, RuleGoBack);
    registry.Register(owner, kCmdForward, [this] { OnGoForward(); }, RuleGoForward);
    registry.Register(owner, kCmdStop, [this] { OnGoStop(); }, RuleGoStop);
    registry.Register(owner, kCmdRefresh, [this] {
        // The Ctrl key is read when the command runs. With Ctrl held, the page reloads without the
        // cache.
        OnViewRefresh((QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0);
    }, RuleIdleOnly);
    registry.Register(owner, kCmdHome, [this] { OnGoHome(); }, RuleIdleOnly);
    registry.Register(owner, kCmdBackToMap, [this] { ShowCurrentMap(); }, RuleBackToMap);
    registry.Register(owner, kCmdHomePage, [this] { OnHomePage(); }, RuleIdleOnly);
    registry.Register(owner, kCmdMailSupport, [this] { OnMailSupport(); }, RuleIdleOnly);
    registry.Register(owner, kCmdWelcomePage, [this] { OnWelcomePage(); }, RuleIdleOnly);
    registry.Register(owner, kCmdZoomIn, [this] { OnZoomIn(); }, RuleZoom);
    registry.Register(owner, kCmdZoomOut, [this] { OnZoomOut(); }, RuleZoom);
    registry.Register(owner, kCmdZoomNormal, [this] { OnZoomNormal(); }, RuleZoom);
    RegisterPrintCommands(registry);
}

void CMapWebView::FillSnapshot(UiSnapshot& snapshot) const
{
    // zoomRange is true only when a view exists and reports a range. Without a current map,
    // deviceBlocks keeps whatever the snapshot already held.
    snapshot.browserBack = m_browser->BackEnabled();
    snapshot.browserForward = m_browser->ForwardEnabled();
    snapshot.mapShown = CMapDoc::IsMapShown();
    IBrowserView* view = m_browser->View();
    snapshot.zoomRange = view != nullptr && view->GetZoomRange().has_value();
    if (CSiteMap* map = CSiteMap::GetCurrentMap())
        snapshot.deviceBlocks = map->GetRootMap()->GetPageSetup().HasDeviceBlocks();
}

void CMapWebView::ShowCurrentMap()
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    // Without a current map, or when its page file is missing, nothing navigates and the browser
    // keeps the page it shows.
    if (map == nullptr || !IsRegularFile(map->GetPagePath()))
        return;
    // The map's page where it was written: no copy is made for showing it.
    m_browser->NavigateUtf8(LocalFileAddress(map->GetPagePath()));
}

void CMapWebView::OnGoBack()
{
    // Without a view this does nothing. A browser error is logged and dropped, so the command
    // never fails outward.
    DropBrowserError("GoBack failed\n", [this] {
        if (IBrowserView* view = m_browser->View())
            view->Back();
    });
}

void CMapWebView::OnGoForward()
{
    DropBrowserError("GoForward failed\n", [this] {
        if (IBrowserView* view = m_browser->View())
            view->Forward();
    });
}

void CMapWebView::OnViewRefresh(bool bypassCache)
{
    DropBrowserError("Refresh failed\n", [this, bypassCache] {
        IWebViewHost& host = m_browser->Host();
        // A pending regeneration takes the place of the reload: the map is regenerated, and the
        // view is not touched.
        if (host.IsRefreshPending()) {
            host.RegenerateMap();
            return;
        }
        IBrowserView* view = m_browser->View();
        if (view == nullptr)
            return;
        if (bypassCache)
            view->ReloadBypassingCache();
        else
            view->Refresh();
    });
}

void CMapWebView::OnGoStop()
{
    DropBrowserError("Stop failed\n", [this] {
        LogPrintf(LOG_WINDOWS, "OnGoStop: use hit STOP\n");
        if (IBrowserView* view = m_browser->View())
            view->Stop();
        // RequestStop is called whether or not a view exists.
        RequestStop();
    });
}

void CMapWebView::OnGoHome()
{
    DropBrowserError("GoHome failed\n", [this] { m_browser->GoHome(); });
}

void CMapWebView::OnHomePage()
{
    // Unlike the go commands, this navigation is not wrapped in DropBrowserError.
    m_browser->NavigateUtf8(std::string(LoadStringTableText(kIdsWebSite)));
}

void CMapWebView::OnMailSupport()
{
    CKelvorApp* app = GetTheApp();
    if (app == nullptr)
        return;
    // Without the app nothing is opened. The address comes from the string table; the subject and
    // body come from the app.
    const SupportMailParts parts = app->GetSupportMailParts();
    OpenMailLink(MakeMailtoUrl(LoadStringTableText(kIdsSupportMail), parts.subject, parts.body));
}

void CMapWebView::OnWelcomePage()
{
    // Without global prefs the path stays empty, so IsRegularFile fails and the warning names an
    // empty path.
    const std::string path = HasGlobalPrefs() ? GetGlobalPrefs().welcomePage : std::string();
    if (IsRegularFile(path))
        m_browser->NavigateUtf8(LocalFileAddress(path));
    else
        ShowMessageCode(kBoxWarning, kErrorFileMissing, {path});
}

void CMapWebView::ApplyZoom(int zoom)
{
    // m_zoom is stored even without a view, so the next zoom step starts from this value.
    m_zoom = zoom;
    if (IBrowserView* view = m_browser->View())
        view->SetZoomPercent(zoom);
}

void CMapWebView::OnZoomIn()
{
    IBrowserView* view = m_browser->View();
    // Zoom in acts only when the view reports a range. The next value comes from m_zoom, bounded
    // by the range's minimum and maximum.
    if (std::optional<BrowserZoomRange> range = view ? view->GetZoomRange() : std::nullopt)
        ApplyZoom(ZoomInStep(m_zoom, {range->minimum, range->maximum}));
}

void CMapWebView::OnZoomOut()
{
    IBrowserView* view = m_browser->View();
    if (std::optional<BrowserZoomRange> range = view ? view->GetZoomRange() : std::nullopt)
        ApplyZoom(ZoomOutStep(m_zoom, {range->minimum, range->maximum}));
}

void CMapWebView::OnZoomNormal()
{
    IBrowserView* view = m_browser->View();
    // Normal zoom also needs a reported range. It sets kZoomNormal through ApplyZoom, which
    // records it in m_zoom.
    if (view != nullptr && view->GetZoomRange())
        ApplyZoom(kZoomNormal);
}
