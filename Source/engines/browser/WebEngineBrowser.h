// Start-up of the web engine: main and the engine test main call it once the application object
// exists. It installs the web engine as the browser engine unless QUORVALE_BROWSER is "none",
// and gives the settings the engine's own user agent. ShutdownBrowserEngine, before the
// application object ends, deletes it again.
#pragma once

#include <optional>

#include "foundation/MiscUtil.h"

// False when the null engine stays (the variable asked for it).
bool InstallWebEngineBrowser();

// The web engine's version (major, minor, patch), for the support text.
std::optional<DllVersionInfo> GetWebEngineVersion();
