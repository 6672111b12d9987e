// Throughput of link extraction over a realistic page corpus (LinkCorpus.h, written into the
// build tree): the whole scanner, grammar and compiler into a fresh model per iteration, and the
// scanner alone beside it. Logging is off; set-up and tear-down are outside the timing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LinkCorpus.h"
#include "crawl/CrawlClasses.h"
#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/scan/HtmlCompiler.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"

namespace {

// Settings in a folder of their own, the readers installed, the corpus beside the program.
struct Environment {
    std::vector<link_corpus::CorpusPage> pages;
    int64_t bytes = 0;

    Environment()
    {
        char folder[] = "/tmp/qvbenchXXXXXX";
        if (::mkdtemp(folder) == nullptr)
            std::abort();
        ::setenv("QUORVALE_SETTINGS", (std::string(folder) + "/settings.sqlite").c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "QUORVALE_LOG_DIR", "TMPDIR"})
            ::setenv(name, folder, 1);
        RegisterCrawlClasses();
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        GetGlobalPrefs().useRobotProtocol = 0;
        InstallScanHooks();
        CheckingHooks checking;
        checking.hasChecker = [](std::string_view) { return true; };
        checking.checkPage = [](CPage&) {};
        checking.addPageIssue = [](std::string_view, CPage&, int32_t, int32_t) {};
        SetCheckingHooks(std::move(checking));
        DisableLogging();
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
        pages = link_corpus::WriteCorpus(program.parent_path() / "link-corpus");
        for (const auto& page : pages)
            bytes += static_cast<int64_t>(page.bytes);
    }
};

Environment& Env()
{
    static Environment env;
    return env;
}

// A fresh web whose main site holds one page per corpus page.
std::vector<CPage*> MakeModel(size_t count)
{
    CreateWeb();
    GetWeb().SetCrawlScope(ScopeCheck);
    GetWeb().SetDepthLimit(GetGlobalPrefs().crawlDepth);
    auto start = std::make_unique<CLink>(LinkNormal, "http://bench.qtest.localhost/", nullptr);
    CPage* home = GetWeb().AddLink(start.get());
    GetWeb().AdoptStartLink(std::move(start));
    std::vector<CPage*> pages;
    for (size_t i = 0; i < count; ++i) {
        pages.push_back(home->AddLink(std::make_unique<CLink>(LinkNormal, "/corpus" + std::to_string(i) + ".htm", home)));
        if (pages.back() == nullptr)
            std::abort();
    }
    return pages;
}

void BM_LinkExtraction(benchmark::State& state)
{
    Environment& env = Env();
    int64_t links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CPage*> pages = MakeModel(env.pages.size());
        state.ResumeTiming();
        for (size_t i = 0; i < pages.size(); ++i)
            ParseHtmlFile(*pages[i], env.pages[i].path);
        state.PauseTiming();
        for (CPage* page : pages)
            links += static_cast<int64_t>(page->GetOutgoingLinks().size());
        DestroyWeb();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * env.bytes);
    state.counters["links"] = static_cast<double>(links) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LinkExtraction)->Unit(benchmark::kMillisecond);

void BM_ScannerOnly(benchmark::State& state)
{
    Environment& env = Env();
    std::vector<CPage*> pages = MakeModel(1);
    FILE* nothing = std::tmpfile();
    int64_t tokens = 0;
    {
        CHtmlCompiler compiler(nothing, *pages[0]);
        for (auto _ : state) {
            for (const auto& page : env.pages) {
                FILE* input = std::fopen(page.path.c_str(), "rb");
                {
                    CHtmlScanner scanner(input, compiler);
                    while (scanner.Lex() != 0)
                        ++tokens;
                }
                std::fclose(input);
            }
        }
    }
    std::fclose(nothing);
    DestroyWeb();
    state.SetBytesProcessed(state.iterations() * env.bytes);
    state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScannerOnly)->Unit(benchmark::kMillisecond);

} // namespace
