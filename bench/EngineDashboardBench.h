// The web engine benchmarks over the generated check's dashboard: the dashboard saved with its
// report pages into a folder, and a main that runs the benchmarks under a QApplication with the
// web engine installed (offscreen).
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "GeneratedCheck.h"
#include "engines/browser/WebEngineBrowser.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"

// The generated check of pages pages with its dashboard map saved (Save(page, 0x3)) as folder's
// "map.htm"; its path.
inline std::string SaveGeneratedDashboard(int pages, const std::string& folder)
{
    generated_check::Bench& bench = generated_check::Bench::Get();
    InitXmlLayer();
    CPrefs& prefs = GetGlobalPrefs();
    prefs.reportTemplatesFolder = QV_BUILD_INSTALL_FOLDER "Templates/Reports/";
    prefs.graphicsFolder = QV_BUILD_INSTALL_FOLDER "Graphics/";
    bench.Use(pages);
    std::filesystem::create_directories(folder);
    std::string summary = folder + "map.htm";
    CSiteMap::GetCurrentMap()->Save(summary, kSaveOutputPage | kSaveCompanions, 0);
    return summary;
}

// Runs the benchmarks; release() drops every view before the engine goes.
inline int RunEngineBenchmarks(int argc, char** argv, void (*release)())
{
    PrepareBrowserEnvironment();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    InstallWebEngineBrowser();
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    release();
    ShutdownBrowserEngine();
    return 0;
}
