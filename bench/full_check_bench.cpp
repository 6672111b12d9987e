// The whole check of a site, where bench/crawl_bench measures the crawl alone: 1,000 generated
// XHTML 1.0 Strict pages of about 14 KB (fixed seed, the generator of the page-model benchmark),
// each loading one shared style sheet and one shared script (reached through the parse-link
// rules), a few small images and about 30 links (some to missing pages), served from a folder by
// the loopback server. A whole-site check with no server-load delay through the real fetcher,
// link extractor and robots.txt reader, the page check with the registered html checker (the
// tests' mirror checker while the program registers none), the shipped rule base (the test rules
// while none is shipped) and the rule runner, all through the program's installers; resource
// guard and thumbnails are doubles as in crawl_bench.
//
// Each runs with the sequential check ("CheckThreads" 1, argument 1), BM_FullCheck also with two
// threads (argument 2), and with one thread per core (argument 0). Reports pages per second over
// the whole check including the site-wide rules, the peak resident size in MB, its growth per
// page, and (BM_FullCheckTimings, with the timing log on, for both sites) the crawl's performance
// report with its phase and per-rule times. BM_FullCheck/html5 checks a site of the same shape written in current
// HTML (<!DOCTYPE html>, sectioning, figures with SVG and pictures) with pages of about 100 KB, the
// pages that go to the HTML5 parser. BM_FullCheckUpdate makes a check and then times its update
// while no page changed, as a share of the check's time (wall and this process's CPU), with the
// update's performance report.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "GeneratedPages.h"
#include "MirrorChecker.h"
#include "RunnerRules.h"
#include "checking/BenchmarkSet.h"
#include "checking/CheckerRegistry.h"
#include "checking/HtmlValidator.h"
#include "checking/RuleRunner.h"
#include "checking/RuleSet.h"
#include "checking/TextAnalysis.h"
#include "checking/Validator.h"
#include "checking/Whois.h"
#include "crawl/CrawlClasses.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/PageAhead.h"
#include "crawl/PerformanceReport.h"
#include "crawl/Web.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "platform/XmlLayer.h"
#include "support/LoopbackServer.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

using namespace checking_test;

namespace {

constexpr char kHost[] = "bench.qtest.localhost";
// The host of the links that leave the site: the same server, which answers 404 there.
constexpr char kOtherHost[] = "other.qtest.localhost";
constexpr int kPages = 1000;

// A 1x1 PNG.
constexpr unsigned char kPixel[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                                    0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06,
                                    0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44,
                                    0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00,
                                    0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e,
                                    0x44, 0xae, 0x42, 0x60, 0x82};

// CPU seconds (user and system) of this process so far; the parser programs are not in it.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int64_t PeakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the site into folder, its links off the site to offsiteBase; returns the average page
// size in bytes.
size_t WriteSite(const std::filesystem::path& folder, const std::string& offsiteBase, bool html5, int pageCount)
{
    SiteShape shape;
    shape.html5 = html5;
    shape.offsiteBase = offsiteBase;
    // The current-HTML site has pages of about 100 KB, the XHTML site of about 14 KB.
    shape.minElements = html5 ? 1200 : 170;
    shape.spread = 1.6;
    shape.minLinks = 25;
    shape.linkRange = 11;
    shape.sharedScript = true;
    shape.brokenLinksPercent = 2;
    std::filesystem::create_directories(folder / "images");
    std::set<std::string> images;
    size_t bytes = 0;
    const std::regex image("src=\"(images/[a-z0-9]+\\.png)\"");
    for (const GeneratedPage& page : GenerateSitePages(kGeneratedSiteSeed, pageCount, shape)) {
        std::ofstream(folder / page.name, std::ios::binary) << page.text;
        bytes += page.text.size();
        for (std::sregex_iterator it(page.text.begin(), page.text.end(), image), end; it != end; ++it)
            images.insert((*it)[1].str());
    }
    for (const std::string& name : images)
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(kPixel), sizeof kPixel);
    std::ofstream(folder / "site.css") << "body { margin: 0 }\np { line-height: 1.4 }\n";
    std::ofstream(folder / "site.js") << "function start() { return 1; }\n";
    return bytes / static_cast<size_t>(pageCount);
}

