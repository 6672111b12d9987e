// The snapshot service over the web engine, against the loopback server. Output folder (for a
// person to look at the pictures) as the last argument, default the current folder:
//   bench_ThumbnailBench [benchmark options] [output folder]
//
// BM_SnapUrl1000: 1,000 distinct pages (a background colour, a heading, text and a shared 64 x 64
// PNG; every twentieth page with a GIF that never stops changing) through one renderer:
// snapshots per second, median and 95th-percentile milliseconds, and after snapshots 50, 500 and
// 1,000 the program's resident size, the engine processes' total resident size and their number.
// Targets: at least 1 per second (median at most 1,000 ms); from snapshot 50 to 1,000 the program
// grows by at most 32 MB, the program with the engine's processes by at most 96 MB.
//
// BM_PreviewRenderers: 100 times a CThumbnail of its own at 150 x 150 snaps a local page and is
// destroyed (a map style preview): milliseconds per preview, the resident sizes after 10 and 100,
// and the number of engine processes five seconds after the last against before the first.
// Target: previews 10 to 100 grow by at most 16 MB in all.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "engine/EngineProcesses.h"
#include "engine/PictureBytes.h"
#include "engines/browser/WebEngineBrowser.h"
#include "engines/pictures/GifFile.h"
#include "engines/thumbnail/Thumbnail.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"

namespace {

std::string g_outputFolder = ".";

struct Memory {
    double programMb = 0;
    double engineMb = 0;
    int engineProcesses = 0;
};

Memory MeasureMemory()
{
    Memory memory;
    memory.programMb = engine_test::ResidentKb(::getpid()) / 1024.0;
    for (const engine_test::ProcessInfo& process : engine_test::DescendantProcesses()) {
        memory.engineMb += process.residentKb / 1024.0;
        ++memory.engineProcesses;
    }
    return memory;
}

void Report(benchmark::State& state, const std::string& at, const Memory& memory)
{
    state.counters["program_MB@" + at] = memory.programMb;
    state.counters["all_MB@" + at] = memory.programMb + memory.engineMb;
    state.counters["engine_procs@" + at] = memory.engineProcesses;
}

// Lets the engine run for a while (its processes end in their own time).
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string GeneratedPage(int i, std::mt19937& random)
{
    std::uniform_int_distribution<int> channel(0, 255);
    char colour[8];
    std::snprintf(colour, sizeof(colour), "%02X%02X%02X", channel(random), channel(random), channel(random));
    std::string page = "<html><head><title>Page " + std::to_string(i) + "</title></head><body style='background:#" +
                       colour + "'><h1>Page " + std::to_string(i) + "</h1>";
    for (int p = 0; p < 1 + i % 5; ++p)
        page += "<p>Paragraph " + std::to_string(p) + " of a page that the crawl pictures, with some words.</p>";
    page += "<img src='/shared.png' width='64' height='64'>";
    if (i % 20 == 0)
        page += "<img src='/endless.gif' width='200' height='100'>";
    return page + "</body></html>";
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<size_t>(share * (values.size() - 1))];
}

void BM_SnapUrl1000(benchmark::State& state)
{
    constexpr int kPages = 1000;
    LoopbackServer server;
    std::mt19937 random(20240517);
    for (int i = 1; i <= kPages; ++i)
        server.SetRoute(LoopbackServer::kDefaultHost, "/p" + std::to_string(i) + ".html",
                        LoopbackResponse::Html(GeneratedPage(i, random)));
    LoopbackResponse png = LoopbackResponse::Html(engine_test::PngOf(64, 64, 0xFF336699u));
    png.headers = {{"Content-Type", "image/png"}};
    server.SetRoute(LoopbackServer::kDefaultHost, "/shared.png", png);
    LoopbackResponse gif = LoopbackResponse::Html(engine_test::EndlessAnimation());
    gif.headers = {{"Content-Type", "image/gif"}};
    server.SetRoute(LoopbackServer::kDefaultHost, "/endless.gif", gif);

    for (auto _ : state) {
        CThumbnail thumbnail;
        thumbnail.Create();
        std::vector<double> times;
        int made = 0;
        QElapsedTimer total;
        total.start();
        for (int i = 1; i <= kPages; ++i) {
            QElapsedTimer clock;
            clock.start();
            std::optional<Picture> picture =
                thumbnail.SnapUrl(server.Url("127.0.0.1", "/p" + std::to_string(i) + ".html"));
            times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            if (picture) {
                ++made;
                if (i % 50 == 0)
                    SaveThumbnail(g_outputFolder + "/snapshot" + std::to_string(i), *picture);
            }
            if (i == 50 || i == 500 || i == kPages)
                Report(state, std::to_string(i), MeasureMemory());
        }
        double seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["snapshots_per_s"] = kPages / seconds;
        state.counters["median_ms"] = Percentile(times, 0.5);
        state.counters["p95_ms"] = Percentile(times, 0.95);
        state.counters["made"] = made;
        thumbnail.Shutdown();
    }
}
BENCHMARK(BM_SnapUrl1000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_PreviewRenderers(benchmark::State& state)
{
    constexpr int kPreviews = 100;
    TempDir dir;
    std::string page = dir / "preview.html";
    std::ofstream(page) << "<html><body style='margin:0;display:flex'><div style='width:512px;height:768px;"
                           "background:#CC3333'></div><div style='width:512px;height:768px;background:#3366CC'>"
                           "<h1>Style preview</h1></div></body></html>";
    for (auto _ : state) {
        Idle(5000);
        int before = MeasureMemory().engineProcesses;
        QElapsedTimer total;
        total.start();
        for (int i = 1; i <= kPreviews; ++i) {
            {
                CThumbnail preview;
                preview.Create();
                preview.SetSize(150, 150);
                std::optional<Picture> picture = preview.SnapUrl(page);
                if (picture && i == kPreviews)
                    SaveThumbnail(g_outputFolder + "/preview", *picture);
            }
            if (i == 10 || i == kPreviews)
                Report(state, std::to_string(i), MeasureMemory());
        }
        double seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds / kPreviews);
        state.counters["ms_per_preview"] = seconds * 1000 / kPreviews;
        Idle(5000);
        state.counters["engine_procs_before"] = before;
        state.counters["engine_procs_5s_after"] = MeasureMemory().engineProcesses;
    }
}
BENCHMARK(BM_PreviewRenderers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    PrepareBrowserEnvironment();
    QApplication application(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_outputFolder = argv[argc - 1];
    InstallWebEngineBrowser();
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    ShutdownBrowserEngine();
    return 0;
}
