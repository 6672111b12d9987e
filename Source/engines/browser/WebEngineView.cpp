// The visible view over the web engine.
#include "engines/browser/WebEngineView.h"

#include <QElapsedTimer>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "engines/browser/DocumentQueries.h"
#include "engines/browser/EngineProfile.h"
#include "engines/browser/EngineWaits.h"
#include "engines/browser/WebPage.h"
#include "foundation/DebugLog.h"
#include "foundation/RunState.h"

CWebEngineView::CWebEngineView()
{
    // A navigation that turns into a download ends as a failed load.
    m_profile = MakeEngineProfile([this] {
        m_busy = false;
        m_documentComplete = 1;
        m_loadFailed = true;
    });
    m_view = new QWebEngineView();
    m_page = new CWebPage(m_profile.get(), nullptr, false);
    m_view->setPage(m_page);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);

    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_busy = true;
            m_documentComplete = 0;
            m_loadFailed = false;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_busy = false;
            m_documentComplete = 1;
            if (m_clearHistoryOnLoad) {
                m_clearHistoryOnLoad = false;
                m_page->history()->clear();
            }
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_busy = false;
            m_documentComplete = 1;
            m_loadFailed = true;
            LogPrintf(LOG_TRACE, "CWebEngineView: load of %s failed (%d)\n", info.url().toString().toUtf8().constData(),
                      info.errorCode());
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // A newer navigation replaced this one; its own end sets the flag.
            m_busy = false;
            break;
        }
    });
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         LogPrintf(LOG_TRACE, "CWebEngineView: render process ended (%d, %d)\n",
                                   static_cast<int>(status), exitCode);
                         m_busy = false;
                         m_documentComplete = 1;
                         m_loadFailed = true;
                     });
    QObject::connect(m_page, &QWebEnginePage::titleChanged, m_page,
                     [this](const QString& title) { m_title = EngineText(title); });
}

CWebEngineView::~CWebEngineView()
{
    // The page goes before its profile, the view with it.
    delete m_view.data();
    delete m_page.data();
    m_profile.reset();
}

QWebEnginePage* CWebEngineView::DocumentPage() const
{
    return m_page.data();
}

bool CWebEngineView::NavigateUrl(std::string_view address, uint32_t flags)
{
    if (GetRunState() == kRunExiting || address.empty() || m_page.isNull() || m_view.isNull())
        return false;
    m_documentComplete = 0;
    m_loadFailed = false;
    m_busy = true;
    m_clearHistoryOnLoad = (flags & kNavNoHistory) != 0;
    QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
    if ((flags & kNavNoCacheRead) != 0) {
        QWebEngineHttpRequest request(url);
        request.setHeader("Cache-Control", "no-cache");
        request.setHeader("Pragma", "no-cache");
        m_page->load(request);
    } else {
        m_page->load(url);
    }
    return true;
}

std::string CWebEngineView::CurrentUrl() const
{
    return m_page.isNull() ? std::string() : m_page->url().toString(QUrl::FullyEncoded).toStdString();
}

void CWebEngineView::Refresh()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Reload);
}

void CWebEngineView::Back()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Back);
}

void CWebEngineView::Forward()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Forward);
}

void CWebEngineView::Home(std::string_view homeAddress)
{
    NavigateUrl(homeAddress, 0);
}

void CWebEngineView::Stop()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

int CWebEngineView::GetZoomPercent() const
{
    return m_page ? qRound(m_page->zoomFactor() * 100) : 100;
}

void CWebEngineView::SetZoomPercent(int percent)
{
    if (m_page)
        m_page->setZoomFactor(percent / 100.0);
}

bool CWebEngineView::CanGoBack() const
{
    return m_page && m_page->history()->canGoBack();
}

std::vector<BrowserLinkElement> CWebEngineView::GetLinkCollection()
{
    return QueryLinkCollection(DocumentPage());
}

std::vector<std::string> CWebEngineView::GetAnchorHrefs()
{
    return QueryAnchorHrefs(DocumentPage());
}

std::optional<BrowserRect> CWebEngineView::FocusLinkElement(size_t index)
{
    std::optional<BrowserRect> rect = FocusLinkCollectionItem(DocumentPage(), index);
    if (!rect || m_view.isNull())
        return std::nullopt;
    double zoom = m_page ? m_page->zoomFactor() : 1.0;
    QPoint topLeft = m_view->mapToGlobal(QPoint(qRound(rect->left * zoom), qRound(rect->top * zoom)));
    return BrowserRect{topLeft.x(), topLeft.y(), qRound(rect->width * zoom), qRound(rect->height * zoom)};
}

void CWebEngineView::FlashRect(const BrowserRect& screenRect, int durationMs)
{
    if (m_view.isNull())
        return;
    // A frameless window over the rectangle stands in for inverting the screen there.
    auto overlay = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setAutoFillBackground(true);
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    overlay->setPalette(palette);
    overlay->setWindowOpacity(0.5);
    overlay->setGeometry(screenRect.left, screenRect.top, screenRect.width, screenRect.height);
    overlay->show();
    QElapsedTimer clock;
    clock.start();
    CEngineWait wait([&clock, durationMs] { return clock.elapsed() >= durationMs; });
    wait.Run(-1);
    overlay.reset();
    if (m_view)
        m_view->update();
}

std::optional<BrowserImage> CWebEngineView::Grab()
{
    return SettleAndGrab(m_view.data());
}

void CWebEngineView::ClearCache()
{
    if (m_profile)
        m_profile->clearHttpCache();
}
