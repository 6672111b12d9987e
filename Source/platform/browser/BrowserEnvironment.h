// Start-up of the browser engine without a display: the platform plug-in, the sandbox flag for
// root, a private runtime folder, a private home for the engine and the shared GL contexts the
// engine asks for. Called by main and by every test main that uses Qt, before the application
// object exists and before any thread starts.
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
// folder, mode 0700, is removed at exit) and asks Qt for shared GL contexts. The engine keeps a
// certificate store below $HOME and scratch files below the data folder: $HOME becomes a private
// folder of this process (mode 0700, below the temporary folder, removed at exit), and the
// user's home and data folder stay the program's own (SetUserHomeFolder, SetUserDataHome).
// $XDG_DATA_HOME and the cache folder go below the engine's home with it; $XDG_CONFIG_HOME, when
// unset, is set to the user's, and the font configuration is read before the switch, so that
// the libraries keep the user's configuration and fonts. Once made, the engine's home stays.
void PrepareBrowserEnvironment();
// The engine's private home; "" before PrepareBrowserEnvironment made it.
std::string GetEngineHomeFolder();
