// What the browser-hosted loader needs of the application shell: whether the visible browser
// shows the site map, and whether a main window exists. The shell installs the hooks; without
// them the browser never shows the map and there is no main window.
#pragma once

#include <functional>
#include <string>

struct BrowserShellHooks {
    std::function<bool()> isMapShown;
    std::function<bool()> hasMainFrame;
    // The web view's status text field.
    std::function<std::string()> statusText;
};
void SetBrowserShellHooks(BrowserShellHooks hooks);
bool IsSiteMapShown();
bool HasMainFrame();
// "" without a web view.
std::string BrowserStatusText();
