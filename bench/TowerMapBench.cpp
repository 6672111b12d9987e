// The tower maps.
//
// BM_TowerLayout: the pure layout over large tables (a start page with 10,000 children, the worst
// case of the child choice and of the cursor steps; a chain and a fan-out of 10 at the cell
// limit). Labels come from a fixed measurer, so the figures are the placement alone.
//
// BM_IssueTowerMap / BM_TowerMapWithSubMaps: the maps of the generated check (GeneratedCheck.h:
// the crawl benchmark's site shape, three issues a page) at 10,000 and 100,000 pages, and its
// flat (10,000 children of the start page) and chain shapes (a check's chain ends at the model's
// link depth, 13 pages; the long chain is BM_TowerLayout's). The issue map (CSimErrMap) is made
// and saved as picture and page into an empty folder; the tower map (CSimMap) likewise with every
// sub-map. Counters: milliseconds of the layout (cell table, labels measured in the map font,
// placement), the drawing (picture and boxes; picture_ms: making the white picture alone), the
// fixed colours, the PNG and the page, the whole create and save; picture size, PNG bytes,
// sub-maps written, peak resident growth.
// Targets on one core: the issue map of the generated 10,000 pages laid out in under 50 ms and
// made and saved in under 0.5 s, the flat and chain shapes in under 1 s; the tower map with all
// its sub-maps in under 5 s; peak growth under 80 MB at any size.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GeneratedCheck.h"
#include "PeakRss.h"
#include "SimTreeTable.h"
#include "maps/ImageMap.h"
#include "maps/PageTypeImages.h"
#include "maps/SimLayout.h"
#include "maps/SimMap.h"
#include "maps/SimMapStyle.h"
#include "engines/pictures/PictureConvert.h"
#include "platform/browser/BrowserEnvironment.h"

