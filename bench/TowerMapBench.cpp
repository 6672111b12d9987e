// The tower layout over large tables: a start page with 10,000 children (the worst case of the
// child choice and of the cursor steps), a chain and a fan-out of 10 at the cell limit. Labels
// come from a fixed measurer, so the figures are the placement alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "PeakRss.h"
#include "SimTreeTable.h"
#include "maps/ImageMap.h"
#include "maps/SimLayout.h"

namespace {

SimLayoutInput Table(const std::vector<int32_t>& parents, bool issueTowers)
{
    SimLayoutInput input = SimTableFromParents(parents);
    for (size_t i = 0; i < parents.size(); ++i)
        input.slots[i].heightUnits = issueTowers ? static_cast<int32_t>(i % 51) * 4 : -1;
    if (issueTowers)
        input.style = SimLayoutStyle{3, 4, 3};
    return input;
}

std::vector<int32_t> Shape(int kind, int32_t count)
{
    std::vector<int32_t> parents{-1};
    for (int32_t i = 1; i < count; ++i)
        parents.push_back(kind == 0 ? 0 : kind == 1 ? i - 1 : (i - 1) / 10);
    return parents;
}

void LayOut(benchmark::State& state, int kind, int32_t count, bool issueTowers)
{
    const SimLayoutInput input = Table(Shape(kind, count), issueTowers);
    int32_t counter = 0;
    SimLayoutCallbacks callbacks;
    callbacks.growExtent = [](CanvasRect& extent, const CanvasRect& rect) { return GrowImageMapExtent(extent, rect); };
    callbacks.nextSubMapNumber = [&counter] { return ++counter; };
    callbacks.measureLabel = [](int32_t) { return CanvasSize{120, 15}; };
    ResetPeakRss();
    const long before = PeakRssKib();
    SimLayout layout;
    for (auto _ : state) {
        LayOutSimMap(input, callbacks, layout);
        benchmark::DoNotOptimize(layout.extent);
    }
    size_t placed = 0;
    for (const SimCellPlace& cell : layout.cells)
        placed += cell.placed ? 1 : 0;
    state.counters["placed"] = static_cast<double>(placed);
    state.counters["width"] = layout.extent.Width();
    state.counters["height"] = layout.extent.Height();
    state.counters["peak_growth_MiB"] = static_cast<double>(PeakRssKib() - before) / 1024.0;
}

} // namespace

BENCHMARK_CAPTURE(LayOut, flat_10000_children, 0, 10001, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayOut, flat_10000_issue_towers, 0, 10001, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayOut, chain_15000, 1, 15000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayOut, fan_out_10_15000, 2, 15000, false)->Unit(benchmark::kMillisecond);
