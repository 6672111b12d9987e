// The members of window.external on the web view's browser, and its rule and page menus.
#include "app/window/WebBrowserAdaptor.h"

#include <QWidget>

#include <charconv>
#include <memory>

#include "app/UiOperationScope.h"
#include "app/WebViewDecisions.h"
#include "app/schedule/TaskStore.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/browser/BrowserWait.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/Utf8.h"
#include "maps/SiteMap.h"
#include "maps/sourceview/ViewPageThread.h"
#include "platform/Url.h"

namespace {

constexpr unsigned kIconStop = 0x10;
constexpr unsigned kIconWarning = 0x30;
// Build modes passed to the document: a new map for NewMap, the whole site for CheckSite.
constexpr int kBuildNewMap = 0;
constexpr int kBuildWholeSite = 4;
// How long ShowSourceView waits for the view to finish loading before setting the box and title.
constexpr int kSourceViewWaitMs = 500;

// Outside text in a log line: at most 255 bytes.
std::string Logged(const std::string& text)
{
    return std::string(Utf8Truncate(text, 255));
}

// Marks an acting member as running for its scope.
class ActingScope {
public:
    // Clears the flag on every exit, also when an exception leaves; clearing to false restores the
    // prior value because each acting member enters only after MayAct saw the flag false.
    explicit ActingScope(bool& acting) : m_acting(acting) { m_acting = true; }
    ~ActingScope() { m_acting = false; }
    ActingScope(const ActingScope&) = delete;
    ActingScope& operator=(const ActingScope&) = delete;

private:
    bool& m_acting;
};

// Clears an optional when the scope ends.
template <typename T> class ResetScope {
public:
    // Clears the menu's context as the menu handling ends, so GetContextRule and GetContextPage
    // show none once the menu has closed.
    explicit ResetScope(std::optional<T>& value) : m_value(value) {}
    ~ResetScope() { m_value.reset(); }
    ResetScope(const ResetScope&) = delete;
    ResetScope& operator=(const ResetScope&) = delete;

private:
    std::optional<T>& m_value;
};

CRule* FindRuleById(const std::string& id)
{
    // An empty id is never looked up.
    return id.empty() ? nullptr : GetRuleSet().FindRule(id);
}

CPage* FindPage(int32_t id)
{
    CWeb* web = FindWeb();
    return web != nullptr ? web->FindPageById(id) : nullptr;
}

// A text of decimal digits only is a page id (an absolute address never is).
std::optional<int32_t> ParsePageId(const std::string& text)
{
    // Signs, spaces and other characters are refused here; a digit run too big for int32_t fails
    // in from_chars ("99999999999" gives out of range), so no id.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int32_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return id;
}

// The page a PageOptions text names: a page id, else an address the check knows.
CPage* FindPageByText(const std::string& text)
{
    // A text of digits is never tried as an address, even when no page has that id.
    if (std::optional<int32_t> id = ParsePageId(text))
        return FindPage(*id);
    if (text.empty() || FindWeb() == nullptr)
        return nullptr;
    try {
        // Destroyed at the end of the look-up.
        auto link = std::make_unique<CLink>(LinkNormal, text, nullptr);
        CLink* known = link->FindKnownLink();
        return known != nullptr ? known->GetTargetPage() : nullptr;
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_TRACE, "PageOptions: no link for %s\n", Logged(text).c_str());
        return nullptr;
    }
}

void ReportHeld(CError* error, unsigned icon)
{
    CErrorHolder held(error);
    held->ReportError(icon);
}

} // namespace

SupportMailParts MakeBrokenRuleMail(const std::string& ruleId)
{
    const std::string subject = "False positive - " + ruleId;
    CKelvorApp* app = GetTheApp();
    // Without the app the body is empty; the subject is set again below so it stays "False
    // positive - <id>" whatever the app returns.
    SupportMailParts mail = app != nullptr ? app->GetSupportMailParts(subject.c_str()) : SupportMailParts{subject, {}};
    mail.subject = subject;
    const CRule* rule = FindRuleById(ruleId);
    CWeb* web = FindWeb();
    if (rule == nullptr || web == nullptr)
        return mail;
    std::string address;
    // The walk visits every page but does nothing once an address is found, so the first page in
    // stored order with an issue of the rule wins.
    web->ForEachPage([&](CPage& page) {
        if (!address.empty())
            return;
        for (const CIssue& issue : page.GetIssues()) {
            if (issue.rule == rule) {
                address = page.GetUrl().str();
                return;
            }
        }
    });
    if (!address.empty())
        mail.body += " URL: " + address;
    return mail;
}

