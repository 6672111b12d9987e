// The visible view over the web engine.
#include "engines/browser/WebEngineView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "engines/browser/DocumentQueries.h"
#include "engines/browser/EngineProfile.h"
#include "engines/browser/EngineWaits.h"
#include "engines/browser/ExternalBridge.h"
#include "engines/browser/NavigationPolicy.h"
#include "engines/browser/WebPage.h"
#include "foundation/DebugLog.h"
#include "foundation/RunState.h"

namespace {

// The factors the engine accepts, in percent.
constexpr int kEngineZoomMin = 25;
constexpr int kEngineZoomMax = 500;
constexpr int kDocumentFactsTimeoutMs = 5000;

} // namespace

// Builds the view over its own profile and page with scripts and the PDF viewer on and plugins
// off, puts the external bridge into the page, and connects the page's signals so that load,
// title, address, hover, progress and back/forward changes reach the events handler set later.
CWebEngineView::CWebEngineView()
{
    // A navigation that turns into a download ends as a failed load.
    m_profile = MakeEngineProfile([this] {
        // m_busy is cleared before EndLoad so that a deferred stopped-load check sees no load
        // under way, and m_loadFailed makes that check end as not ok.
        m_busy = false;
        m_loadFailed = true;
        EndLoad(false);
    });
    m_view = new QWebEngineView();
    m_page = new CWebPage(m_profile.get(), nullptr, false);
    m_view->setPage(m_page);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    m_bridge = new CExternalBridge(m_page);
    m_page->SetExternalBridge(m_bridge);

    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            // Each start gets a new number, so the deferred check of a stopped load can tell that
            // a newer load began after it.
            ++m_loadSequence;
            m_busy = true;
            m_documentComplete = 0;
            m_loadFailed = false;
            ReapplyZoom();
            // m_loading is true from the first start to EndLoad, so several starts before one end
            // (a redirect or a replacing navigation) send DownloadBegin only once.
            if (!m_loading) {
                m_loading = true;
                if (m_events) {
                    m_events->StatusText(std::string());
                    m_events->DownloadBegin();
                }
            }
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_busy = false;
            // The flag comes from NavigateUrl with kNavNoHistory and is cleared only here, so
            // after a failed load it still applies to the next load that succeeds.
            if (m_clearHistoryOnLoad) {
                m_clearHistoryOnLoad = false;
                m_page->history()->clear();
            }
            ReapplyZoom();
            EndLoad(true);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_busy = false;
            m_loadFailed = true;
            LogPrintf(LOG_TRACE, "CWebEngineView: load of %s failed (%d)\n", info.url().toString().toUtf8().constData(),
                      info.errorCode());
            EndLoad(false);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus: {
            // A newer navigation replaced this one, or a document the engine shows its own way
            // (a PDF): their own end sets the flag. An address of another program never
            // becomes a load: the view keeps its document and the load has ended.
            m_busy = false;
            if (IsWebAddress(info.url()))
                break;
            // The check waits for a zero-time timer so that a start already queued behind this
            // stop runs first. For example, stopped at sequence 5: if a new start makes it 6, or a
            // load set m_busy again, no end is reported.
            const uint64_t stopped = m_loadSequence;
            QTimer::singleShot(0, m_page, [this, stopped] {
                if (m_loadSequence == stopped && !m_busy)
                    EndLoad(!m_loadFailed);
            });
            break;
        }
        }
    });
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         LogPrintf(LOG_TRACE, "CWebEngineView: render process ended (%d, %d)\n",
                                   static_cast<int>(status), exitCode);
                         // A render process that ended takes the load down with it: it ends at
                         // once as failed.
                         m_busy = false;
                         m_loadFailed = true;
                         EndLoad(false);
                     });
    QObject::connect(m_page, &QWebEnginePage::titleChanged, m_page, [this](const QString& title) {
        m_title = EngineText(title);
        if (m_events)
            m_events->Title(m_title);
    });
    QObject::connect(m_page, &QWebEnginePage::urlChanged, m_page, [this](const QUrl& url) {
        if (m_events)
            m_events->NavigateComplete(EngineText(url.toString(QUrl::FullyEncoded)));
    });
    QObject::connect(m_page, &QWebEnginePage::linkHovered, m_page, [this](const QString& url) {
        if (m_events)
            m_events->StatusText(EngineText(url));
    });
    QObject::connect(m_page, &QWebEnginePage::loadProgress, m_page, [this](int progress) {
        if (m_events && m_loading)
            m_events->Progress(progress, 100);
    });
    // Both the Back and Forward actions call this, and it always sends the enabled state of both
    // together.
    auto commandState = [this] {
        if (m_events && m_page)
            m_events->CommandState(m_page->action(QWebEnginePage::Back)->isEnabled(),
                                   m_page->action(QWebEnginePage::Forward)->isEnabled());
    };
    QObject::connect(m_page->action(QWebEnginePage::Back), &QAction::changed, m_page, commandState);
    QObject::connect(m_page->action(QWebEnginePage::Forward), &QAction::changed, m_page, commandState);
}

