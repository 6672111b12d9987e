// The web view's browser.
#include "app/window/WebBrowserAdaptor.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/FeedPage.h"
#include "app/KelvorApp.h"
#include "app/UiText.h"
#include "app/WebViewDecisions.h"
#include "engines/browser/NavigationPolicy.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/Utf8.h"
#include "maps/sourceview/SourceViewUrl.h"
#include "platform/QuietMode.h"
#include "platform/Url.h"

namespace {

// Outside text in a log line is cut to at most 255 bytes.
std::string Bounded(const std::string& text)
{
    return std::string(Utf8Truncate(text, 255));
}

} // namespace

bool OpenMailLink(const std::string& url)
{
    // The scheme is compared in lower case, so "MAILTO:" passes as well; an address QUrl rejects
    // in strict mode is refused.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().toLower() != "mailto") {
        LogPrintf(LOG_TRACE, "OpenMailLink: not a mail address: %s\n", Bounded(url).c_str());
        return false;
    }
    // Neither in quiet mode nor during a check is a mail program opened; the caller gets false, as
    // for a bad address.
    if (IsQuietMode() || GetRunState() == kRunChecking) {
        LogPrintf(LOG_TRACE, "OpenMailLink: quiet, not opened: %s\n", Bounded(url).c_str());
        return false;
    }
    return QDesktopServices::openUrl(parsed);
}

// The version and support text are read once here; without the app the support text stays empty.
CWebBrowserAdaptor::CWebBrowserAdaptor(IWebViewHost& host)
    : m_host(host), m_version(GetProductVersion()),
      m_supportInfo(GetTheApp() != nullptr ? GetTheApp()->GetSupportInfo() : std::string())
{
    LogPrintf(LOG_STARTUP, "CWebBrowserAdaptor::CWebBrowserAdaptor()\n");
}

CWebBrowserAdaptor::~CWebBrowserAdaptor()
{
    Release();
}

// Undoes Create's hook-ups; it does nothing without a view, so the destructor may call it after an
// earlier Release.
void CWebBrowserAdaptor::Release()
{
    if (!m_view)
        return;
    m_host.SetWatchedView(false);
    m_view->SetScriptInterface(nullptr);
    m_view->SetEvents(nullptr);
    SetNewWindowHook({});
    // The visible-view registration is cleared only while it still points at this view, so a view
    // registered since is left alone.
    if (GetVisibleView() == m_view.get())
        RegisterVisibleView(nullptr);
    m_view.reset();
}

bool CWebBrowserAdaptor::Create(QWidget* parent)
{
    LogPrintf(LOG_STARTUP, "CWebBrowserAdaptor::Create IN\n");
    m_view = GetBrowserEngine().CreateView();
    QWidget* widget = Widget();
    // On failure the view is dropped, so View and Widget give null and NavigateUrl gives false
    // until Create succeeds.
    const bool ok = m_view != nullptr;
    if (ok) {
        // A view without a widget (a test's) leaves the pane to its parent.
        if (widget != nullptr) {
            widget->setParent(parent);
            widget->setObjectName(QStringLiteral("Zentrova Browser"));
        }
        m_view->SetEvents(this);
        RegisterVisibleView(m_view.get());
        SetNewWindowHook([this](const std::string& address) { return OpenNewWindow(address); });
        m_host.SetWatchedView(true);
    } else {
        LogPrintf(LOG_WINDOWS,
                  "CWebBrowserAdaptor::Create CHtmlView::Create failed last error=%ld m_pBrowserApp=%p, "
                  "m_pCtrlCont=%p\n",
                  0L, static_cast<void*>(m_view.get()), static_cast<void*>(nullptr));
        m_view.reset();
    }
    LogPrintf(LOG_STARTUP, "CWebBrowserAdaptor::Create OUT bOK =%d\n", ok ? 1 : 0);
    return ok;
}

QWidget* CWebBrowserAdaptor::Widget() const
{
    return m_view ? static_cast<QWidget*>(m_view->Widget()) : nullptr;
}

void CWebBrowserAdaptor::GoHome()
{
    // Without global preferences the address is empty, which the view's guard turns away.
    NavigateUrl(HasGlobalPrefs() ? GetGlobalPrefs().homePage.Get() : std::string(), 0);
}

void CWebBrowserAdaptor::NavigateUtf8(const std::string& address)
{
    // The system code page is UTF-8: nothing to convert.
    NavigateUrl(address, 0);
}

bool CWebBrowserAdaptor::NavigateUrl(const std::string& address, uint32_t flags)
{
    // The view's own guard: nothing while exiting, for an empty address or without a view.
    return m_view != nullptr && m_view->NavigateUrl(address, flags);
}

void CWebBrowserAdaptor::UpdateAddressBox(const std::string& address)
{
    // While the main frame shows the source view, the box shows the page it annotates, not the
    // local file.
    if (const std::string* page = ShownSourceAddress(address))
        m_host.SetAddressText(*page);
    else
        m_host.SetAddressText(std::string(StripSourceViewQuery(address)));
}

const std::string* CWebBrowserAdaptor::ShownSourceAddress(const std::string& url) const
{
    if (!m_shownSource)
        return nullptr;
    // A URL that is not a file URL gives no path and so never matches.
    std::optional<std::string> path = FileUrlToPath(url);
    // The pointer is into m_shownSource and stays valid only until that is reset or replaced.
    return path && *path == m_shownSource->viewPath ? &m_shownSource->pageAddress : nullptr;
}

