// Start-up of the benchmarks over site-check documents: the settings, log and temporary files in a
// fresh folder, every class a document holds registered, the map services and settings in place.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "checking/BenchmarkSet.h"
#include "checking/RuleSet.h"
#include "crawl/CrawlClasses.h"
#include "foundation/Prefs.h"
#include "maps/MapClasses.h"
#include "maps/MapServices.h"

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
    RegisterCrawlClasses();
    RegisterMapClasses();
    InstallMapServices();
    RegisterBenchmarkSetClass();
    RegisterRuleSetClasses();
    InstallBenchmarkSetFactory();
    CreateGlobalPrefs();
    GetGlobalPrefs().saveAtEnd = false;
    return path;
}
