// The site XML of a generated check (page N links to pages 10N+1 .. 10N+10, the home page, its
// parent and its next sibling: about 13 links a page; three issues on every page, each with two
// positions and one detail holding a source link; two meta entries a page; the tree built by
// Refresh), written with flags 0 and 0x85000 (links, types, meta) at 1,000 and 10,000 pages.
// Reports the time, MB/s, the file's size and how far the write raised the peak resident size.
// Target: under 1 s for 10,000 pages with 0x85000 on one core, and a growth that does not rise
// with the page count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "GeneratedCheck.h"
#include "maps/SiteXml.h"

namespace {

using generated_check::Bench;
using generated_check::StatusMegabytes;

void BM_SaveSiteXml(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    bench.Use(static_cast<int>(state.range(0)));
    const auto flags = static_cast<uint32_t>(state.range(1));
    const std::string path = bench.Folder() + "/site.xml";
    double before = StatusMegabytes("VmRSS:");
    ResetPeakRss();
    for (auto _ : state)
        CSiteMap::GetCurrentMap()->SaveXml(path, flags);
    const double peak = StatusMegabytes("VmHWM:");
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    state.counters["growth_MB"] = peak - before;
    state.counters["file_MB"] = size / (1024 * 1024);
    state.counters["MB_per_s"] = benchmark::Counter(size / (1024 * 1024), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pages"] = static_cast<double>(GetWeb().CountPages());
}
BENCHMARK(BM_SaveSiteXml)
    ->Args({1000, 0})
    ->Args({1000, 0x85000})
    ->Args({10000, 0})
    ->Args({10000, 0x85000})
    ->Unit(benchmark::kMillisecond);

} // namespace
