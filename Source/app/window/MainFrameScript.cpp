// The main window's part of window.external: the own-page rule, the menu presenter, the help and
// the scheduler the web view's members use.
#include "app/window/MainFrame.h"

#include <functional>
#include <utility>

#include "app/CommandRegistry.h"
#include "app/DocumentSeams.h"
#include "app/OwnPages.h"
#include "app/schedule/Scheduler.h"
#include "app/window/ScheduleUi.h"
#include "app/window/MapWebView.h"
#include "app/window/MenuPresenter.h"
#include "platform/browser/BrowserEngine.h"

namespace {

// Adapts a plain callback to IScriptHelp, so a script's help request runs whatever function the
// frame passed in.
class CFrameHelp : public IScriptHelp {
public:
    explicit CFrameHelp(std::function<void()> show) : m_show(std::move(show)) {}
    void ShowHelpTopics() override { m_show(); }

private:
    std::function<void()> m_show;
};

} // namespace

// The own-page policy is set even without a web view; the rest needs one. The scheduler is built
// over the schedule UI and registers its commands. Then the browser gets a bundle of non-owning
// pointers to the frame's objects, and the view gets the browser as its script interface.
void CMainFrame::InstallScriptInterface()
{
    SetOwnPagePolicy(IsOwnPageUrl);
    if (m_webView == nullptr)
        return;
    m_menuPresenter = std::make_unique<CQtMenuPresenter>(this);
    m_scriptHelp = std::make_unique<CFrameHelp>([this] { OnHelpTopics(); });
    m_scheduleUi = std::make_unique<CScheduleUi>(*this);
    m_scheduler = MakeScheduler(*m_scheduleUi);
    m_scheduler->RegisterCommands(*m_registry);
    SetDocumentScheduler(m_scheduler.get());
    ScriptServices services;
    services.menus = m_menuPresenter.get();
    services.help = m_scriptHelp.get();
    services.scheduler = m_scheduler.get();
    services.print = m_webView;
    CWebBrowserAdaptor& browser = m_webView->Browser();
    browser.SetScriptServices(services);
    if (IBrowserView* view = browser.View())
        view->SetScriptInterface(&browser);
}

// Undoes the install in reverse order. The view and browser drop their pointers first, then the
// scheduler is detached from documents and its commands are unregistered before it is freed. The
// objects the bundle pointed at go last.
void CMainFrame::RemoveScriptInterface()
{
    SetOwnPagePolicy({});
    if (m_webView != nullptr) {
        CWebBrowserAdaptor& browser = m_webView->Browser();
        if (IBrowserView* view = browser.View())
            view->SetScriptInterface(nullptr);
        browser.SetScriptServices({});
    }
    if (m_scheduler != nullptr) {
        SetDocumentScheduler(nullptr);
        m_registry->Unregister(CommandOwner::Scheduler);
        m_scheduler.reset();
    }
    m_scheduleUi.reset();
    m_scriptHelp.reset();
    m_menuPresenter.reset();
}