class Check {
public:
    // threads: the "CheckThreads" setting (0: one per core); pageCount: the generated pages.
    explicit Check(bool html5 = false, int threads = 1, int pageCount = kPages)
    {
        static bool s_started = false;
        if (!s_started) {
            InitXmlLayer();
            RegisterCrawlClasses();
            RegisterBenchmarkSetClass();
            RegisterRuleSetClasses();
            InstallBenchmarkSetFactory();
            RegisterCheckers();
            s_started = true;
        }
        m_runState.Set(kRunIdle);
        m_pageBytes = WriteSite(m_files.Path(), m_server.Url(kOtherHost, "/"), html5, pageCount);
        CreateGlobalPrefs();
        CPrefs& prefs = GetGlobalPrefs();
        prefs.saveAtEnd = false;
        prefs.pageDelay = 0;
        prefs.pageTimeout = 10000;
        prefs.maxPageCount = 100000;
        prefs.checkThreads = threads;
        // The noise words of the text statistics lie beside the packed rule file.
        CTextAnalysis::LoadNoiseWords(QV_BUILD_INSTALL_FOLDER "Rules/noise.dat");
        m_shipped = LoadRunnerRules(QV_BUILD_INSTALL_FOLDER, QV_TEST_DATA_DIR);
        m_whois = SetWhoisClient(std::make_shared<CWhoisClient>(std::vector<WhoisServer>{}));
        // The program's html checker with its parser program and catalogues from the build tree
        // (the tests' mirror checker in a build without it).
        if (FindChecker("html") == nullptr) {
            m_mirror.emplace();
        } else {
            prefs.schemasFolder = QV_BUILD_INSTALL_FOLDER "Schemas/";
#ifdef QV_SGML_PROGRAM
            SetMarkupParserSetup(MarkupParserSetup{QV_SGML_PROGRAM});
#endif
        }
        InstallScanHooks();
        InstallCheckerHooks();
        InstallRuleSetHooks();
        InstallRuleRunnerHooks();
        SetResourceGuardHook([](int) { return 0u; });
        ThumbnailHooks thumbnails;
        thumbnails.saveThumbnail = [](CPage&) {};
        thumbnails.thumbnailFileExists = [](const CPage&) { return false; };
        SetThumbnailHooks(std::move(thumbnails));
        m_server.MapFolder(kHost, m_files.Path().string());
        m_fetcher.Init();
        SetBrowser(&m_fetcher);
        CreateWeb();
    }
    ~Check()
    {
        m_runState.Set(kRunExiting);
        SetBrowser(nullptr);
        DestroyWeb();
        GetRuleSet().Clear();
        DestroyGlobalPrefs();
        SetThumbnailHooks({});
        SetResourceGuardHook({});
        SetRulesHooks({});
        SetCheckingHooks({});
        SetWhoisClient(m_whois);
        SetMarkupParserSetup(MarkupParserSetup{});
    }

    // One whole-site check (or another mode, e.g. the update of the check made before); returns
    // its crawler for the timings.
    std::unique_ptr<CCrawler> Run(int mode = CrawlCheckSite)
    {
        auto crawler = std::make_unique<CCrawler>(m_server.Url(kHost, "/index.html"));
        m_runState.Set(kRunChecking);
        crawler->Crawl(mode);
        m_runState.Set(kRunIdle);
        return crawler;
    }
    const char* Label() const
    {
        if (m_mirror)
            return m_shipped ? "mirror checker, shipped rules" : "mirror checker, test rules";
        return m_shipped ? "registered checkers, shipped rules" : "registered checkers, test rules";
    }
    size_t PageBytes() const { return m_pageBytes; }
    HeadlessFetcher& Fetcher() { return m_fetcher; }

private:
    SettingsSandbox m_sandbox;
    TempDir m_files;
    CRunState m_runState;
    CScopedRunState m_installedRunState{m_runState};
    LoopbackServer m_server;
    HeadlessFetcher m_fetcher;
    std::optional<ScopedMirrorChecker> m_mirror;
    std::shared_ptr<CWhoisClient> m_whois;
    size_t m_pageBytes = 0;
    bool m_shipped = false;
};

// The crawl's performance report (timers run while the timing log is on).
void PrintTimings(const char* what, const CCrawler& crawler, Check& check)
{
    PerformanceTimings timings;
    timings.crawl = crawler.GetCrawlTimer();
    for (size_t timer = 0; timer < kWebTimerCount; ++timer)
        timings.web[timer] = GetWeb().GetTimer(static_cast<WebTimer>(timer));
    timings.download = check.Fetcher().downloadTimer;
    timings.rules = GetRuleTimings();
    std::printf("Performance report of the %s (%s, %d threads):\n", what, check.Label(), GetCheckThreadCount());
    for (const std::string& line : FormatPerformanceReport(timings))
        std::fputs(line.c_str(), stdout);
}

