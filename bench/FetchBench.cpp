// The GET of a large text body from the loopback server into its page file: throughput, and
// the growth of peak resident memory during the download, which must not depend on the body's
// size (the body is streamed in blocks, never held). Compare the 20 MB and 200 MB rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "PeakRss.h"
#include "crawl/BrowserControl.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "foundation/Prefs.h"
#include "platform/HttpSession.h"
#include "support/LoopbackServer.h"
#include "support/SettingsSandbox.h"

namespace {

// A text body of the given size that the server produces piece by piece, so that it holds
// nothing large itself.
LoopbackResponse EndlessText(size_t size)
{
    std::string line = std::string(79, 'x') + "\n";
    std::string piece;
    while (piece.size() < 64 * 1024)
        piece += line;
    LoopbackResponse response;
    response.action = LoopbackResponse::Action::Raw;
    response.raw =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    response.rawRepeat = piece;
    return response;
}

void BM_DownloadLargeTextBody(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    SettingsSandbox sandbox;
    CreateGlobalPrefs();
    GetGlobalPrefs().saveAtEnd = false;
    GetGlobalPrefs().pageTimeout = 600'000;
    LoopbackServer server;
    server.SetRoute("", "/big.txt", EndlessText(size));
    long growth = 0;
    {
        HeadlessFetcher browser;
        HttpSessionOptions options;
        options.userAgent = "Quorvale-Bench/3.0";
        if (!browser.OpenSession(options)) {
            state.SkipWithError("no HTTP session");
            return;
        }
        CLink link(LinkNormal, server.Url("127.0.0.1", "/big.txt"), nullptr);
        for (auto _ : state) {
            CPage page(link, nullptr);
            ResetPeakRss();
            long before = PeakRssKib();
            CPageHeaders record;
            browser.DownloadPage(record, page, 0);
            growth = std::max(growth, PeakRssKib() - before);
            state.PauseTiming();
            if (record.status != 200 || record.bytesRead != size)
                state.SkipWithError("the download failed");
            std::remove(browser.GetPageFileName(page).c_str());
            state.ResumeTiming();
        }
    }
    server.Stop();
    DestroyGlobalPrefs();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(growth);
}

BENCHMARK(BM_DownloadLargeTextBody)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