namespace {

namespace fs = std::filesystem;
using generated_check::Bench;

// --- the layout alone

SimLayoutInput Table(const std::vector<int32_t>& parents, bool issueTowers)
{
    SimLayoutInput input = SimTableFromParents(parents);
    for (size_t i = 0; i < parents.size(); ++i)
        input.entries[i].heightUnits = issueTowers ? static_cast<int32_t>(i % 51) * 4 : -1;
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

void BM_TowerLayout(benchmark::State& state, int kind, int32_t count, bool issueTowers)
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

BENCHMARK_CAPTURE(BM_TowerLayout, flat_10000_children, 0, 10001, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TowerLayout, flat_10000_issue_towers, 0, 10001, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TowerLayout, chain_15000, 1, 15000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TowerLayout, fan_out_10_15000, 2, 15000, false)->Unit(benchmark::kMillisecond);

// --- the maps of a check

double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<CSiteMap> NewMap(bool issueMap)
{
    std::unique_ptr<CSimMapStyle> style = issueMap ? std::make_unique<CSimErrMapStyle>(GetGlobalPrefs())
                                                   : std::make_unique<CSimMapStyle>(GetGlobalPrefs());
    style->SetFontName("DejaVu Sans");
    style->SetTemplatePath(std::string(QV_SOURCE_DIR) + "/data/Templates/Template.htm");
    if (issueMap) {
        // As the dashboard makes it.
        style->SetSpacing(3);
        style->SetDropHeight(4);
        style->SetShowWhatsNew(0);
    }
    return CreateSiteMap(std::move(style));
}

void UseCheck(int pages, Bench::Shape shape)
{
    // No crawl depth limit below the model's own.
    GetGlobalPrefs().crawlDepth = pages + 1;
    Bench::Get().Use(pages, shape);
}

// Makes and saves the map of the check; issueMap: the dashboard's CSimErrMap, else a CSimMap
// with all its sub-maps.
void BM_TowerMap(benchmark::State& state, bool issueMap, Bench::Shape shape)
{
    const int pages = static_cast<int>(state.range(0));
    UseCheck(pages, shape);
    const std::string out = Bench::Get().Folder() + "/tower";
    double layout = 0;
    double drawing = 0;
    double picture = 0;
    double fixedColours = 0;
    double png = 0;
    double page = 0;
    double whole = 0;
    size_t subMaps = 0;
    std::unique_ptr<CSiteMap> owner;
    ResetPeakRss();
    const long before = PeakRssKib();
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string pagePath = out + "/map.htm";

        auto start = std::chrono::steady_clock::now();
        owner = NewMap(issueMap);
        auto& map = dynamic_cast<CSimMap&>(*owner);
        map.Create();
        map.Save(pagePath, kSaveOutputPage | kSaveCompanions, 0);
        whole = Milliseconds(start);
        subMaps = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(out))
            subMaps += entry.path().extension() == ".png" ? 1 : 0;
        --subMaps;

        // The steps apart, on the same map.
        start = std::chrono::steady_clock::now();
        map.LayOut();
        layout = Milliseconds(start);
        start = std::chrono::steady_clock::now();
        map.Redraw();
        drawing = Milliseconds(start) - layout;
        start = std::chrono::steady_clock::now();
        Picture fixed = ConvertToFixedColours(map.GetPicture());
        fixedColours = Milliseconds(start);
        benchmark::DoNotOptimize(fixed);
        // The picture is written in fixed colours row by row: png_ms holds both steps.
        start = std::chrono::steady_clock::now();
        map.SavePicture(pagePath, 0);
        png = Milliseconds(start);
        // The page alone: without sub-maps for the tower map (from nesting 13 on none is saved).
        start = std::chrono::steady_clock::now();
        map.Save(pagePath, kSaveOutputPage, kMaxSubMapDepth);
        page = Milliseconds(start);
        // Of the drawing: a new white picture of that size alone (the map's let go first).
        const Rect32 size = map.GetPictureRect();
        map.ReleasePicture();
        start = std::chrono::steady_clock::now();
        CSimMap probe(nullptr);
        probe.Create(size.right, size.bottom);
        picture = Milliseconds(start);
    }
    auto& map = dynamic_cast<CSimMap&>(*owner);
    size_t placed = 0;
    for (const SimCellPlace& cell : map.GetLayout().cells)
        placed += cell.placed ? 1 : 0;
    state.counters["layout_ms"] = layout;
    state.counters["draw_ms"] = drawing;
    state.counters["picture_ms"] = picture;
    state.counters["fixed_ms"] = fixedColours;
    state.counters["png_ms"] = png;
    state.counters["page_ms"] = page;
    state.counters["create_save_ms"] = whole;
    state.counters["width"] = map.GetPictureRect().right;
    state.counters["height"] = map.GetPictureRect().bottom;
    state.counters["png_bytes"] = static_cast<double>(fs::file_size(out + "/map.png"));
    state.counters["pages"] = static_cast<double>(GetWeb().CountPages());
    state.counters["cells"] = static_cast<double>(map.GetCells().size());
    state.counters["placed"] = static_cast<double>(placed);
    state.counters["sub_maps"] = static_cast<double>(subMaps);
    state.counters["peak_growth_MiB"] = static_cast<double>(PeakRssKib() - before) / 1024.0;
}

BENCHMARK_CAPTURE(BM_TowerMap, issue_map_generated, true, Bench::Shape::Tree)
    ->Arg(1000)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TowerMap, issue_map_flat, true, Bench::Shape::Flat)
    ->Arg(10001)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TowerMap, issue_map_chain, true, Bench::Shape::Chain)
    ->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TowerMap, tower_map_generated, false, Bench::Shape::Tree)
    ->Arg(1000)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    PrepareBrowserEnvironment();
    QGuiApplication application(argc, argv);
    // The settings, the services and the rules of the generated check, before any map.
    Bench::Get();
    InitPageTypeImages();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
