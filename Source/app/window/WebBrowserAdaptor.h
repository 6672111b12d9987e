// The web view's browser: the engine's visible view with the browser events turned into the
// window's address box, status line, title and command states, the new-window and mail rules,
// and the browser commands of the web pane.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/browser/BrowserEngine.h"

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

class CWebBrowserAdaptor : public IBrowserViewEvents {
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

private:
    void ShowStatus();
    void Release();

    IWebViewHost& m_host;
    std::unique_ptr<IBrowserView> m_view;
    bool m_forwardEnabled = false;
    bool m_backEnabled = false;
    int m_downloadCount = 0;
    bool m_historyLoad = false; // the main frame's load came from Back or Forward
    std::string m_title;
    std::string m_statusText;
};