void CWebEngineView::SetEvents(IBrowserViewEvents* events)
{
    // The page gets the same handler, so events it raises itself go to the same place as the
    // view's.
    m_events = events;
    if (m_page)
        m_page->SetEvents(events);
}

void CWebEngineView::SetScriptInterface(IScriptInterface* script)
{
    if (m_bridge)
        m_bridge->SetInterface(script);
}

// Called from every end of a load. It marks the document complete even when no load was pending,
// but sends events only once per load, while m_loading is still set.
void CWebEngineView::EndLoad(bool ok)
{
    // A refused or failed navigation keeps the document it would have replaced.
    if (m_bridge)
        m_bridge->SyncWithPage();
    m_documentComplete = 1;
    if (!m_loading)
        return;
    m_loading = false;
    if (m_events == nullptr)
        return;
    // The handler is kept so that a change of m_events during DocumentComplete can be noticed
    // after the call returns.
    IBrowserViewEvents* events = m_events;
    events->DocumentComplete(CurrentUrl(), ok);
    // The document-complete handler may have started another load or removed the events.
    if (m_events != events || m_loading)
        return;
    events->StatusText(std::string("Done"));
    // A progress of -1 tells the handler that the progress display is over.
    events->Progress(-1, 100);
    events->DownloadComplete();
}

// The comparison is in whole percent: a factor of 1.1 rounds to 110, and with m_zoomPercent at 110
// nothing is set again.
void CWebEngineView::ReapplyZoom()
{
    // The engine restores a zoom it keeps per host when a load starts; the view's own holds.
    if (m_page && qRound(m_page->zoomFactor() * 100) != m_zoomPercent)
        m_page->setZoomFactor(m_zoomPercent / 100.0);
}

CWebEngineView::~CWebEngineView()
{
    if (m_page) {
        // Detached first, so nothing the page raises from here on reaches the events handler or
        // the bridge of this object.
        m_page->SetEvents(nullptr);
        m_page->SetExternalBridge(nullptr);
    }
    m_events = nullptr;
    // The page goes before its profile, the view with it. While a member of window.external is
    // under way (its nested loop deleted this view) the channel still answers through the page:
    // they go once the call returned.
    QPointer<QWebEngineView> view = m_view;
    QPointer<CWebPage> page = m_page;
    // The profile leaves the unique_ptr so that it is not deleted with this object before the
    // page; cleanup deletes the view, then the page, then the profile.
    QWebEngineProfile* profile = m_profile.release();
    auto cleanup = [view, page, profile] {
        delete view.data();
        delete page.data();
        delete profile;
    };
    // During a bridge call the deletion is handed to the bridge to run after the call; otherwise
    // the bridge is released with nothing to run and everything goes at once.
    if (m_bridge && m_bridge->InCall()) {
        // Nothing of this object may run any more: its handlers have the page or the profile
        // as their context.
        if (page) {
            // Handlers on the page and on its Back and Forward actions all use the page as
            // context, so disconnecting by that context removes every one of them that this
            // constructor made.
            QObject::disconnect(page, nullptr, page, nullptr);
            QObject::disconnect(page->action(QWebEnginePage::Back), nullptr, page, nullptr);
            QObject::disconnect(page->action(QWebEnginePage::Forward), nullptr, page, nullptr);
        }
        QObject::disconnect(profile, nullptr, profile, nullptr);
        // The view stays alive until the call ends, so it is hidden to stop it showing in the
        // meantime.
        if (view)
            view->hide();
        m_bridge->Release(cleanup);
        return;
    }
    if (m_bridge)
        m_bridge->Release({});
    cleanup();
}

