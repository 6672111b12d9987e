// Start-up of the browser engine without a display: the platform plug-in, the sandbox flag for
// root, a private runtime folder and the shared GL contexts the engine asks for. Called by main
// and by every test main that uses Qt, before the application object exists.
#pragma once

void PrepareBrowserEnvironment();
