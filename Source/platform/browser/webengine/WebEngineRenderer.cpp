// The hidden renderer over the web engine.
#include "platform/browser/webengine/WebEngineRenderer.h"

#include <QElapsedTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>

#include "foundation/DebugLog.h"
#include "foundation/RunState.h"
#include "platform/browser/webengine/DocumentQueries.h"
#include "platform/browser/webengine/EngineProfile.h"
#include "platform/browser/webengine/EngineWaits.h"
#include "platform/browser/webengine/WebPage.h"

namespace {

// The document's own completion may be lost: after this long the loop asks for it.
constexpr qint64 kReadyStatePollAfterMs = 1000;
constexpr qint64 kReadyStatePollEveryMs = 100;
constexpr int kReadyStateQueryMs = 1000;
// The empty document each load starts from comes without the network.
constexpr int kBlankLoadMs = 1000;

} // namespace

CWebEngineRenderer::CWebEngineRenderer(std::string_view userAgent)
{
    m_profile = MakeEngineProfile([this] { m_loadEnded = true; });
    if (!userAgent.empty())
        m_profile->setHttpUserAgent(QString::fromUtf8(userAgent.data(), static_cast<qsizetype>(userAgent.size())));
    m_view = new QWebEngineView();
    m_page = new CWebPage(m_profile.get(), nullptr, true);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->show();

    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
            info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            m_loadEnded = true;
            m_loadOk = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
        }
    });
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus, int) { m_loadEnded = true; });
}

CWebEngineRenderer::~CWebEngineRenderer()
{
    delete m_view.data();
    delete m_page.data();
    m_profile.reset();
}

QWebEnginePage* CWebEngineRenderer::DocumentPage() const
{
    return m_page.data();
}

bool CWebEngineRenderer::Load(std::string_view address, int width, int height, int timeoutMs)
{
    if (m_page.isNull() || m_view.isNull() || address.empty())
        return false;
    m_view->resize(width, height);
    // The view shows the last page until the next one's answer arrives, which for a server that
    // never answers (or a download, or an empty answer) is never: start from an empty document,
    // so that such a page is not pictured as the page before.
    m_loadEnded = false;
    m_page->setHtml(QString());
    CEngineWait blank([this] { return m_loadEnded; });
    blank.Run(std::min(timeoutMs, kBlankLoadMs), m_view.data());
    if (m_page.isNull() || m_view.isNull())
        return false;
    m_loadEnded = false;
    m_loadOk = false;
    m_stopped = false;
    m_page->load(QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()))));
    QElapsedTimer clock;
    clock.start();
    qint64 nextPoll = kReadyStatePollAfterMs;
    CEngineWait wait([&] {
        if (m_loadEnded)
            return true;
        if (clock.elapsed() < nextPoll)
            return false;
        // One query at a time: the wait asks again only after this one returned.
        int limit =
            static_cast<int>(std::min<qint64>(kReadyStateQueryMs, std::max<qint64>(1, timeoutMs - clock.elapsed())));
        bool complete = QueryReadyState(m_page.data(), limit) == "complete";
        nextPoll = clock.elapsed() + kReadyStatePollEveryMs;
        if (complete)
            m_loadOk = true;
        return complete;
    });
    bool ended = wait.Run(timeoutMs, m_view.data());
    if (IsStoppingOrExiting(GetRunState())) {
        m_stopped = true;
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
        return false;
    }
    if (!ended) {
        LogPrintf(LOG_TRACE, "CWebEngineRenderer::Load time-out after %d ms\n", timeoutMs);
        // Whatever the page has drawn by now is what the snapshot shows.
        return !m_view.isNull();
    }
    return m_loadOk || m_loadEnded;
}

std::optional<BrowserImage> CWebEngineRenderer::Snap()
{
    if (m_stopped || m_view.isNull())
        return std::nullopt;
    return SettleAndGrab(m_view.data());
}
