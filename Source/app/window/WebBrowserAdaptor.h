// The web view's browser: the engine's visible view with the browser events turned into the
// window's address box, status line, title and command states, the new-window and mail rules,
// the browser commands of the web pane, and the members the program's own pages call as
// window.external with the rule and page menus.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/KelvorApp.h"
#include "app/ScriptServices.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/ScriptInterface.h"

// What the browser reaches of the main window; the frame gives it, tests fake it.
class IWebViewHost {
public:
    virtual ~IWebViewHost() = default;
    // The address box's text; its modified mark cleared.
    virtual void SetAddressText(const std::string& text) = 0;
    virtual void SetWindowTitleText(const std::string& title) = 0;
    // Pane 0 of the status bar.
    virtual void ShowStatusText(const std::string& text) = 0;
    virtual bool HasMainFrame() const = 0;
    // The cool bar's status icon watches the view.
    virtual void SetWatchedView(bool watch) = 0;
    virtual bool IsRefreshPending() const = 0;
    virtual void RegenerateMap() = 0;
};

// Opens a mailto: address in the desktop's mail program; nothing (logged) in quiet mode or for
// another scheme. True when it was handed on.
bool OpenMailLink(const std::string& url);

// Command ids of the rule menu (212) and the page menu (216).
inline constexpr uint32_t kMenuRuleOptions = 212;
inline constexpr uint32_t kMenuPageOptions = 216;
inline constexpr uint32_t kCmdRuleEnabled = 32871;
inline constexpr uint32_t kCmdRuleIgnoreAlways = 32873;
inline constexpr uint32_t kCmdReportBrokenRule = 32874;
inline constexpr uint32_t kCmdPageViewSource = 32885;
inline constexpr uint32_t kCmdPageViewPage = 32886;
inline constexpr uint32_t kCmdPageRecheck = 32887;

// The text of a Report Broken Rule mail: subject "False positive - " and the id; the body the
// support text's, then " URL: " and the address of the first page (in stored order) with an
// issue of the rule, when there is one.
SupportMailParts MakeBrokenRuleMail(const std::string& ruleId);

class CWebBrowserAdaptor : public IBrowserViewEvents, public IScriptInterface {
public:
    explicit CWebBrowserAdaptor(IWebViewHost& host);
    ~CWebBrowserAdaptor() override;
    CWebBrowserAdaptor(const CWebBrowserAdaptor&) = delete;
    CWebBrowserAdaptor& operator=(const CWebBrowserAdaptor&) = delete;

    // Makes the engine's view as parent's child and registers it as the visible view.
    bool Create(QWidget* parent);
    IBrowserView* View() const { return m_view.get(); }
    IWebViewHost& Host() const { return m_host; }
    QWidget* Widget() const;

    void GoHome();
    void NavigateUtf8(const std::string& address);
    bool NavigateUrl(const std::string& address, uint32_t flags);
    const std::string& GetTitle() const { return m_title; }
    int GetDownloadCount() const { return m_downloadCount; }
    bool BackEnabled() const { return m_backEnabled; }
    bool ForwardEnabled() const { return m_forwardEnabled; }
    const std::string& GetStatusText() const { return m_statusText; }
    // The address box's text for an address: a source view's query cut off.
    void UpdateAddressBox(const std::string& address);

    // IBrowserViewEvents
    bool BeforeNavigate(const std::string& url, bool mainFrame, BrowserNavigationKind kind) override;
    void NavigateComplete(const std::string& url) override;
    void DocumentComplete(const std::string& url, bool ok) override;
    void StatusText(const std::optional<std::string>& text) override;
    void Progress(int progress, int maximum) override;
    void CommandState(bool back, bool forward) override;
    void DownloadBegin() override;
    void DownloadComplete() override;
    void Title(const std::string& text) override;

    // Shows a feed's own page in place of the feed (which the browser keeps when there is none).
    void ShowFeed(const std::string& address);

    // A new window's address: an http or https one loads in this view.
    bool OpenNewWindow(const std::string& address);

    // What the members reach outside the view (borrowed; the owner resets them before they go).
    void SetScriptServices(const ScriptServices& services) { m_services = services; }
    const ScriptServices& GetScriptServices() const { return m_services; }

    // IScriptInterface. Every member runs inside a user-interface operation. The acting members
    // (all but the two fields, GetRuleEnabled and GetRuleHelp) act only while idle and while no
    // other acting member waits in a nested loop; otherwise they return their default.
    std::string Version() override;
    std::string SupportInfo() override;
    void ShowHelp() override;
    void Print() override;
    void PageSetup() override;
    void NewMap(const std::string& address) override;
    void CheckSite(const std::string& address) override;
    void ViewSource(int32_t pageId, int32_t line, int32_t column) override;
    bool RuleOptions(const std::string& ruleId) override;
    bool PageOptions(const std::string& page) override;
    bool GetRuleEnabled(const std::string& ruleId) override;
    std::string GetRuleHelp(const std::string& ruleId) override;
    void SetAutoUpdate(int32_t value) override;
    bool NewTask() override;
    bool EditTask(const std::string& name) override;
    bool TaskOptions(const BrowserRect& rect, const std::string& name) override;

    // Shows a page's annotated source with the marker at (line, column): the program calls it in
    // run states 1 (the page menu) and 2 (Recheck Page); in any other state only a line is
    // logged. The run state found comes back at the end.
    void ShowSourceView(int32_t pageId, int32_t line, int32_t column);
    // The rule and page of the open menu (ids); none otherwise.
    const std::optional<std::string>& GetContextRule() const { return m_contextRule; }
    std::optional<int32_t> GetContextPage() const { return m_contextPage; }

private:
    void ShowStatus();
    void Release();
    // Whether an acting member may act now.
    bool MayAct() const;
    uint32_t TrackMenu(const PopupMenu& menu);
    void RunRuleCommand(uint32_t command);
    void RunPageCommand(uint32_t command);
    void ReportBrokenRule(const std::string& ruleId);
    IScriptDocument& Document();
    // Print or PageSetup with a current map; without a print interface only logged.
    void RunPrintOperation(const char* name, void (IScriptPrint::*operation)());
    // Runs a scheduler operation: a CError is reported with the warning icon; none installed:
    // 0xE001A reported the same way.
    void RunTaskOperation(const char* name, const std::function<void(IScriptScheduler&)>& operation);

    IWebViewHost& m_host;
    std::unique_ptr<IBrowserView> m_view;
    bool m_forwardEnabled = false;
    bool m_backEnabled = false;
    int m_downloadCount = 0;
    bool m_historyLoad = false; // the main frame's load came from Back or Forward
    std::string m_title;
    std::string m_statusText;
    const std::string m_version;
    const std::string m_supportInfo;
    ScriptServices m_services;
    CMapDocScriptDocument m_document;
    bool m_acting = false; // an acting member runs (its nested loop may call in again)
    std::optional<std::string> m_contextRule;
    std::optional<int32_t> m_contextPage;
    // The source view shown last (its file) and its page's address, which the address box and the
    // title show while the view is the main frame's document, also when its load ends late.
    struct ShownSource {
        std::string viewPath;
        std::string pageAddress;
    };
    std::optional<ShownSource> m_shownSource;
    // The page address when url is the source view shown last; none otherwise.
    const std::string* ShownSourceAddress(const std::string& url) const;
};