bool CWebBrowserAdaptor::BeforeNavigate(const std::string& url, bool mainFrame, BrowserNavigationKind kind)
{
    // A frame's navigation changes neither the box nor the view's document-complete flag.
    if (!mainFrame)
        return true;
    const QUrl parsed(QString::fromStdString(url));
    // Quiet mode and a running check are passed as one flag to the decision.
    if (DecideMainFrameNavigation(parsed, IsQuietMode() || GetRunState() == kRunChecking) != NavigationVerdict::Load) {
        // Of the refused navigations only a mailto: link the user clicked is handed to the mail
        // program; the rest are only logged.
        if (parsed.scheme().toLower() == "mailto" && kind == BrowserNavigationKind::LinkClick)
            OpenMailLink(url);
        else
            LogPrintf(LOG_TRACE, "CWebBrowserAdaptor: navigation to %s refused\n", Bounded(url).c_str());
        return false;
    }
    // A redirect keeps what the load it belongs to came from.
    if (kind != BrowserNavigationKind::Redirect)
        m_historyLoad = kind == BrowserNavigationKind::BackForward;
    // Moving to any other document drops the shown source view; a load of the same view file keeps
    // it.
    if (ShownSourceAddress(url) == nullptr)
        m_shownSource.reset();
    UpdateAddressBox(url);
    return true;
}

void CWebBrowserAdaptor::NavigateComplete(const std::string& url)
{
    LogPrintf(LOG_TRACE, "CWebBrowserAdaptor::OnNavigateComplete %s\n", Bounded(url).c_str());
    if (m_view)
        m_view->Focus();
}

void CWebBrowserAdaptor::DocumentComplete(const std::string& url, bool ok)
{
    UpdateAddressBox(url);
    // During a check the view is repainted as soon as a document is done.
    if (GetRunState() == kRunChecking && m_view)
        m_view->RepaintNow();
    // A feed gets its page only when idle and attended: during a check the loader reads the
    // shown document. A load from Back or Forward keeps what it shows, so that Back from the
    // feed page returns to the feed.
    if (!ok || m_view == nullptr || m_historyLoad || GetRunState() != kRunIdle || IsQuietMode() ||
        !IsWebAddress(QUrl(QString::fromStdString(url))))
        return;
    // A feed is told by its MIME type and the lowercased outer HTML.
    std::optional<BrowserDocumentFacts> facts = m_view->GetDocumentFacts();
    if (facts && IsFeedDocument(facts->mimeType, facts->lowerOuterHtml))
        ShowFeed(url);
}

void CWebBrowserAdaptor::ShowFeed(const std::string& address)
{
    try {
        const std::string templates = HasGlobalPrefs() ? GetGlobalPrefs().templatesFolder : std::string();
        // The template path is the templates folder text with the template name appended, no
        // separator added; without a built page the feed stays as the browser shows it.
        if (std::optional<std::string> page = BuildFeedPage(address, templates + kFeedTemplateName))
            NavigateUtf8(CreateFileUrl(*page));
        else
            LogPrintf(LOG_TRACE, "ShowFeed: no feed page for %s\n", Bounded(address).c_str());
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "ShowFeed failed for %s: %s\n", Bounded(address).c_str(),
                  Bounded(held->FormatReportText()).c_str());
    }
}

void CWebBrowserAdaptor::ShowStatus()
{
    if (m_host.HasMainFrame())
        m_host.ShowStatusText(m_statusText);
}

void CWebBrowserAdaptor::StatusText(const std::optional<std::string>& text)
{
    // When the mapping gives nothing the last status text is kept and shown again.
    if (std::optional<std::string> shown = MapBrowserStatusText(text, GetRunState()))
        m_statusText = *shown;
    ShowStatus();
}

void CWebBrowserAdaptor::Progress(int progress, int maximum)
{
    CKelvorApp* app = GetTheApp();
    const std::string idle = app != nullptr ? app->GetIdleStatusText() : std::string();
    // Every progress event replaces the status text, also one set through StatusText.
    m_statusText = FormatBrowserProgress(progress, maximum, GetRunState(), idle);
    ShowStatus();
}

void CWebBrowserAdaptor::CommandState(bool back, bool forward)
{
    m_backEnabled = back;
    m_forwardEnabled = forward;
}

void CWebBrowserAdaptor::DownloadBegin()
{
    ++m_downloadCount;
}

void CWebBrowserAdaptor::DownloadComplete()
{
    // An unmatched completion never takes the count below zero.
    if (m_downloadCount > 0)
        --m_downloadCount;
}

void CWebBrowserAdaptor::Title(const std::string& text)
{
    // The title is kept even without a main frame, so GetTitle is current either way.
    m_title = RepairUtf8(text);
    if (!m_host.HasMainFrame())
        return;
    // A source view's title is its page's address.
    if (const std::string* page = m_view != nullptr ? ShownSourceAddress(m_view->CurrentUrl()) : nullptr)
        m_host.SetWindowTitleText(*page);
    else
        m_host.SetWindowTitleText(m_title + " - " + std::string(LoadStringTableText(kIdsProductName)));
}

bool CWebBrowserAdaptor::OpenNewWindow(const std::string& address)
{
    // A non-web address opens nothing; a web one loads in this view, so no second window is made.
    if (!IsWebAddress(QUrl(QString::fromStdString(address)))) {
        LogPrintf(LOG_TRACE, "CWebBrowserAdaptor: new window for %s refused\n", Bounded(address).c_str());
        return false;
    }
    return NavigateUrl(address, 0);
}
