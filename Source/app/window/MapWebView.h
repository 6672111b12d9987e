// The web pane of the main window: the browser fills it; it carries the browser commands and the
// zoom.
#pragma once

#include <QWidget>

#include <memory>

#include "app/window/WebBrowserAdaptor.h"

class CCommandRegistry;
struct UiSnapshot;

class CMapWebView : public QWidget {
public:
    CMapWebView(QWidget* parent, IWebViewHost& host);
    ~CMapWebView() override;

    // Makes the browser; 0, or -1 when the engine could not make its view.
    int OnCreate();
    void RegisterCommands(CCommandRegistry& registry);
    // The browser's facts of the commands' rules.
    void FillSnapshot(UiSnapshot& snapshot) const;

    CWebBrowserAdaptor& Browser() { return *m_browser; }
    int GetZoom() const { return m_zoom; }

    // Shows the current map's page where it was written; nothing without one.
    void ShowCurrentMap();

    void OnGoBack();
    void OnGoForward();
    // bypassCache: Ctrl was held.
    void OnViewRefresh(bool bypassCache);
    void OnGoStop();
    void OnGoHome();
    void OnHomePage();
    void OnMailSupport();
    void OnWelcomePage();
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomNormal();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyZoom(int zoom);

    std::unique_ptr<CWebBrowserAdaptor> m_browser;
    // A plain white pane when the browser has no widget (no engine).
    QWidget* m_blank = nullptr;
    int m_zoom = 100;
};
