// Start-up of the benchmarks over site-check documents: the settings, log and temporary files in a
// fresh folder, then the program's start-up core: every class a document holds, the map services,
// the settings and the checking services.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "app/Startup.h"

// Returns the folder, which the benchmark removes at its end.
inline std::string StartDocumentBench()
{
    char folder[] = "/tmp/qvbenchXXXXXX";
    if (::mkdtemp(folder) == nullptr)
        std::abort();
    std::string path = folder;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "QUORVALE_HOME", "QUORVALE_LOG_DIR", "TMPDIR"})
        ::setenv(name, path.c_str(), 1);
    ::setenv("QUORVALE_SETTINGS", (path + "/settings.sqlite").c_str(), 1);
    // The program's own start-up list; the settings are not saved at the end.
    StartProgramCore();
    return path;
}
