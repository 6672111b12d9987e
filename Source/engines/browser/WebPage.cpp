// The program's own web page.
#include "engines/browser/WebPage.h"

#include <QAuthenticator>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include "engines/browser/EngineWaits.h"
#include "engines/browser/ExternalBridge.h"
#include "engines/browser/NavigationPolicy.h"
#include "foundation/DebugLog.h"
#include "foundation/RunState.h"
#include "foundation/Utf8.h"
#include "platform/QuietMode.h"
#include "platform/browser/BrowserEngine.h"

// Each handler is connected with this page as context object, so the connection ends when the page
// is destroyed. Each one answers the engine's request inside the signal, so nothing is left
// waiting for a person.
CWebPage::CWebPage(QWebEngineProfile* profile, QObject* parent, bool alwaysQuiet)
    : QWebEnginePage(profile, parent), m_alwaysQuiet(alwaysQuiet)
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                // Every feature request gets PermissionDeniedByUser, whatever the origin and
                // whether or not the page is quiet.
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    // A null authenticator cancels the request.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    // Proxy credentials are cancelled the same way as server ones, so no proxy login is ever
    // offered on the page's behalf.
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) { *authenticator = QAuthenticator(); });
    // selectNone goes on without a client certificate instead of offering a choice.
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    connect(this, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& error) {
        // The handler gets a const reference while rejectCertificate is not const, hence the copy;
        // the trace line names the page's URL as it stands when the error arrives.
        QWebEngineCertificateError copy = error;
        copy.rejectCertificate();
        LogPrintf(LOG_TRACE, "CWebPage: certificate error rejected for %s\n", url().toString().toUtf8().constData());
    });
    // window.open gives null only when the page may not open windows at all; the mode in force
    // when a document starts loading holds for that document.
    connect(this, &QWebEnginePage::loadStarted, this,
            [this] { settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !IsUnattended()); });
    // Unattended the request stays unanswered and createWindow gives no page: no window.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Leaving the request unanswered is the refusal: createWindow then returns null, so no
        // window appears. A page marked by RefuseNewWindows takes this path even when attended.
        if (IsUnattended() || m_refuseNewWindows)
            return;
        // With no hook installed the address is dropped; otherwise the hook gets the requested URL
        // as text.
        const NewWindowHook& hook = GetNewWindowHook();
        if (hook)
            hook(request.requestedUrl().toString().toStdString());
    });
}

bool CWebPage::IsQuiet() const
{
    // Renderer pages are quiet regardless of the process-wide flag; it is read on each call, so a
    // change of quiet mode holds from the next dialog on.
    return m_alwaysQuiet || IsQuietMode();
}

bool CWebPage::IsUnattended() const
{
    // Wider than IsQuiet: a running check also counts. Navigation policy and new windows go by
    // this, while script dialogs and file choosers go by IsQuiet alone.
    return IsQuiet() || GetRunState() == kRunChecking;
}

void CWebPage::NoteSuppressed(const char* what)
{
    // Refused navigations and frames also raise this count, but they do it directly in
    // acceptNavigationRequest with their own log lines.
    ++m_suppressed;
    LogPrintf(LOG_TRACE, "CWebPage: %s suppressed on %s\n", what, url().toString().toUtf8().constData());
}

void CWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    // Quiet, the alert is dropped and the script goes on at once.
    if (IsQuiet()) {
        NoteSuppressed("alert");
        return;
    }
    QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool CWebPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    if (IsQuiet()) {
        NoteSuppressed("confirm");
        // False is what a dismissed confirm returns, so the script sees Cancel.
        return false;
    }
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool CWebPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                                QString* result)
{
    if (IsQuiet()) {
        NoteSuppressed("prompt");
        // Returning false leaves result untouched and makes the script's prompt() give null, as on
        // Cancel.
        return false;
    }
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

QWebEnginePage* CWebPage::createWindow(WebWindowType /*type*/)
{
    // Attended, the new-window hook already had the request; a refused one gets no page.
    if (IsUnattended())
        NoteSuppressed("window.open");
    // No window is ever created through this override, attended or not. Only the unattended case
    // is counted, since an attended request already went to the hook from newWindowRequested.
    return nullptr;
}

QStringList CWebPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                  const QStringList& acceptedMimeTypes)
{
    if (IsQuiet()) {
        NoteSuppressed("file chooser");
        // An empty list means no file was chosen, so the page's file input stays empty.
        return {};
    }
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

namespace {

BrowserNavigationKind KindOf(QWebEnginePage::NavigationType type)
{
    // Engine types map one to one onto the host's kinds; any type not listed becomes Other.
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return BrowserNavigationKind::LinkClick;
    case QWebEnginePage::NavigationTypeTyped:
        return BrowserNavigationKind::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return BrowserNavigationKind::Form;
    case QWebEnginePage::NavigationTypeBackForward:
        return BrowserNavigationKind::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return BrowserNavigationKind::Reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return BrowserNavigationKind::Redirect;
    default:
        return BrowserNavigationKind::Other;
    }
}

} // namespace

bool CWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The fully encoded form is what is logged and what BeforeNavigate receives.
    const std::string address = EngineText(url.toString(QUrl::FullyEncoded));
    // The renderer's pages load only what the renderer asks for; the rules are the visible view's.
    if (isMainFrame && !m_alwaysQuiet) {
        // AskHost needs someone to ask, and only the events can answer, so a page with no events
        // refuses it rather than letting it through.
        NavigationVerdict verdict = DecideMainFrameNavigation(url, IsUnattended());
        if (verdict == NavigationVerdict::Refuse || (verdict == NavigationVerdict::AskHost && m_events == nullptr)) {
            ++m_suppressed;
            LogPrintf(LOG_TRACE, "CWebPage: navigation to %s refused\n",
                      std::string(Utf8Truncate(address, 255)).c_str());
            return false;
        }
    }
    // An own page holds no frame of anybody else's: the channel's transport reaches every frame.
    if (!isMainFrame && m_bridge && !m_bridge->AcceptsFrame(url)) {
        ++m_suppressed;
        LogPrintf(LOG_TRACE, "CWebPage: frame %s refused in an own page\n",
                  std::string(Utf8Truncate(address, 255)).c_str());
        return false;
    }
    // The events may veto any navigation, main frame or sub-frame, once the page's own rules have
    // passed; a veto is not counted as suppressed.
    if (m_events != nullptr && !m_events->BeforeNavigate(address, isMainFrame, KindOf(type)))
        return false;
    // The bridge hears of a main-frame navigation only after every check has passed, so a refused
    // or vetoed one never reaches it.
    if (isMainFrame && m_bridge)
        m_bridge->NoteMainFrameNavigation(url);
    return true;
}

void CWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                        int /*lineNumber*/, const QString& /*sourceID*/)
{
    // Only errors are logged; warnings, info and debug messages are dropped.
    if (level != ErrorMessageLevel)
        return;
    std::string text = EngineText(message);
    // Control bytes, newline included, become spaces, so each message stays on one log line; bytes
    // of 0x80 and up, parts of UTF-8 characters, are left as they are.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    // Line number and source are not logged, and the text is bounded by Utf8Truncate to 255.
    LogPrintf(LOG_TRACE, "CWebPage: script error: %s\n", std::string(Utf8Truncate(text, 255)).c_str());
}