bool CWebBrowserAdaptor::MayAct() const
{
    // False during a check and while another acting member waits in its nested loop.
    return GetRunState() == kRunIdle && !m_acting;
}

IScriptDocument& CWebBrowserAdaptor::Document()
{
    // The services' document when one is set, else the member one.
    return m_services.document != nullptr ? *m_services.document : m_document;
}

std::string CWebBrowserAdaptor::Version()
{
    // Version and SupportInfo return the strings read at construction and are not held back by
    // MayAct.
    CUiOperationScope operation;
    return m_version;
}

std::string CWebBrowserAdaptor::SupportInfo()
{
    CUiOperationScope operation;
    return m_supportInfo;
}

void CWebBrowserAdaptor::ShowHelp()
{
    CUiOperationScope operation;
    if (!MayAct())
        return;
    ActingScope acting(m_acting);
    if (m_services.help != nullptr)
        m_services.help->ShowHelpTopics();
    else
        LogPrintf(LOG_TRACE, "ShowHelp: no help available\n");
}

void CWebBrowserAdaptor::Print()
{
    RunPrintOperation("Print", &IScriptPrint::Print);
}

void CWebBrowserAdaptor::PageSetup()
{
    RunPrintOperation("PageSetup", &IScriptPrint::PageSetup);
}

void CWebBrowserAdaptor::RunPrintOperation(const char* name, void (IScriptPrint::*operation)())
{
    CUiOperationScope scope;
    // Printing also needs a current map; without one nothing is logged.
    if (!MayAct() || CSiteMap::GetCurrentMap() == nullptr)
        return;
    ActingScope acting(m_acting);
    if (m_services.print != nullptr)
        (m_services.print->*operation)();
    else
        LogPrintf(LOG_TRACE, "%s: printing is not available\n", name);
}

void CWebBrowserAdaptor::NewMap(const std::string& address)
{
    CUiOperationScope operation;
    if (!MayAct())
        return;
    ActingScope acting(m_acting);
    // When SaveModified returns false nothing is built.
    if (Document().SaveModified())
        Document().Build(address, kBuildNewMap);
}

