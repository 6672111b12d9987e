// Start-up of the browser engine without a display: the platform plug-in, the sandbox flag for
// root, a private runtime folder and the shared GL contexts the engine asks for. Called by main
// and by every test main that uses Qt, before the application object exists.
#pragma once

#include <string>

// What the start-up looks at.
struct BrowserEnvironmentFacts {
    bool root = false;          // the effective user is root
    bool display = false;       // DISPLAY or WAYLAND_DISPLAY is set
    std::string platform;       // QT_QPA_PLATFORM ("" when unset)
    std::string engineFlags;    // QTWEBENGINE_CHROMIUM_FLAGS ("" when unset)
    bool runtimeFolder = false; // XDG_RUNTIME_DIR is set
};

// What it sets.
struct BrowserEnvironmentChoice {
    std::string platform;    // the platform in force afterwards ("" left to Qt)
    std::string engineFlags; // the engine flags afterwards
    bool makeRuntimeFolder = false;
};

// Without a display and a platform chosen, the offscreen platform (the minimal one has no fonts).
// Root gets "--no-sandbox" (the engine refuses its sandbox as root), nobody else ever does; the
// offscreen platform gets "--disable-gpu". Flags given already are kept, in front, and never
// repeated. Without a runtime folder a private one is made.
BrowserEnvironmentChoice DecideBrowserEnvironment(const BrowserEnvironmentFacts& facts);

// Reads the facts of this process, applies the decision to its environment (a made runtime
// folder, mode 0700, is removed at exit) and asks Qt for shared GL contexts.
void PrepareBrowserEnvironment();
