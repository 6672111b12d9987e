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

#include "crawl/BrowserControl.h"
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

constexpr char kHost[] = "bench.qtest.localhost";
std::string g_root = std::string("http://") + kHost;

int64_t PageNumber(std::string_view url)
{
    size_t slash = url.rfind('/');
    return slash == std::string_view::npos ? 0 : std::atoll(std::string(url.substr(slash + 1)).c_str());
}

std::string PageUrl(int64_t n)
{
    return g_root + "/" + std::to_string(n) + ".html";
}

// Every page answers 200 text/html; nothing is written to disk.
class GeneratedSiteBrowser : public CBrowserControl {
public:
    bool Init() override { return true; }
    void ShutdownRenderer() override {}
    CPageHeaders& LoadUrl(CPageHeaders& out, std::string_view, uint32_t) override { return out; }
    CPageHeaders& LoadPage(CPageHeaders& out, CPage&, uint32_t) override { return out; }
    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t) override
    {
        out = CPageHeaders();
        out.status = HttpOk;
        out.SetContentType("text/html");
        out.contentLength = 2048;
        out.bytesRead = 2048;
        out.finalUrl = page.GetUrl();
        return out;
    }
    CPageHeaders& DownloadHeaders(CPageHeaders& out, std::string_view) override
    {
        out = CPageHeaders();
        out.status = HttpNotFound;
        return out;
    }
    void HighlightElement(const CLink&) override {}
    void Refresh() override {}
    std::string GetCurrentTitle() override { return {}; }
    std::string GetCurrentURL() override { return {}; }
    std::string GetPageFileName(const CPage&) override { return {}; }
    void WaitLoaded() override {}
    std::unique_ptr<Dib8> SnapPage(CPage&, const CPageHeaders&, uint32_t) override { return nullptr; }
    void* GetBrowserWindow() override { return nullptr; }
};

void InstallGeneratedSite()
{
    SetParseFileHook([](CPage& page, const std::string&) {
        int64_t n = PageNumber(page.GetUrl().view());
        for (int64_t child = 10 * n + 1; child <= 10 * n + 10; ++child)
            page.AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(child), &page));
        page.AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(0), &page));
        page.AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(n > 0 ? (n - 1) / 10 : 0), &page));
        page.AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(n + 1), &page));
    });
    SetRobotsTxtHook([](CLink&, CSite&) {});
    CheckingHooks checking;
    checking.hasChecker = [](std::string_view mimeType) { return mimeType == "text/html"; };
    checking.checkPage = [](CPage&) {};
    checking.addPageIssue = [](std::string_view, CPage&, int32_t, int32_t) {};
    SetCheckingHooks(std::move(checking));
    ThumbnailHooks thumbnails;
    thumbnails.saveThumbnail = [](CPage&) {};
    thumbnails.thumbnailFileExists = [](const CPage&) { return false; };
    SetThumbnailHooks(std::move(thumbnails));
    SetResourceGuardHook([](int) { return 0u; });
    RulesHooks rules;
    rules.resetRules = [](int) {};
    rules.checkGlobalRules = [](CPage&, int) {};
    SetRulesHooks(std::move(rules));
}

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
        server->MapFolder(kHost, files / "");
        g_root = std::string("http://") + kHost + ":" + std::to_string(server->Port());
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
        CCrawler(PageUrl(0)).Crawl(CrawlCheckSite);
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