void BM_FullCheck(benchmark::State& state, bool html5)
{
    Check check(html5, static_cast<int>(state.range(0)), state.range(1) > 0 ? static_cast<int>(state.range(1)) : kPages);
    int64_t before = PeakResidentKb();
    double cpuBefore = CpuSeconds();
    int32_t pages = 0;
    size_t htmlPages = 0;
    size_t issues = 0;
    for (auto _ : state) {
        check.Run();
        pages = GetWeb().CountPages();
        issues = 0;
        htmlPages = 0;
        GetWeb().ForEachPage([&](CPage& page) {
            issues += page.GetIssues().size();
            if (page.IsStatusOk() && CValidator::GetKindFromMimeType(page.GetMimeType().view()) == "html")
                ++htmlPages;
        });
    }
    int64_t peak = PeakResidentKb();
    // This process's CPU seconds per check (the parser programs' are their own).
    state.counters["cpu_s"] = (CpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    state.SetLabel(check.Label());
    state.counters["threads"] = static_cast<double>(GetCheckThreadCount());
    state.counters["pages"] = pages;
    state.counters["issues"] = static_cast<double>(issues);
    state.counters["page_kb"] = static_cast<double>(check.PageBytes()) / 1024.0;
    state.counters["html_pages"] = static_cast<double>(htmlPages);
    // Every address the check fetched (pages, images, style sheet, script, missing pages, links
    // off the site), and the site's html pages alone.
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["html_pages_per_second"] = benchmark::Counter(
        static_cast<double>(htmlPages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
    state.counters["peak_rss_growth_bytes_per_page"] =
        pages > 0 ? static_cast<double>(peak - before) * 1024.0 / pages : 0.0;
}

// The update of an unchanged check: the first check is made outside the timing, then each
// iteration updates it (every page answers as before). Reports the update's time as a share of
// the first check's, wall and CPU.
void BM_FullCheckUpdate(benchmark::State& state, bool html5)
{
    Check check(html5, static_cast<int>(state.range(0)));
    auto wallStart = std::chrono::steady_clock::now();
    double cpuStart = CpuSeconds();
    check.Run();
    double firstWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    double firstCpu = CpuSeconds() - cpuStart;
    double updateWall = 0;
    double updateCpu = 0;
    TempDir logs;
    setenv("QUORVALE_LOG_DIR", logs.Path().c_str(), 1);
    EnableLogging(LOG_TIMINGS);
    std::unique_ptr<CCrawler> crawler;
    for (auto _ : state) {
        wallStart = std::chrono::steady_clock::now();
        cpuStart = CpuSeconds();
        crawler = check.Run(CrawlUpdate);
        updateWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        updateCpu += CpuSeconds() - cpuStart;
    }
    DisableLogging();
    unsetenv("QUORVALE_LOG_DIR");
    PrintTimings("update", *crawler, check);
    auto iterations = static_cast<double>(state.iterations());
    state.SetLabel(check.Label());
    state.counters["pages"] = GetWeb().CountPages();
    state.counters["first_s"] = firstWall;
    state.counters["first_cpu_s"] = firstCpu;
    state.counters["update_s"] = updateWall / iterations;
    state.counters["update_cpu_s"] = updateCpu / iterations;
    state.counters["update_share"] = updateWall / iterations / firstWall;
    state.counters["peak_rss_mb"] = static_cast<double>(PeakResidentKb()) / 1024.0;
}

void BM_FullCheckTimings(benchmark::State& state, bool html5)
{
    Check check(html5, static_cast<int>(state.range(0)));
    TempDir logs;
    setenv("QUORVALE_LOG_DIR", logs.Path().c_str(), 1);
    EnableLogging(LOG_TIMINGS);
    std::unique_ptr<CCrawler> crawler;
    for (auto _ : state)
        crawler = check.Run();
    DisableLogging();
    unsetenv("QUORVALE_LOG_DIR");
    PrintTimings("check", *crawler, check);
}

} // namespace

// The argument is the "CheckThreads" setting: 1, the sequential check, and 0, one thread per
// core. Run one filter at a time for a peak of its own (the first registered reports its own).
// The second argument is the number of generated pages (0: 1,000); the 10,000-page site shows
// whether the cost grows in line with the pages.
BENCHMARK_CAPTURE(BM_FullCheck, xhtml, false)->Args({1, 0})->Args({2, 0})->Args({0, 0})->Args({0, 10000})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullCheck, html5, true)->Args({1, 0})->Args({2, 0})->Args({0, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullCheckUpdate, xhtml, false)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullCheckUpdate, html5, true)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullCheckTimings, xhtml, false)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullCheckTimings, html5, true)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
