// The engine registry, the null engine and the visible-view registration.
#include "platform/browser/BrowserEngine.h"

#include <cstdlib>
#include <cstring>

#include "platform/browser/HtmlFormView.h"

namespace {

// Answers GetBrowserEngine while no engine is installed: IsNull is true and every factory gives
// null, so callers must check the returned pointer.
class NullEngine final : public IBrowserEngine {
public:
    bool IsNull() const override { return true; }
    std::unique_ptr<IBrowserView> CreateView() override { return nullptr; }
    std::unique_ptr<IBrowserRenderer> CreateRenderer(std::string_view) override { return nullptr; }
    std::unique_ptr<IHtmlFormView> CreateFormView() override { return nullptr; }
};

// Owns the installed engine; an empty pointer means the null engine applies.
std::unique_ptr<IBrowserEngine> g_engine;
NullEngine g_nullEngine;
// Borrowed from the web view, never owned or deleted here.
IBrowserView* g_visibleView = nullptr;
NewWindowHook g_newWindowHook;
OwnPagePolicy g_ownPagePolicy;

} // namespace

void InstallBrowserEngine(std::unique_ptr<IBrowserEngine> engine)
{
    g_engine = std::move(engine);
}

IBrowserEngine& GetBrowserEngine()
{
    if (g_engine != nullptr)
        return *g_engine;
    return g_nullEngine;
}

void ShutdownBrowserEngine()
{
    // The view pointer is cleared before the engine goes, so GetVisibleView gives null rather than
    // a view that may not outlive its engine.
    g_visibleView = nullptr;
    g_engine.reset();
}

bool IsBrowserEngineDisabled()
{
    // Only the exact value "none" disables the engine; "None" or an empty value do not.
    const char* value = std::getenv("QUORVALE_BROWSER");
    return value != nullptr && std::strcmp(value, "none") == 0;
}

void RegisterVisibleView(IBrowserView* view)
{
    g_visibleView = view;
}

IBrowserView* GetVisibleView()
{
    return g_visibleView;
}

void SetOwnPagePolicy(OwnPagePolicy policy)
{
    g_ownPagePolicy = std::move(policy);
}

bool IsOwnPage(std::string_view url)
{
    // An empty policy counts every address as not own, so no page gets window.external.
    return g_ownPagePolicy && g_ownPagePolicy(url);
}

void SetNewWindowHook(NewWindowHook hook)
{
    g_newWindowHook = std::move(hook);
}

// An empty hook means new-window requests are refused, so callers test it before calling.
const NewWindowHook& GetNewWindowHook()
{
    return g_newWindowHook;
}
