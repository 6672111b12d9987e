// Hooks through which later layers plug into the settings objects: the benchmark slot every
// settings object carries, the application's default map style, and the two user-interface
// answers that have headless defaults. Installed at start-up, before the first CPrefs is made.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CPersistentObj;
class CPrefs;

// A member of every settings object that loads and saves itself with the settings key open
// (Load after the settings are read, Save after they are written).
class CPrefsExtension {
public:
    virtual ~CPrefsExtension() = default;
    virtual void Load() = 0;
    virtual void Save() = 0;
};

using PrefsExtensionFactory = std::function<std::unique_ptr<CPrefsExtension>()>;
void SetPrefsExtensionFactory(PrefsExtensionFactory factory);
// The factory's member; without a factory, one that keeps the stored text "Benchmarks" as it
// is (loaded, and written back only when changed), so that the history survives.
std::unique_ptr<CPrefsExtension> MakePrefsExtension();

// Makes the application's default map style from the settings object being loaded and loads it
// from the settings key that is open. The object is passed in because the factory runs inside
// the global object's construction, before GetGlobalPrefs can answer.
using DefaultStyleFactory = std::function<std::unique_ptr<CPersistentObj>(const CPrefs& prefs)>;
void SetDefaultStyleFactory(DefaultStyleFactory factory);
// Null without a factory.
std::unique_ptr<CPersistentObj> MakeDefaultStyle(const CPrefs& prefs);

// The embedded browser's user agent; "" without a hook.
void SetBrowserUserAgentHook(std::function<std::string()> hook);
std::string GetBrowserUserAgent();

// The face name of the user-interface font; "Sans" without a hook or when it gives "".
void SetUiFontNameHook(std::function<std::string()> hook);
std::string GetUiFontName();
