// The XSL map and the export templates over the generated check of the site XML benchmark
// (GeneratedCheck.h) at 1,000, 10,000 and 100,000 pages: CXmlMap::Save with the outline template (site
// XML, XML load, transform and page write) and ExportWithXsl with each export template. Reports
// the time, the output's size, how far the run raised the peak resident size, and the share of
// each transform budget the template used (of the last run); first_ms and first_cpu_ms: the first
// save of the process (the cold start; run one benchmark alone for it).
// Targets at 10,000 pages on one core: each under 1.5 s, growth under 200 MB, at most a quarter
// of any budget used.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "GeneratedCheck.h"
#include "maps/XmlMap.h"
#include "maps/XmlMapStyle.h"
#include "maps/XslExport.h"
#include "platform/XmlLayer.h"
#include "platform/XslLimits.h"

namespace {

using generated_check::Bench;
using generated_check::StatusMegabytes;

const char* const kExports[] = {"Pages.csv.xsl", "Issues.csv.xsl", "Sitemap.xml.xsl"};

Bench& StartBench(int pages)
{
    InitXmlLayer();
    Bench& bench = Bench::Get();
    GetGlobalPrefs().mapTemplatesFolder = QV_BUILD_INSTALL_FOLDER "Templates/Maps/";
    GetGlobalPrefs().exportReportsFolder = QV_BUILD_INSTALL_FOLDER "Exports/Reports/";
    bench.Use(pages);
    return bench;
}

// The first save of the process, apart: the wall and this thread's processor milliseconds of
// the first iteration of the first benchmark run (run one benchmark alone to see its cold start).
struct FirstSave {
    double wallMs = 0;
    double cpuMs = 0;
};

double ThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Save>
void RunSaves(benchmark::State& state, Save save)
{
    static bool first = true;
    static FirstSave cold;
    for (auto _ : state) {
        if (!first) {
            save();
            continue;
        }
        first = false;
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuMs();
        save();
        cold.cpuMs = ThreadCpuMs() - cpu;
        cold.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["first_ms"] = cold.wallMs;
        state.counters["first_cpu_ms"] = cold.cpuMs;
    }
}

void Report(benchmark::State& state, const std::string& output, double before)
{
    const double peak = StatusMegabytes("VmHWM:");
    const XslBudgetUse use = LastXslBudgetUse();
    state.counters["growth_MB"] = peak - before;
    state.counters["output_MB"] = static_cast<double>(std::filesystem::file_size(output)) / (1024 * 1024);
    state.counters["instr_pct"] = use.instructions;
    state.counters["xpath_pct"] = use.xpathOps;
    state.counters["nodes_pct"] = use.nodes;
    state.counters["pages"] = static_cast<double>(GetWeb().CountPages());
}

void BM_XslMapSave(benchmark::State& state)
{
    Bench& bench = StartBench(static_cast<int>(state.range(0)));
    auto style = std::make_unique<CXmlMapStyle>();
    style->SetTemplate(kXmlMapStyleKindBase, "Outline.htm.xsl");
    std::unique_ptr<CSiteMap> map = CreateSiteMap(std::move(style));
    map->Create();
    const std::string path = bench.Folder() + "/outline.htm";
    const double before = StatusMegabytes("VmRSS:");
    ResetPeakRss();
    RunSaves(state, [&] { map->Save(path, kSaveOutputPage, 0); });
    Report(state, path, before);
}
BENCHMARK(BM_XslMapSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XslExport(benchmark::State& state)
{
    Bench& bench = StartBench(static_cast<int>(state.range(0)));
    const std::string name = kExports[state.range(1)];
    state.SetLabel(name);
    const std::string path = bench.Folder() + "/" + name + ".out";
    const double before = StatusMegabytes("VmRSS:");
    ResetPeakRss();
    RunSaves(state, [&] { ExportWithXsl(path, GetGlobalPrefs().exportReportsFolder + name); });
    Report(state, path, before);
}
BENCHMARK(BM_XslExport)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond);

} // namespace
