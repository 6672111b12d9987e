// window.external of the program's own pages over Qt WebChannel.
#include "engines/browser/ExternalBridge.h"

#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <climits>
#include <cmath>

#include "engines/browser/EngineScripts.h"
#include "engines/browser/EngineWaits.h"
#include "foundation/DebugLog.h"
#include "foundation/Utf8.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/ScriptInterface.h"

namespace {

const char* const kChannelScriptName = "quorvale-webchannel";
const char* const kShimScriptName = "quorvale-external";

QWebEngineScript MakeScript(const char* name, const QString& source)
{
    // Document creation in the main world: window.external is built before the page's own scripts
    // run, and it lives in the world those scripts share.
    return MakeMainFrameScript(name, source, QWebEngineScript::DocumentCreation, QWebEngineScript::MainWorld);
}

// The engine's channel script, in file: documents only (every own page is one), leaves only
// QWebChannel behind of its globals.
const QWebEngineScript& ChannelScript()
{
    // Built once per process and shared by every bridge; the wrapper returns at once outside file:
    // documents, so other pages get neither the channel code nor the QWebChannel global.
    static const QWebEngineScript script =
        MakeScript(kChannelScriptName, QStringLiteral("(function () {\nif (location.protocol !== 'file:') return;\n") +
                                           ResourceScriptText(":/qtwebchannel/qwebchannel.js") +
                                           QStringLiteral("\nwindow.QWebChannel = QWebChannel;\n}());\n"));
    return script;
}

const QWebEngineScript& ShimScript()
{
    static const QWebEngineScript script = MakeScript(kShimScriptName, ResourceScriptText(":/web/external.js"));
    return script;
}

// A CSS length at the zoom factor in the view widget's pixels; 0 for what is no finite number.
int Scaled(double cssPixels, double zoom)
{
    // E.g. 10.4 CSS pixels at zoom 1.5 gives round(15.6) = 16; NaN or infinity gives 0, and values
    // past the int range clamp to its ends.
    double value = std::round(cssPixels * zoom);
    if (!std::isfinite(value))
        return 0;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

CExternalBridge::CallScope::CallScope(CExternalBridge& bridge) : m_bridge(bridge)
{
    ++m_bridge.m_calls;
}

CExternalBridge::CallScope::~CallScope()
{
    // The outermost call ending is where a Release that came during a nested call is carried out.
    if (--m_bridge.m_calls == 0)
        m_bridge.AfterLastCall();
}

CExternalBridge::CExternalBridge(QWebEnginePage* page) : m_page(page)
{
    m_channel = new QWebChannel(this);
    // Registered under "external", so the page sees the bridge's properties and invokable members.
    m_channel->registerObject(QStringLiteral("external"), this);
    // The one writable property every object has; a page's message changes nothing here.
    connect(this, &QObject::objectNameChanged, this, [this] {
        if (!objectName().isEmpty())
            setObjectName(QString());
    });
    QWebEngineScriptCollection& scripts = page->scripts();
    scripts.insert(ChannelScript());
    scripts.insert(ShimScript());
    // The channel is set once, for the page's whole life, in the same main world the scripts run
    // in.
    page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
}

CExternalBridge::~CExternalBridge() = default;

void CExternalBridge::Release(std::function<void()> cleanup)
{
    m_released = true;
    // Cleared first, so any call still under way, or made later in a nested loop, is refused by
    // Admit.
    m_script = nullptr;
    m_cleanup = std::move(cleanup);
    // With a call under way, the last CallScope to end runs AfterLastCall instead.
    if (m_calls == 0)
        AfterLastCall();
}

void CExternalBridge::AfterLastCall()
{
    if (!m_released)
        return;
    // Without a cleanup the caller has already deleted the page, so the bridge can go straight
    // away.
    if (!m_cleanup) {
        deleteLater();
        return;
    }
    std::function<void()> cleanup = std::move(m_cleanup);
    m_cleanup = nullptr;
    // Posted: the channel finishes its answer before the page and its transport go, and the
    // page goes before the channel it holds.
    QPointer<CExternalBridge> self(this);
    // The bridge may have gone before the posted task runs; the QPointer keeps the task from
    // touching it then.
    QTimer::singleShot(0, [self, cleanup = std::move(cleanup)] {
        cleanup();
        if (self)
            self->deleteLater();
    });
}

void CExternalBridge::NoteMainFrameNavigation(const QUrl& url)
{
    // Set as the navigation goes ahead, before it commits, so AcceptsFrame restricts the frames of
    // an own page while it still loads.
    m_ownMainFrame = IsOwnPage(EngineText(url.toString(QUrl::FullyEncoded)));
}

void CExternalBridge::SyncWithPage()
{
    if (m_page)
        NoteMainFrameNavigation(m_page->url());
}

bool CExternalBridge::AcceptsFrame(const QUrl& url) const
{
    // With the page gone there is nothing left to guard.
    if (m_page.isNull())
        return true;
    // Frames are restricted only while the main frame loads or shows an own page; otherwise every
    // frame loads.
    if (!m_ownMainFrame && !IsOwnPage(EngineText(m_page->url().toString(QUrl::FullyEncoded))))
        return true;
    if (url.scheme().compare(QLatin1String("about"), Qt::CaseInsensitive) == 0) {
        QString path = url.path();
        // Only these two about: documents pass; any other about: address is refused.
        return path == QLatin1String("blank") || path == QLatin1String("srcdoc");
    }
    return IsOwnPage(EngineText(url.toString(QUrl::FullyEncoded)));
}

IScriptInterface* CExternalBridge::Admit(const char* member)
{
    if (m_page.isNull() || m_released || m_script == nullptr)
        return nullptr;
    QUrl document = m_page->url();
    // Read at each call, so a navigation during a nested loop changes the answer of the next call.
    std::string address = EngineText(document.toString(QUrl::FullyEncoded));
    if (IsOwnPage(address))
        return m_script;
    // The refused set belongs to one document: a new address starts it empty, so each member is
    // logged once per document.
    if (document != m_refusedOn) {
        m_refusedOn = document;
        m_refused.clear();
    }
    if (m_refused.insert(member).second) {
        std::string line = std::string(member) + " refused on " + address;
        // The line is cut to 255 bytes of UTF-8, so a long address cannot make a long log line.
        LogPrintf(LOG_TRACE, "CExternalBridge: %s\n", std::string(Utf8Truncate(line, 255)).c_str());
    }
    return nullptr;
}

bool CExternalBridge::IsOwnDocument()
{
    // Read by the shim when the channel starts; also false once the bridge is released.
    return m_page && !m_released && IsOwnPage(EngineText(m_page->url().toString(QUrl::FullyEncoded)));
}

QString CExternalBridge::GetVersion()
{
    // The scope starts before Admit, so a Release during the member's nested loop waits until the
    // member returns.
    CallScope scope(*this);
    IScriptInterface* script = Admit("Version");
    return script ? QString::fromStdString(script->Version()) : QString();
}

QString CExternalBridge::GetSupportInfo()
{
    CallScope scope(*this);
    IScriptInterface* script = Admit("SupportInfo");
    return script ? QString::fromStdString(script->SupportInfo()) : QString();
}

void CExternalBridge::ShowHelp()
{
    CallScope scope(*this);
    if (IScriptInterface* script = Admit("ShowHelp"))
        script->ShowHelp();
}

void CExternalBridge::Print()
{
    CallScope scope(*this);
    if (IScriptInterface* script = Admit("Print"))
        script->Print();
}

void CExternalBridge::PageSetup()
{
    CallScope scope(*this);
    if (IScriptInterface* script = Admit("PageSetup"))
        script->PageSetup();
}

void CExternalBridge::NewMap(const QString& address)
{
    CallScope scope(*this);
    if (IScriptInterface* script = Admit("NewMap"))
        script->NewMap(EngineText(address));
}

void CExternalBridge::CheckSite(const QString& address)
{
    CallScope scope(*this);
    if (IScriptInterface* script = Admit("CheckSite"))
        script->CheckSite(EngineText(address));
}

void CExternalBridge::ViewSource(int pageId, int line, int column)
{
    CallScope scope(*this);
    if (IScriptInterface* script = Admit("ViewSource"))
        script->ViewSource(pageId, line, column);
}

bool CExternalBridge::RuleOptions(const QString& ruleId)
{
    CallScope scope(*this);
    IScriptInterface* script = Admit("RuleOptions");
    return script != nullptr && script->RuleOptions(EngineText(ruleId));
}

bool CExternalBridge::PageOptions(const QString& page)
{
    CallScope scope(*this);
    IScriptInterface* script = Admit("PageOptions");
    // A refused call answers true here, as NewTask and EditTask do, while RuleOptions and
    // GetRuleEnabled answer false.
    return script == nullptr || script->PageOptions(EngineText(page));
}

bool CExternalBridge::GetRuleEnabled(const QString& ruleId)
{
    CallScope scope(*this);
    IScriptInterface* script = Admit("GetRuleEnabled");
    return script != nullptr && script->GetRuleEnabled(EngineText(ruleId));
}

QString CExternalBridge::GetRuleHelp(const QString& ruleId)
{
    CallScope scope(*this);
    IScriptInterface* script = Admit("GetRuleHelp");
    return script ? QString::fromStdString(script->GetRuleHelp(EngineText(ruleId))) : QString();
}

void CExternalBridge::SetAutoUpdate(int value)
{
    CallScope scope(*this);
    if (IScriptInterface* script = Admit("SetAutoUpdate"))
        script->SetAutoUpdate(value);
}

bool CExternalBridge::NewTask()
{
    CallScope scope(*this);
    IScriptInterface* script = Admit("NewTask");
    return script == nullptr || script->NewTask();
}

bool CExternalBridge::EditTask(const QString& name)
{
    CallScope scope(*this);
    IScriptInterface* script = Admit("EditTask");
    return script == nullptr || script->EditTask(EngineText(name));
}

bool CExternalBridge::TaskOptions(double left, double top, double width, double height, const QString& name)
{
    CallScope scope(*this);
    IScriptInterface* script = Admit("TaskOptions");
    if (script == nullptr)
        return true;
    // The rectangle arrives in CSS pixels; the page's zoom turns it into view pixels, with 1.0
    // once the page went.
    double zoom = m_page ? m_page->zoomFactor() : 1.0;
    BrowserRect rect{Scaled(left, zoom), Scaled(top, zoom), Scaled(width, zoom), Scaled(height, zoom)};
    return script->TaskOptions(rect, EngineText(name));
}
