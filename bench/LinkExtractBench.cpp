// Throughput of link extraction over a realistic page corpus (LinkCorpus.h, written into the
// build tree): the whole scanner, grammar and compiler into a fresh model per iteration, and the
// scanner alone beside it. Logging is off; set-up and tear-down are outside the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz/ScanFuzz.h"
#include "LinkCorpus.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/scan/HtmlCompiler.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"

namespace {

// Settings in a folder of their own (as the fuzz targets make them), the readers installed, the
// corpus beside the program.
struct Environment {
    std::vector<link_corpus::CorpusPage> pages;
    int64_t bytes = 0;

    Environment()
    {
        scan_fuzz::ScanFuzzSetUp();
        GetGlobalPrefs().useRobotProtocol = 0;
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
    CPage* home = scan_fuzz::StartWeb("http://bench.qtest.localhost/", ScopeCheck);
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
