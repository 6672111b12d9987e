// Thumbnails of 20 pages from a loopback server through the hidden renderer, in milliseconds per
// thumbnail (the settle wait dominates). The GIF files go into the folder given as the last
// argument (default: the current folder), so that a person can look at them.
//   bench_ThumbnailBench [benchmark options] [output folder]
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <string>

#include "LoopbackServer.h"
#include "maps/pictures/GifFile.h"
#include "maps/thumbnail/Thumbnail.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "platform/browser/webengine/WebEngineBrowser.h"

namespace {

std::string g_outputFolder = ".";

std::string PageOf(int i)
{
    int shade = (i * 37) % 256;
    return "<html><head><title>Page " + std::to_string(i) + "</title></head><body style='background:rgb(" +
           std::to_string(shade) + ",120,200)'><h1>Page " + std::to_string(i) +
           "</h1><p>Text to draw in the thumbnail.</p></body></html>";
}

void BM_SnapUrl(benchmark::State& state)
{
    LoopbackServer server;
    for (int i = 0; i < 20; ++i)
        server.SetRoute(LoopbackServer::kDefaultHost, "/p" + std::to_string(i) + ".html",
                        LoopbackResponse::Html(PageOf(i)));
    CThumbnail thumbnail;
    thumbnail.Create();
    int made = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            std::optional<Picture> picture =
                thumbnail.SnapUrl(server.Url("127.0.0.1", "/p" + std::to_string(i) + ".html"));
            if (picture) {
                ++made;
                SaveThumbnail(g_outputFolder + "/thumbnail" + std::to_string(i), *picture);
            }
        }
        std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000.0 / 20);
    }
    state.counters["made"] = made;
    thumbnail.Shutdown();
}
BENCHMARK(BM_SnapUrl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
