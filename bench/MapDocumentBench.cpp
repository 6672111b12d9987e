// The site-check document of a generated 10,000-page check (the crawl benchmark's site shape:
// page N links to pages 10N+1 .. 10N+10, the home page, its parent and its next sibling, about 13
// links a page; an issue with two positions on every third page; a 60 x 44 thumbnail on every
// tenth). Measures building the map tree (Refresh), saving the document and opening it (read,
// validate, adopt, set up), with the file's size, and for each step the peak resident
// size and how far the step raised it (an open holds the old and the new check until the
// adoption). Target: saving and opening under 1 s each on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "DocumentBenchStart.h"
#include "PeakRss.h"
#include "checking/BenchmarkSet.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/CrawlClasses.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapClasses.h"
#include "maps/MapServices.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"

namespace {

constexpr int kPages = 10000;
constexpr char kRoot[] = "http://bench.qtest.localhost/";

class MemoryStep {
public:
    MemoryStep() : m_before(StatusMegabytes("VmRSS:")) { ResetPeakRss(); }
    void Report(benchmark::State& state) const
    {
        double peak = StatusMegabytes("VmHWM:");
        state.counters["peak_MB"] = peak;
        state.counters["growth_MB"] = peak - m_before;
    }

private:
    double m_before;
};

std::string PageUrl(int n)
{
    return std::string(kRoot) + std::to_string(n) + ".html";
}

// The process's services, settings in a folder of their own, and the generated check with its
// document.
class Bench {
public:
    static Bench& Get()
    {
        static Bench s_bench;
        return s_bench;
    }
    const std::string& Document() const { return m_document; }
    const std::string& Folder() const { return m_folder; }

    // A new check: pages in the order a crawl finds them, the links, issues and thumbnails.
    static void Generate()
    {
        CWeb& web = GetWeb();
        web.Clear();
        web.SetCrawlScope(ScopeMap);
        web.SetDepthLimit(GetGlobalPrefs().crawlDepth);
        auto start = std::make_unique<CLink>(LinkNormal, PageUrl(0), nullptr);
        web.AddLink(start.get());
        web.AdoptStartLink(std::move(start));
        CRule* rule = GetRuleSet().FindRule("BenchRule");
        for (int n = 0; n < kPages; ++n) {
            CPage* page = web.FindPageById(n + 1);
            if (page == nullptr)
                break;
            for (int child = 10 * n + 1; child <= 10 * n + 10; ++child)
                page->AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(child), page));
            page->AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(0), page));
            page->AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(n > 0 ? (n - 1) / 10 : 0), page));
            page->AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(n + 1), page));
            page->SetStatus(HttpOk);
            page->SetTitle("Page " + std::to_string(n));
            if (n % 3 == 0) {
                CIssue issue;
                issue.rule = rule;
                issue.positions = {{n % 100 + 1, 5}, {n % 100 + 7, 9}};
                page->GetIssues().push_back(issue);
            }
            if (n % 10 == 0)
                page->SetThumbnail(std::make_unique<Dib8>(60, 44));
        }
    }

private:
    Bench()
    {
        m_folder = StartDocumentBench();
        GetGlobalPrefs().maxPageCount = kPages;
        InstallRuleSetHooks();
        // The generated site has no robots.txt.
        SetRobotsTxtHook([](CLink&, CSite&) {});
        auto rule = std::make_unique<CRule>("BenchRule");
        rule->className = "ACC";
        GetRuleSet().EnterRule(std::move(rule));
        CreateWeb();
        Generate();
        GetWeb().SetTreeRoot(std::make_unique<CTreeWebStruct>(GetWeb()));
        CSiteMap::SetCurrentMap(CreateSiteMap(NewErrMapStyle()));
        m_document = m_folder + "/bench.qchk";
        CSiteMap::GetCurrentMap()->Save(m_document, kSaveDocument, 0);
        // Opening then finds its thumbnails folder and writes no pictures.
        std::filesystem::create_directories(m_folder + "/bench/thumbnails");
    }
    // At exit the settings layer's thread-local state is gone already: the check and the settings
    // are left to the process's end, only the folder goes.
    ~Bench()
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::string m_folder;
    std::string m_document;
};

void BM_RefreshTree(benchmark::State& state)
{
    Bench::Get();
    MemoryStep memory;
    for (auto _ : state)
        GetWeb().SetTreeRoot(std::make_unique<CTreeWebStruct>(GetWeb()));
    memory.Report(state);
    state.counters["pages"] = GetWeb().CountPages();
}
BENCHMARK(BM_RefreshTree)->Unit(benchmark::kMillisecond);

void BM_SaveDocument(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    std::string path = bench.Folder() + "/saved.qchk";
    MemoryStep memory;
    for (auto _ : state)
        CSiteMap::GetCurrentMap()->Save(path, kSaveDocument, 0);
    memory.Report(state);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024 * 1024);
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

// The open: read, validate, adopt, then the paths, the thumbnails (the folder exists, so only
// the pages are marked) and the map's build. Each open replaces the check the last one made.
void BM_OpenDocument(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    MemoryStep memory;
    for (auto _ : state)
        CSiteMap::Open(bench.Document());
    memory.Report(state);
    state.counters["pages"] = GetWeb().CountPages();
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

} // namespace
