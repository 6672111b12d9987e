// The shell hooks of the browser-hosted loader.
#include "crawl/browser/BrowserShell.h"

namespace {

// Default-constructed, so every hook is empty until SetBrowserShellHooks runs; each query then
// gives false or an empty string.
BrowserShellHooks g_hooks;

} // namespace

void SetBrowserShellHooks(BrowserShellHooks hooks)
{
    g_hooks = std::move(hooks);
}

bool IsSiteMapShown()
{
    return g_hooks.isMapShown && g_hooks.isMapShown();
}

bool HasMainFrame()
{
    return g_hooks.hasMainFrame && g_hooks.hasMainFrame();
}

std::string BrowserStatusText()
{
    return g_hooks.statusText ? g_hooks.statusText() : std::string();
}