QWebEnginePage* CWebEngineView::DocumentPage() const
{
    return m_page.data();
}

bool CWebEngineView::NavigateUrl(std::string_view address, uint32_t flags)
{
    // Refused with false while the program exits, for an empty address, or when the page or view
    // is gone, and no state is changed then.
    if (GetRunState() == kRunExiting || address.empty() || m_page.isNull() || m_view.isNull())
        return false;
    m_documentComplete = 0;
    m_loadFailed = false;
    // Busy is set before the load begins, so a deferred stopped-load check left by the previous
    // navigation sees m_busy and reports no end.
    m_busy = true;
    m_clearHistoryOnLoad = (flags & kNavNoHistory) != 0;
    // QUrl built from a QString parses in tolerant mode, so the address may be corrected rather
    // than refused.
    QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
    // Both headers ask the server and any caches for a fresh answer, and this is passed through a
    // full request object instead of the bare address.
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
    // An empty string when the page is gone.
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
    // Flags of 0: the home page keeps its history entry and may come from the cache.
    NavigateUrl(homeAddress, 0);
}

void CWebEngineView::Stop()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

int CWebEngineView::GetZoomPercent() const
{
    return m_zoomPercent;
}

void CWebEngineView::SetZoomPercent(int percent)
{
    // The engine ignores factors outside its range.
    if (percent < kEngineZoomMin || percent > kEngineZoomMax)
        return;
    m_zoomPercent = percent;
    if (m_page)
        m_page->setZoomFactor(percent / 100.0);
}

bool CWebEngineView::CanGoBack() const
{
    // This asks the history directly, while the events handler learns the same from the Back and
    // Forward actions.
    return m_page && m_page->history()->canGoBack();
}

bool CWebEngineView::CanGoForward() const
{
    return m_page && m_page->history()->canGoForward();
}

void CWebEngineView::ReloadBypassingCache()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

std::optional<BrowserZoomRange> CWebEngineView::GetZoomRange() const
{
    // Always the engine's fixed range, whether or not a page exists.
    return BrowserZoomRange{kEngineZoomMin, kEngineZoomMax};
}

void CWebEngineView::Focus()
{
    if (m_view)
        m_view->setFocus();
}

void CWebEngineView::RepaintNow()
{
    if (m_view)
        m_view->repaint();
}

std::optional<BrowserDocumentFacts> CWebEngineView::GetDocumentFacts()
{
    // The script returns a two-item array: the content type, and the lowercased text, which is the
    // body text for plain text and the whole markup otherwise. No answer, or any other shape,
    // gives nullopt.
    std::optional<std::string> json = RunScriptSync(
        "JSON.stringify([document.contentType || '', "
        "document.contentType === 'text/plain' && document.body ? document.body.textContent.toLowerCase() : "
        "document.documentElement ? document.documentElement.outerHTML.toLowerCase() : ''])",
        kDocumentFactsTimeoutMs);
    if (!json)
        return std::nullopt;
    QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromStdString(*json));
    if (!parsed.isArray() || parsed.array().size() != 2)
        return std::nullopt;
    return BrowserDocumentFacts{parsed.array().at(0).toString().toStdString(),
                                parsed.array().at(1).toString().toStdString()};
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
    // The rectangle comes in document pixels and is scaled by the zoom before it is mapped to the
    // screen: a left of 100 at a zoom of 1.5 is 150 pixels from the view's left.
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
    // The highlight color at half opacity, and mouse events pass through to whatever lies below
    // it.
    overlay->setWindowOpacity(0.5);
    overlay->setGeometry(screenRect.left, screenRect.top, screenRect.width, screenRect.height);
    overlay->show();
    QElapsedTimer clock;
    clock.start();
    // The only condition is elapsed time, so the overlay stays up for durationMs while the wait
    // keeps events flowing.
    CEngineWait wait([&clock, durationMs] { return clock.elapsed() >= durationMs; });
    wait.Run(-1);
    // The overlay is gone before the view is asked to repaint, so the area under it is drawn
    // afresh.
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
    // Only the HTTP cache of this view's own profile is cleared.
    if (m_profile)
        m_profile->clearHttpCache();
}
