// What the browser-hosted loader needs of the application shell: whether the visible browser
// shows the site map, and whether a main window exists. The shell installs the hooks; without
// them the browser never shows the map and there is no main window.
#pragma once

#include <functional>

struct BrowserShellHooks {
    std::function<bool()> isMapShown;
    std::function<bool()> hasMainFrame;
};
void SetBrowserShellHooks(BrowserShellHooks hooks);
bool IsSiteMapShown();
bool HasMainFrame();
