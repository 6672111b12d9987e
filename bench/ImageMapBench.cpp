// Saving a picture map: the test grid map (100 columns of 32-pixel cells with halo labels) over a
// check built in memory from a fixed seed, saved as picture and page into an empty folder.
//
// BM_SavePictureMap/10000: a 3200 x 3200 picture (just under the 10,485,760-pixel limit);
// /1000 shows the growth; /100000 the same picture (the grid stops at the limit) over a check ten
// times larger. Counters: milliseconds of layout, Create, boxes, labels, the fixed
// colours alone, the PNG (written in fixed colours row by row) and the page; the whole save; PNG and page bytes; picture size; peak resident
// growth (getrusage). Targets at 10,000 pages on one core: the whole save under 1 s, the PNG
// under 1.5 MB, peak growth under 80 MB.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QGuiApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "DocumentBenchStart.h"
#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "engines/pictures/PictureConvert.h"
#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"
#include "maps/PageTypeImages.h"
#include "maps/SimMapStyle.h"
#include "platform/browser/BrowserEnvironment.h"
#include "support/GridTestMap.h"

namespace {

constexpr int kColumns = 100;
constexpr int kCellSize = 32;

std::string g_folder;

double PeakResidentMb()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A title of 5 to 40 characters with markup and letters beyond ASCII.
std::string Title(std::mt19937& random)
{
    static const char* const kPieces[] = {"Home", " & ",    "<b>",     "Über",  " café",  " naïve",
                                          "'q'",  " \"x\"", " Städte", " page", " Ωmega", " <i>"};
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<size_t> length(5, 40);
    const size_t wanted = length(random);
    std::string title;
    while (title.size() < wanted)
        title += kPieces[piece(random)];
    return title;
}

// A check of count pages found on the start page.
void BuildCheck(int count)
{
    CWeb& web = GetWeb();
    web.Clear();
    web.SetCrawlScope(ScopeMap);
    web.SetDepthLimit(GetGlobalPrefs().crawlDepth);
    GetGlobalPrefs().maxPageCount = count + 10;
    auto start = std::make_unique<CLink>(LinkNormal, "http://www.example.test/", nullptr);
    web.AddLink(start.get());
    web.AdoptStartLink(std::move(start));
    CPage* home = web.FindPageById(1);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> folder(0, 99);
    for (int n = 1; n < count; ++n)
        home->AddLink(std::make_unique<CLink>(
            LinkNormal,
            "http://www.example.test/d" + std::to_string(folder(random)) + "/p" + std::to_string(n) + ".htm", home));
    static constexpr int32_t kStatuses[] = {200, 200, 200, 404, 301, 1000};
    web.ForEachPage([&](CPage& page) {
        page.SetTitle(Title(random));
        page.SetStatus(kStatuses[random() % std::size(kStatuses)]);
    });
}

void BM_SavePictureMap(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    BuildCheck(pages);
    const double before = PeakResidentMb();
    double whole = 0;
    double fixedColours = 0;
    double png = 0;
    double page = 0;
    std::unique_ptr<CGridTestMap> map;
    for (auto _ : state) {
        const std::string out = g_folder + "/out" + std::to_string(pages);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const std::string pagePath = out + "/map.htm";
        auto style = std::make_unique<CSimMapStyle>(GetGlobalPrefs());
        style->SetFontName("DejaVu Sans");
        style->SetTemplatePath(std::string(QV_SOURCE_DIR) + "/data/Templates/Template.htm");

        auto start = std::chrono::steady_clock::now();
        map = std::make_unique<CGridTestMap>(std::move(style), kColumns, kCellSize, true);
        map->Create();
        map->Save(pagePath, kSaveOutputPage | kSaveCompanions, 0);
        whole = Milliseconds(start);

        // The picture's two steps apart, and the page alone.
        start = std::chrono::steady_clock::now();
        Picture fixed = ConvertToFixedColours(map->GetPicture());
        fixedColours = Milliseconds(start);
        // The picture is written in fixed colours row by row: png_ms holds both steps.
        start = std::chrono::steady_clock::now();
        map->SavePicture(pagePath, 0);
        png = Milliseconds(start);
        start = std::chrono::steady_clock::now();
        map->Save(pagePath, kSaveOutputPage, 0);
        page = Milliseconds(start);
        benchmark::DoNotOptimize(fixed);
    }
    const CGridTestMap::Timings& timings = map->GetTimings();
    const std::string pagePath = map->GetPagePath();
    state.counters["layout_ms"] = timings.layout;
    state.counters["create_ms"] = timings.create;
    state.counters["boxes_ms"] = timings.boxes;
    state.counters["labels_ms"] = timings.labels;
    state.counters["fixed_ms"] = fixedColours;
    state.counters["png_ms"] = png;
    state.counters["page_ms"] = page;
    state.counters["save_ms"] = whole;
    state.counters["png_bytes"] = static_cast<double>(std::filesystem::file_size(ReplaceExtension(".png", pagePath)));
    state.counters["page_bytes"] = static_cast<double>(std::filesystem::file_size(pagePath));
    state.counters["width"] = map->GetPicture().Width();
    state.counters["height"] = map->GetPicture().Height();
    state.counters["cells"] = static_cast<double>(map->GetCells().size());
    state.counters["peak_growth_MB"] = PeakResidentMb() - before;
    // Past the picture's pixel limit the grid stops: the pages without a cell.
    state.counters["pages_left_out"] = static_cast<double>(GetWeb().CountPages()) - static_cast<double>(map->GetCells().size());
    if (GetWeb().CountPages() != pages)
        state.SkipWithError("the check has fewer pages than asked for");
}
// The small check first, so that the large one's peak growth is its own.
BENCHMARK(BM_SavePictureMap)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    PrepareBrowserEnvironment();
    QGuiApplication application(argc, argv);
    g_folder = StartDocumentBench();
    CreateWeb();
    // The generated site has no robots.txt.
    SetRobotsTxtHook([](CLink&, CSite&) {});
    InitPageTypeImages();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return 0;
}
