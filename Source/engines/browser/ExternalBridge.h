// window.external of the program's own pages over Qt WebChannel: one bridge per visible view,
// registered as "external" in a channel of its own that stays on the view's page, in the main
// world, for the page's whole life, with the two scripts that build window.external on it (the
// engine's qwebchannel.js and our shim, resources/web/external.js) at document creation in the
// main frame. This engine version offers the channel's transport to every document the page
// shows and cannot take it away safely between documents (taking the channel off a page whose
// document used it ends the process; a channel or script change made while a navigation is asked
// about reaches only the document after the next), so the guard is the bridge itself: every
// method and both fields ask the own-page policy (IsOwnPage) about the committed main-frame
// address at the moment of the call, and a refused call does nothing and answers the member's
// default. The scripts do nothing outside file: documents, and while the main frame shows or
// loads an own page its frames may load only own addresses, about:blank and about:srcdoc.
//
// Members may run nested event loops (menus, waits) in which the page navigates or the view
// goes: the bridge and its channel go only by deleteLater once no call is under way, and a call
// that finds the page or the interface gone answers the default.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <set>
#include <string>
#include <vector>

class IScriptInterface;
class QWebChannel;
class QWebEnginePage;

class CExternalBridge final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Version READ GetVersion CONSTANT)
    Q_PROPERTY(QString SupportInfo READ GetSupportInfo CONSTANT)
    // Whether the page is own when the channel starts: the shim of a page that is not gives the
    // page back the engine's window.external.
    Q_PROPERTY(bool Own READ IsOwnDocument CONSTANT)
public:
    explicit CExternalBridge(QWebEnginePage* page);
    ~CExternalBridge() override;

    // Borrowed; null: every call answers its default.
    void SetInterface(IScriptInterface* script) { m_script = script; }
    // The view goes. No call reaches the interface any more; then, once no call is under way,
    // cleanup runs (the view's page and widget, posted) and the bridge goes by deleteLater.
    // Without a cleanup the caller deletes the page at once, before the bridge goes.
    void Release(std::function<void()> cleanup);
    bool InCall() const { return m_calls > 0; }

    // A main-frame navigation to url goes ahead.
    void NoteMainFrameNavigation(const QUrl& url);
    // The main frame's load ended: what it shows is the committed address (a refused or failed
    // navigation keeps the document it would have replaced).
    void SyncWithPage();
    // While the main frame shows or loads an own page, a frame may load only an own address,
    // about:blank or about:srcdoc.
    bool AcceptsFrame(const QUrl& url) const;

    bool IsOwnDocument();
    QString GetVersion();
    QString GetSupportInfo();

    Q_INVOKABLE void ShowHelp();
    Q_INVOKABLE void Print();
    Q_INVOKABLE void PageSetup();
    Q_INVOKABLE void NewMap(const QString& address);
    Q_INVOKABLE void CheckSite(const QString& address);
    Q_INVOKABLE void ViewSource(int pageId, int line, int column);
    Q_INVOKABLE bool RuleOptions(const QString& ruleId);
    Q_INVOKABLE bool PageOptions(const QString& page);
    Q_INVOKABLE bool GetRuleEnabled(const QString& ruleId);
    Q_INVOKABLE QString GetRuleHelp(const QString& ruleId);
    Q_INVOKABLE void SetAutoUpdate(int value);
    Q_INVOKABLE bool NewTask();
    Q_INVOKABLE bool EditTask(const QString& name);
    // The element's rectangle in CSS pixels of the viewport (all zero: no element).
    Q_INVOKABLE bool TaskOptions(double left, double top, double width, double height, const QString& name);

private:
    // Counts the calls under way; the last one to end carries out what waited for it.
    class CallScope {
    public:
        explicit CallScope(CExternalBridge& bridge);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        CExternalBridge& m_bridge;
    };

    // The interface when the page is own and the bridge still serves; otherwise null, with one
    // log line per document and member.
    IScriptInterface* Admit(const char* member);
    void AfterLastCall();

    QPointer<QWebEnginePage> m_page;
    QWebChannel* m_channel = nullptr; // a child of the bridge
    IScriptInterface* m_script = nullptr;
    int m_calls = 0;
    // The main frame shows or loads an own page.
    bool m_ownMainFrame = false;
    bool m_released = false;
    std::function<void()> m_cleanup;
    // The members refused on the current document, each logged once.
    QUrl m_refusedOn;
    std::set<std::string> m_refused;
};
