// Whole crawls of a generated site: page N links to pages 10N+1 .. 10N+10, the home page, its
// parent and its next sibling (about 13 links a page). Check mode (no snapshots), no server-load
// delay, a checker double. Reports pages per second and the growth of the peak resident size
// per page, at 1,000 and at 10,000 pages, so that growth faster than linear shows.
//
// The real fetcher downloads the pages from the loopback server; with QV_CRAWL_BACKEND=fake they
// come from a fake browser object. The links of the generated site come from an
// extractor double in both cases, so the numbers measure the crawl loop and the model.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "GeneratedCrawlSite.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/CrawlClasses.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "support/CrawlBackend.h"
#include "support/LoopbackServer.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

namespace {

int64_t PeakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_CrawlGeneratedSite(benchmark::State& state)
{
    auto pages = static_cast<int32_t>(state.range(0));
    SettingsSandbox sandbox;
    CRunState runState;
    CScopedRunState installedRunState(runState);
    runState.Set(kRunIdle);
    static bool s_registered = false;
    if (!s_registered) {
        RegisterCrawlClasses();
        s_registered = true;
    }
    CreateGlobalPrefs();
    CPrefs& prefs = GetGlobalPrefs();
    prefs.saveAtEnd = false;
    prefs.pageDelay = 0;
    prefs.maxPageCount = pages;
    CreateWeb();
    GeneratedSiteBrowser fake;
    HeadlessFetcher fetcher;
    std::unique_ptr<LoopbackServer> server;
    TempDir files;
    if (WantsRealBackend()) {
        // Every page a small file; the links still come from the extractor double.
        // Breadth first: the pages made are the first numbers.
        for (int32_t n = 0; n <= pages + 10; ++n)
            std::ofstream(files / (std::to_string(n) + ".html")) << "<html><body>page " << n << "</body></html>";
        server = std::make_unique<LoopbackServer>();
        server->MapFolder(kGeneratedHost, files / "");
        GeneratedRoot() = std::string("http://") + kGeneratedHost + ":" + std::to_string(server->Port());
        fetcher.Init();
        SetBrowser(&fetcher);
    } else {
        SetBrowser(&fake);
    }
    InstallGeneratedSite();

    int64_t peakBefore = PeakResidentKb();
    int32_t crawled = 0;
    for (auto _ : state) {
        runState.Set(kRunChecking);
        CCrawler(GeneratedPageUrl(0)).Crawl(CrawlCheckSite);
        crawled = GetWeb().CountPages();
        runState.Set(kRunIdle);
    }
    int64_t growthKb = PeakResidentKb() - peakBefore;
    state.counters["pages"] = crawled;
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(crawled) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_bytes_per_page"] = crawled > 0 ? static_cast<double>(growthKb) * 1024.0 / crawled : 0.0;

    runState.Set(kRunExiting);
    SetBrowser(nullptr);
    DestroyWeb();
    DestroyGlobalPrefs();
    SetParseFileHook({});
    SetRobotsTxtHook({});
    SetCheckingHooks({});
    SetThumbnailHooks({});
    SetResourceGuardHook({});
    SetRulesHooks({});
}

} // namespace

BENCHMARK(BM_CrawlGeneratedSite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
