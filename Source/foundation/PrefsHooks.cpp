// The settings hooks and the default benchmark member.
#include "foundation/PrefsHooks.h"

#include <mutex>

#include "foundation/PersistentClass.h"
#include "foundation/PrefsValue.h"

namespace {

// One process-wide set of hooks; each std::function stays empty until installed, and the mutex
// guards only reading and assigning them, not calling them.
struct Hooks {
    std::mutex mutex;
    PrefsExtensionFactory extension;
    DefaultStyleFactory style;
    std::function<std::string()> userAgent;
    std::function<std::string()> fontName;
};

Hooks& GetHooks()
{
    // A function-local static is built on the first call, thread-safely, so installing a hook
    // works whatever the order of static initialization.
    static Hooks s_hooks;
    return s_hooks;
}

// Reads a hook under the lock and calls it outside.
template <typename T>
T Copy(T Hooks::*member)
{
    Hooks& hooks = GetHooks();
    std::lock_guard lock(hooks.mutex);
    // Returning a copy lets the caller run the hook after the lock is released, so a hook that
    // installs another hook does not deadlock on this non-recursive mutex.
    return hooks.*member;
}

template <typename T>
void Install(T Hooks::*member, T hook)
{
    Hooks& hooks = GetHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.*member = std::move(hook);
}

class CStoredBenchmarks : public CPrefsExtension {
public:
    void Load() override { m_text.Load(); }
    void Save() override { m_text.Save(); }

private:
    CPrefsUtfStr m_text{"Benchmarks"};
};

} // namespace

void SetPrefsExtensionFactory(PrefsExtensionFactory factory)
{
    Install(&Hooks::extension, std::move(factory));
}

std::unique_ptr<CPrefsExtension> MakePrefsExtension()
{
    PrefsExtensionFactory factory = Copy(&Hooks::extension);
    std::unique_ptr<CPrefsExtension> made = factory ? factory() : nullptr;
    // A factory that returns null falls back as well, so the result is never null.
    return made ? std::move(made) : std::make_unique<CStoredBenchmarks>();
}

void SetDefaultStyleFactory(DefaultStyleFactory factory)
{
    Install(&Hooks::style, std::move(factory));
}

std::unique_ptr<CPersistentObj> MakeDefaultStyle(const CPrefs& prefs)
{
    DefaultStyleFactory factory = Copy(&Hooks::style);
    return factory ? factory(prefs) : nullptr;
}

void SetBrowserUserAgentHook(std::function<std::string()> hook)
{
    Install(&Hooks::userAgent, std::move(hook));
}

std::string GetBrowserUserAgent()
{
    std::function<std::string()> hook = Copy(&Hooks::userAgent);
    return hook ? hook() : std::string();
}

void SetUiFontNameHook(std::function<std::string()> hook)
{
    Install(&Hooks::fontName, std::move(hook));
}

std::string GetUiFontName()
{
    std::function<std::string()> hook = Copy(&Hooks::fontName);
    std::string name = hook ? hook() : std::string();
    // An empty answer counts as none: a hook giving "" yields "Sans".
    return name.empty() ? "Sans" : name;
}
