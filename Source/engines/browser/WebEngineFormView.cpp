// The form view over the web engine.
//
// The page's own content runs no script (JavascriptEnabled governs the main world only), so it
// can neither reach the channel nor change what the binding sends. The channel lives in the
// application's script world, where the engine's qwebchannel.js and our binding are injected once
// the document is ready. The page never navigates anywhere but to the address it was shown, and
// every call of the channel is checked against the document shown at the moment of the call.
#include "engines/browser/WebEngineFormView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "engines/browser/EngineProfile.h"
#include "engines/browser/EngineScripts.h"
#include "engines/browser/EngineWaits.h"
#include "foundation/DebugLog.h"
#include "foundation/Utf8.h"

namespace {

QWebEngineScript MakeScript(const char* name, const QString& source)
{
    return MakeMainFrameScript(name, source, QWebEngineScript::DocumentReady, QWebEngineScript::ApplicationWorld);
}

std::string Shortened(const QUrl& url)
{
    return std::string(Utf8Truncate(EngineText(url.toString(QUrl::FullyEncoded)), 255));
}

} // namespace

FormValues ParseFormJson(const QString& json)
{
    FormValues values;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    for (const QJsonValue& entry : document.array()) {
        const QJsonArray field = entry.toArray();
        if (field.size() != 3 || !field.at(0).isString() || !field.at(2).isBool())
            continue;
        const QJsonValue value = field.at(1);
        std::string text;
        if (value.isBool())
            text = value.toBool() ? "true" : "false";
        else if (value.isString())
            text = EngineText(value.toString());
        else
            continue;
        values.Add(EngineText(field.at(0).toString()), std::move(text), field.at(2).toBool());
    }
    return values;
}

void CFormChannelObject::ok(const QString& form)
{
    m_view.Receive(CWebEngineFormView::Request::Ok, form);
}

void CFormChannelObject::cancel()
{
    m_view.Receive(CWebEngineFormView::Request::Cancel, QString());
}

void CFormChannelObject::importFile()
{
    m_view.Receive(CWebEngineFormView::Request::Import, QString());
}

void CFormChannelObject::exportFile(const QString& form)
{
    m_view.Receive(CWebEngineFormView::Request::Export, form);
}

CFormPage::CFormPage(QWebEngineProfile* profile) : CWebPage(profile, nullptr, false)
{
    RefuseNewWindows();
}

bool CFormPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/, bool isMainFrame)
{
    if (isMainFrame && !m_allowed.isEmpty() && url == m_allowed)
        return true;
    LogPrintf(LOG_TRACE, "CFormPage: navigation to %s refused\n", Shortened(url).c_str());
    return false;
}

CWebEngineFormView::CWebEngineFormView()
{
    m_profile = MakeEngineProfile({});
    m_page = new CFormPage(m_profile.get());
    m_view = new QWebEngineView();
    m_view->setObjectName(QStringLiteral("formView"));
    m_view->setPage(m_page);
    // No context menu: its entries (back, reload, view source) would go where the page may not.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    m_object = std::make_unique<CFormChannelObject>(*this);
    m_channel = std::make_unique<QWebChannel>();
    m_channel->registerObject(QStringLiteral("form"), m_object.get());
    QWebEngineScriptCollection& scripts = m_page->scripts();
    scripts.insert(MakeScript("quorvale-form-webchannel", ResourceScriptText(":/qtwebchannel/qwebchannel.js")));
    scripts.insert(MakeScript("quorvale-form-binding", ResourceScriptText(":/web/formbinding.js")));

    // A navigation elsewhere is refused before it loads: the engine still reports its start and
    // its end, and the shown document stays.
    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page, [this](const QWebEngineLoadingInfo& info) {
        if (m_page.isNull() || info.url() != m_page->Allowed())
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_loaded = false;
            m_loadFailed = false;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_loaded = ShowsAllowedAddress();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_loaded = false;
            m_loadFailed = true;
            LogPrintf(LOG_TRACE, "CWebEngineFormView: load of %s failed (%d)\n", Shortened(info.url()).c_str(),
                      info.errorCode());
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        }
    });
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         LogPrintf(LOG_TRACE, "CWebEngineFormView: render process ended (%d, %d)\n",
                                   static_cast<int>(status), exitCode);
                         m_loaded = false;
                         m_loadFailed = true;
                     });
}

CWebEngineFormView::~CWebEngineFormView()
{
    m_handler = nullptr;
    // The view and the page go before the channel the page holds and the profile they use.
    delete m_view.data();
    delete m_page.data();
    m_channel.reset();
    m_object.reset();
    m_profile.reset();
}

QWebEnginePage* CWebEngineFormView::DocumentPage() const
{
    return m_page.data();
}

bool CWebEngineFormView::ShowsAllowedAddress() const
{
    return m_page && !m_page->Allowed().isEmpty() && m_page->url() == m_page->Allowed();
}

bool CWebEngineFormView::Show(std::string_view fileUrl)
{
    QUrl url(QString::fromUtf8(fileUrl.data(), static_cast<qsizetype>(fileUrl.size())));
    if (!url.isValid() || !url.isLocalFile() || m_page.isNull())
        return false;
    m_page->Allow(url);
    // The channel goes on with the first address: the page never shows another document.
    if (m_page->webChannel() == nullptr)
        m_page->setWebChannel(m_channel.get(), QWebEngineScript::ApplicationWorld);
    m_loaded = false;
    m_loadFailed = false;
    m_page->load(url);
    return true;
}

void CWebEngineFormView::FocusElement(std::string_view id)
{
    if (m_view)
        m_view->setFocus();
    const QString idText = QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
    // The id goes in as a JSON string.
    const QByteArray quoted = QJsonDocument(QJsonArray{idText}).toJson(QJsonDocument::Compact);
    const std::string js = "(function(){var e=document.getElementById(" +
                           quoted.mid(1, quoted.size() - 2).toStdString() +
                           ");if(!e)return false;e.focus();if(e.select)e.select();return true;})()";
    RunScriptSync(js, kQueryTimeoutMs);
}

void CWebEngineFormView::Receive(Request request, const QString& form)
{
    // A call of another document (one that was replaced, or a load under way) does nothing.
    if (!m_loaded || !ShowsAllowedAddress()) {
        LogPrintf(LOG_TRACE, "CWebEngineFormView: a call of %s refused\n",
                  m_page ? Shortened(m_page->url()).c_str() : "no page");
        return;
    }
    FormValues values;
    if (request == Request::Ok || request == Request::Export)
        values = ParseFormJson(form);
    // From the event loop: the channel's answer is sent first, and the handler may run a modal
    // loop, show the page again or end the view's owner.
    QTimer::singleShot(0, m_object.get(), [this, request, values = std::move(values)] {
        IHtmlFormEvents* handler = m_handler;
        if (handler == nullptr)
            return;
        switch (request) {
        case Request::Ok:
            handler->Ok(values);
            break;
        case Request::Cancel:
            handler->Cancel();
            break;
        case Request::Import:
            handler->Import();
            break;
        case Request::Export:
            handler->Export(values);
            break;
        }
    });
}
