// Publishing a map folder of 2,000 files of 4 KB to the loopback WebDAV store: files per second
// and the connections used (one: the easy handle is reused for every file). Target: at least
// 200 files/s over one connection.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/publish/PublishService.h"
#include "app/publish/PublishSites.h"
#include "platform/HttpSession.h"
#include "platform/SettingsStore.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/WebDavStore.h"

namespace {

constexpr int kFiles = 2000;
constexpr size_t kFileSize = 4096;

void BM_PublishToWebDav(benchmark::State& state)
{
    TempDir dir;
    // 20 folders of 100 files, as a map's thumbnails and views spread.
    const std::string content(kFileSize, 'q');
    for (int i = 0; i < kFiles; ++i)
        dir.Write("site/f" + std::to_string(i / 100) + "/p" + std::to_string(i) + ".htm", content);
    dir.Write("site/map.htm", content);
    SettingsStore store(dir / "settings.sqlite");
    HttpSession::Init({"publish-bench", ""});
    int connections = 0;
    uint64_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto server = std::make_unique<LoopbackServer>();
        WebDavStore dav(*server);
        SavePublishSites({{"dav", server->Url("127.0.0.1", "/"), "", 0}}, &store);
        CPublishService::Options options;
        options.store = &store;
        options.netrcPath = dir / "publish.netrc";
        CPublishService service(options);
        state.ResumeTiming();
        PublishResult result = service.Publish({dir / "site", "dav", ""}, nullptr, nullptr);
        state.PauseTiming();
        if (!result.ok)
            state.SkipWithError(result.text.c_str());
        files += result.files;
        connections = server->ConnectionCount();
        server.reset();
        state.ResumeTiming();
    }
    HttpSession::Shutdown();
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
    state.counters["connections"] = connections;
}
BENCHMARK(BM_PublishToWebDav)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