void CWebBrowserAdaptor::CheckSite(const std::string& address)
{
    CUiOperationScope operation;
    // An empty or blank address is ignored, which also guarantees a first character for the test
    // below.
    if (!MayAct() || address.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        return;
    ActingScope acting(m_acting);
    if (!Document().SaveModified())
        return;
    const bool complete = address.find(':') != std::string::npos || address.front() == '\\';
    const std::string start = complete ? address : "http://" + address;
    if (HasGlobalPrefs())
        GetGlobalPrefs().recentUrlList.AddRecent(address);
    // The check's crawling state ends the modal one.
    EnterModalState(true);
    Document().Build(start, kBuildWholeSite);
}

void CWebBrowserAdaptor::ViewSource(int32_t pageId, int32_t line, int32_t column)
{
    CUiOperationScope operation;
    if (!MayAct())
        return;
    ActingScope acting(m_acting);
    ShowSourceView(pageId, line, column);
}

void CWebBrowserAdaptor::ShowSourceView(int32_t pageId, int32_t line, int32_t column)
{
    CUiOperationScope operation;
    // Refused outside idle and checking; it has no MayAct test of its own because RunPageCommand
    // calls it inside an acting member.
    if (int state = GetRunState(); state != kRunIdle && state != kRunChecking) {
        LogPrintf(LOG_TRACE, "ViewSource: refused in run state %d\n", state);
        return;
    }
    ModalStateScope modal(true);
    ResetProgressRange();
    try {
        CPage* page = FindPage(pageId);
        if (page == nullptr) {
            LogPrintf(LOG_TRACE, "ViewSource: no page %d\n", static_cast<int>(pageId));
            return;
        }
        const std::string address = page->GetUrl().str();
        // Building the annotated source fills the progress from 0 to 75; the rest covers loading
        // it.
        SetProgressRange(0, 75);
        const std::string result = BuildSourceViewInModalState(line, *page, column);
        SetProgressRange(75, 100);
        // With no annotated source the page itself is loaded instead.
        if (result.empty()) {
            NavigateUtf8(address);
            return;
        }
        const std::string viewPath = GetSourceViewPath(*page);
        // Set before navigating so BeforeNavigate finds the view path and keeps it; the query
        // carries the page address.
        m_shownSource = ShownSource{viewPath, address};
        NavigateUtf8(CreateFileUrl(viewPath) + "?" + EncodeUrlQueryText(address));
        ReportProgress(100);
        if (m_view != nullptr)
            WaitBrowserBusy(page, *m_view, kSourceViewWaitMs);
        // Set directly as well, since the view's load may still run after the wait.
        m_host.SetAddressText(address);
        m_host.SetWindowTitleText(address);
    } catch (CError* e) {
        ReportHeld(e, kIconStop);
    }
}

uint32_t CWebBrowserAdaptor::TrackMenu(const PopupMenu& menu)
{
    // 0 means nothing chosen, also when no menu presenter is set.
    if (m_services.menus == nullptr) {
        LogPrintf(LOG_TRACE, "CWebBrowserAdaptor: no menu presenter\n");
        return 0;
    }
    return m_services.menus->Track(menu);
}

bool CWebBrowserAdaptor::RuleOptions(const std::string& ruleId)
{
    CUiOperationScope operation;
    // The result is read after the menu through the id, since the rule object may be gone by then;
    // only ignore state 0 counts as enabled.
    auto enabledNow = [&ruleId] {
        const CRule* rule = FindRuleById(ruleId);
        return rule != nullptr && rule->GetIgnoreState() == 0;
    };
    if (!MayAct())
        return enabledNow();
    const CRule* rule = FindRuleById(ruleId);
    if (rule == nullptr)
        return false;
    ActingScope acting(m_acting);
    m_contextRule = ruleId;
    ResetScope<std::string> context(m_contextRule);
    PopupMenu menu = MakePopupMenu(kMenuRuleOptions);
    // The radio mark follows the state: 0 marks kCmdRuleEnabled (32871), 2 marks
    // kCmdRuleIgnoreAlways (32873); any other state marks none.
    if (const int state = rule->GetIgnoreState(); state == 0 || state == 2)
        menu.radioId = kCmdRuleEnabled + static_cast<uint32_t>(state);
    // The menu pumps events: the rule is taken again by its id afterwards.
    if (const uint32_t chosen = TrackMenu(menu))
        RunRuleCommand(chosen);
    return enabledNow();
}

void CWebBrowserAdaptor::RunRuleCommand(uint32_t command)
{
    if (!m_contextRule)
        return;
    // The rule is found again by the id kept for the menu, since the menu's event loop may have
    // changed the rule set.
    CRule* rule = FindRuleById(*m_contextRule);
    if (rule == nullptr) {
        LogPrintf(LOG_TRACE, "RuleOptions: rule %s is gone\n", Logged(*m_contextRule).c_str());
        return;
    }
    switch (command) {
    case kCmdRuleEnabled:
        rule->SetIgnoreState(0);
        break;
    case kCmdRuleIgnoreAlways:
        rule->SetIgnoreState(2);
        break;
    case kCmdReportBrokenRule:
        ReportBrokenRule(*m_contextRule);
        break;
    default:
        LogPrintf(LOG_TRACE, "RuleOptions: command %u is not in the menu\n", static_cast<unsigned>(command));
        break;
    }
}

void CWebBrowserAdaptor::ReportBrokenRule(const std::string& ruleId)
{
    const SupportMailParts mail = MakeBrokenRuleMail(ruleId);
    // The recipient comes from the string table, the subject and body from MakeBrokenRuleMail.
    OpenMailLink(MakeMailtoUrl(LoadStringTableText(kIdsRuleReportMail), mail.subject, mail.body));
}

bool CWebBrowserAdaptor::PageOptions(const std::string& text)
{
    CUiOperationScope operation;
    // Always true, whether or not a page was found or a menu shown.
    if (!MayAct())
        return true;
    const CPage* page = FindPageByText(text);
    if (page == nullptr)
        return true;
    ActingScope acting(m_acting);
    // The page is kept by id, not by pointer, for the same reason as the rule in RuleOptions.
    m_contextPage = page->GetPageId();
    ResetScope<int32_t> context(m_contextPage);
    // The menu pumps events: the page is taken again by its id afterwards.
    if (const uint32_t chosen = TrackMenu(MakePopupMenu(kMenuPageOptions)))
        RunPageCommand(chosen);
    return true;
}

void CWebBrowserAdaptor::RunPageCommand(uint32_t command)
{
    if (!m_contextPage)
        return;
    CPage* page = FindPage(*m_contextPage);
    if (page == nullptr) {
        LogPrintf(LOG_TRACE, "PageOptions: page %d is gone\n", static_cast<int>(*m_contextPage));
        return;
    }
    switch (command) {
    case kCmdPageRecheck:
        // Recheck does nothing without a main frame or a tree document.
        if (m_host.HasMainFrame() && Document().HasTreeDocument())
            Document().RecheckPage(*page);
        break;
    case kCmdPageViewSource:
        // Line and column 0 are passed for the marker.
        ShowSourceView(page->GetPageId(), 0, 0);
        break;
    case kCmdPageViewPage:
        NavigateUtf8(page->GetOwnLink().GetAbsoluteUrl().str());
        break;
    default:
        LogPrintf(LOG_TRACE, "PageOptions: command %u is not in the menu\n", static_cast<unsigned>(command));
        break;
    }
}

bool CWebBrowserAdaptor::GetRuleEnabled(const std::string& ruleId)
{
    CUiOperationScope operation;
    const CRule* rule = FindRuleById(ruleId);
    if (rule == nullptr)
        return false;
    const int state = rule->GetIgnoreState();
    // States 0, 3 and 4 count as enabled here; RuleOptions' result counts only 0.
    return state == 0 || state == 3 || state == 4;
}

std::string CWebBrowserAdaptor::GetRuleHelp(const std::string& ruleId)
{
    CUiOperationScope operation;
    const CRule* rule = FindRuleById(ruleId);
    return rule != nullptr ? rule->help : std::string();
}

void CWebBrowserAdaptor::SetAutoUpdate(int32_t value)
{
    CUiOperationScope operation;
    if (!MayAct() || !HasGlobalPrefs())
        return;
    ActingScope acting(m_acting);
    CPrefs& prefs = GetGlobalPrefs();
    prefs.autoUpdate.Set(value);
    // The welcome page is the help folder text with "App/welcome.htm" appended, and the home page
    // becomes its file URL, whatever value is set.
    prefs.welcomePage = prefs.helpFolder + "App/welcome.htm";
    prefs.homePage.Set(CreateFileUrl(prefs.welcomePage));
    // Only value 1 reloads the rule base; a failed reload is only logged.
    if (value == 1 && !GetRuleSet().Reload())
        LogPrintf(LOG_ERRORS, "SetAutoUpdate: the rule base was not reloaded\n");
}

void CWebBrowserAdaptor::RunTaskOperation(const char* name, const std::function<void(IScriptScheduler&)>& operation)
{
    // Callers test MayAct first; this only marks the member as acting.
    ActingScope acting(m_acting);
    try {
        if (m_services.scheduler == nullptr)
            throw new CError(kErrorNoScheduler, 0, QV_SOURCE_FILE, __LINE__);
        operation(*m_services.scheduler);
    } catch (CError* e) {
        LogPrintf(LOG_ERRORS, "%s: failed with 0x%X\n", name, static_cast<unsigned>(e->GetCode()));
        ReportHeld(e, kIconWarning);
    }
}

bool CWebBrowserAdaptor::NewTask()
{
    CUiOperationScope operation;
    if (MayAct())
        RunTaskOperation("NewTask", [](IScriptScheduler& scheduler) { scheduler.ScheduleDocument(); });
    return true;
}

bool CWebBrowserAdaptor::EditTask(const std::string& name)
{
    CUiOperationScope operation;
    if (MayAct())
        RunTaskOperation("EditTask", [&name](IScriptScheduler& scheduler) { scheduler.EditTask(name); });
    return true;
}

bool CWebBrowserAdaptor::TaskOptions(const BrowserRect& rect, const std::string& name)
{
    CUiOperationScope operation;
    if (!MayAct())
        return true;
    // From the view widget's coordinates into the main window's client area.
    BrowserRect mapped = rect;
    // Only left and top are moved; a view at (10, 60) in the window turns left 5 into 15. Without
    // a widget rect is passed as given.
    if (QWidget* widget = Widget()) {
        const QPoint topLeft = widget->mapTo(widget->window(), QPoint(rect.left, rect.top));
        mapped.left = topLeft.x();
        mapped.top = topLeft.y();
    }
    // The lambda takes mapped and name by reference; it runs before RunTaskOperation returns,
    // while both are still alive.
    RunTaskOperation("TaskOptions",
                     [&mapped, &name](IScriptScheduler& scheduler) { scheduler.ShowTaskMenu(mapped, name); });
    return true;
}
