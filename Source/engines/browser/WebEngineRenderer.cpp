// The hidden renderer over the web engine.
#include "engines/browser/WebEngineRenderer.h"

#include <QElapsedTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>

#include "engines/browser/DocumentQueries.h"
#include "engines/browser/EngineProfile.h"
#include "engines/browser/EngineWaits.h"
#include "engines/browser/WebPage.h"
#include "foundation/DebugLog.h"
#include "foundation/RunState.h"

namespace {

// The document's own completion may be lost: after this long the loop asks for it.
constexpr qint64 kReadyStatePollAfterMs = 1000;
constexpr qint64 kReadyStatePollEveryMs = 100;

bool IsLoadableScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

} // namespace

CWebEngineRenderer::CWebEngineRenderer(std::string_view userAgent)
{
    // A navigation that turns into a download is refused and ends the load as failed.
    m_profile = MakeEngineProfile([this] {
        if (!m_waitingForBlank)
            NoteFailure("the answer was a download");
    });
    m_engineAgent = m_profile->httpUserAgent();
    m_view = new QWebEngineView();
    m_page = new CWebPage(m_profile.get(), nullptr, true);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_page->setAudioMuted(true);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // A failed load stays blank instead of showing the engine's own error text.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    SetUserAgent(userAgent);
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->show();

    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
            info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        // A late end of the empty document must not end the wait for the page, nor the reverse.
        if ((info.url().scheme() == QLatin1String("data")) != m_waitingForBlank)
            return;
        m_loadEnded = true;
        // An HTTP error answer is a page like any other.
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
            info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            LogPrintf(LOG_TRACE, "CWebEngineRenderer: load failed (domain %d, code %d)\n",
                      static_cast<int>(info.errorDomain()), info.errorCode());
            NoteFailure("the load failed");
        }
    });
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         LogPrintf(LOG_TRACE, "CWebEngineRenderer: render process ended (%d, %d)\n",
                                   static_cast<int>(status), exitCode);
                         NoteFailure("the render process ended");
                     });
}

CWebEngineRenderer::~CWebEngineRenderer()
{
    // The page goes before its profile, the view with it.
    delete m_view.data();
    delete m_page.data();
    m_profile.reset();
}

QWebEnginePage* CWebEngineRenderer::DocumentPage() const
{
    return m_page.data();
}

void CWebEngineRenderer::NoteFailure(const char* why)
{
    LogPrintf(LOG_TRACE, "CWebEngineRenderer: no picture: %s\n", why);
    m_loadEnded = true;
    m_loadFailed = true;
    m_canSnap = false;
}

void CWebEngineRenderer::SetUserAgent(std::string_view userAgent)
{
    if (m_profile)
        m_profile->setHttpUserAgent(
            userAgent.empty() ? m_engineAgent
                              : QString::fromUtf8(userAgent.data(), static_cast<qsizetype>(userAgent.size())));
}

BrowserLoadOutcome CWebEngineRenderer::Load(std::string_view address, int width, int height, int timeoutMs)
{
    m_canSnap = false;
    if (m_page.isNull() || m_view.isNull())
        return BrowserLoadOutcome::Failed;
    // The encoded form is taken as it is: a tolerant parse would decode or re-encode parts of it.
    QUrl url = QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    if (!url.isValid() || !IsLoadableScheme(url.scheme())) {
        LogPrintf(LOG_ERRORS, "CWebEngineRenderer::Load: not an http, https or file address\n");
        return BrowserLoadOutcome::Failed;
    }
    m_view->resize(width, height);
    // The view shows the last page until the next one's answer arrives, which for a server that
    // never answers (or a download, or an empty answer) is never: start from an empty document,
    // so that such a page is not pictured as the page before.
    m_waitingForBlank = true;
    m_loadEnded = false;
    m_loadFailed = false;
    m_page->setHtml(QString());
    CEngineWait blank([this] { return m_loadEnded; });
    blank.Run(std::min(timeoutMs, kRendererBlankMs), m_view.data());
    m_waitingForBlank = false;
    if (IsStoppingOrExiting(GetRunState()))
        return BrowserLoadOutcome::Stopped;
    if (m_page.isNull() || m_view.isNull())
        return BrowserLoadOutcome::Failed;

    m_loadEnded = false;
    m_loadFailed = false;
    m_page->load(url);
    BrowserLoadOutcome outcome = WaitForPage(timeoutMs);
    if (m_page.isNull())
        return BrowserLoadOutcome::Failed;
    if (outcome == BrowserLoadOutcome::Stopped)
        m_page->triggerAction(QWebEnginePage::Stop);
    // No load leaves a history entry: the history never grows.
    m_page->history()->clear();
    m_canSnap = outcome == BrowserLoadOutcome::Complete || outcome == BrowserLoadOutcome::TimedOut;
    return outcome;
}

BrowserLoadOutcome CWebEngineRenderer::WaitForPage(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 nextPoll = kReadyStatePollAfterMs;
    CEngineWait wait([&] {
        if (m_loadEnded)
            return true;
        if (clock.elapsed() < nextPoll)
            return false;
        // One query at a time, never past the limit: the wait asks again only after it returned.
        int limit =
            static_cast<int>(std::min<qint64>(kRendererReadyQueryMs, std::max<qint64>(1, timeoutMs - clock.elapsed())));
        bool complete = QueryLoadedReadyState(m_page.data(), limit) == "complete";
        nextPoll = clock.elapsed() + kReadyStatePollEveryMs;
        return complete;
    });
    bool ended = wait.Run(timeoutMs, m_view.data());
    if (IsStoppingOrExiting(GetRunState()))
        return BrowserLoadOutcome::Stopped;
    if (m_page.isNull() || m_view.isNull() || m_loadFailed)
        return BrowserLoadOutcome::Failed;
    if (!ended) {
        LogPrintf(LOG_TRACE, "CWebEngineRenderer::Load time-out after %d ms\n", timeoutMs);
        return BrowserLoadOutcome::TimedOut;
    }
    return BrowserLoadOutcome::Complete;
}

std::optional<BrowserImage> CWebEngineRenderer::Snap()
{
    if (!m_canSnap || m_view.isNull())
        return std::nullopt;
    std::optional<BrowserImage> picture = SettleAndGrab(m_view.data());
    // The render process may have ended during the wait: its last picture is no page.
    if (!m_canSnap)
        return std::nullopt;
    return picture;
}
