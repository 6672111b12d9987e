// The annotated source view: the writer over generated HTML-like pages of 1, 10 and 50 MB (fixed
// seed; UTF-8 with some two- and three-byte letters; about one tag per 12 characters; an issue on
// one line in a hundred), timed from the file read to the closed view, with MB/s of the page and
// the growth of the peak resident size (also with an issue on every line); a page of 50 MB of "<", which stops at the budget, with
// the view's size; and BuildSourceView of a 5 MB local page with a small checker, in ms.
// Targets: 50 MB in under 2 s on one core (50 MB/s or more), peak growth at most 4 x the page
// size + 32 MB and not rising with the issue count beyond the positions themselves; the page of
// "<" stopped in under 5 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "PeakRss.h"
#include "crawl/HeadlessFetcher.h"
#include "DocumentBenchStart.h"
#include "checking/CheckerRegistry.h"
#include "checking/MarkupCopy.h"
#include "checking/Validator.h"
#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "maps/SiteXml.h"
#include "maps/sourceview/SourceViewWriter.h"
#include "maps/sourceview/ViewPageThread.h"
#include "platform/FileContents.h"
#include "platform/XmlLayer.h"

namespace {

const std::string& Folder()
{
    static const std::string s_folder = StartDocumentBench();
    return s_folder;
}

// A page of about `size` bytes and the issues of one line in a hundred.
struct Generated {
    std::string path;
    std::vector<SourceViewIssue> issues;
};

Generated Generate(size_t size, int issueEvery = 100)
{
    Generated page;
    page.path = Folder() + "/page" + std::to_string(size) + "-" + std::to_string(issueEvery) + ".htm";
    std::mt19937 random(38);
    static const char* const kWords[] = {"alpha", "b\xC3\xA9ta", "gamma", "\xE6\x97\xA5\xE6\x9C\xAC", "delta", "x"};
    static const char* const kTags[] = {"p", "span", "a href=\"x.htm\"", "em", "div class=\"c\""};
    std::string text;
    text.reserve(size + 256);
    int32_t line = 1;
    SourceViewIssue issue;
    issue.ruleId = "BenchRule";
    issue.priority = 2;
    issue.description = "A rule";
    issue.detail = "<p>detail <code>x</code></p>";
    issue.help = "<p>help</p>";
    while (text.size() < size) {
        size_t start = text.size();
        while (text.size() - start < 70) {
            const char* tag = kTags[random() % 5];
            text += '<';
            text += tag;
            text += '>';
            text += kWords[random() % 6];
            text += "</";
            text += std::string(tag).substr(0, std::string(tag).find(' '));
            text += "> ";
        }
        text += '\n';
        if (line % issueEvery == 0)
            issue.positions.push_back({line, 5});
        ++line;
    }
    page.issues.push_back(issue);
    std::ofstream(page.path, std::ios::binary) << text;
    return page;
}

constexpr std::string_view kTransformed =
    "<!DOCTYPE html><html><body><div class=\"source\"><source-code></source-code></div></body></html>";

// From the file read to the closed view.
uint64_t WriteView(const std::string& path, const std::vector<SourceViewIssue>& issues)
{
    std::string text;
    {
        std::string bytes;
        if (ReadFileContents(path, bytes) != 0)
            std::abort();
        text = DecodeMarkupPage(bytes, "utf-8");
    }
    std::unique_ptr<CXmlOutput> out = CXmlOutput::OpenFile(Folder() + "/view.htm", false);
    SourceViewOutcome outcome = WriteSourceView(text, kTransformed, issues, 0, 0, "file:///g/", *out);
    out->Close();
    return outcome.bytes;
}

void BM_WriteSourceView(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0)) * 1024 * 1024;
    Generated page = Generate(size, static_cast<int>(state.range(1)));
    long growth = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        ResetPeakRss();
        long before = PeakRssKib();
        bytes = WriteView(page.path, page.issues);
        growth = std::max(growth, PeakRssKib() - before);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["view_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_growth_MB"] = static_cast<double>(growth) / 1024.0;
    state.counters["positions"] = static_cast<double>(page.issues[0].positions.size());
    std::filesystem::remove(page.path);
}
// Pages of 1, 10 and 50 MB with an issue on one line in a hundred; 10 MB with one on every line
// (the growth beyond the positions themselves must not rise with them).
BENCHMARK(BM_WriteSourceView)
    ->Args({1, 100})
    ->Args({10, 100})
    ->Args({50, 100})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_WriteSourceViewOfAngles(benchmark::State& state)
{
    const std::string path = Folder() + "/angles.htm";
    std::ofstream(path, std::ios::binary) << std::string(50 * 1024 * 1024, '<');
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes = WriteView(path, {});
    state.counters["view_MB"] = static_cast<double>(bytes) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteSourceViewOfAngles)->Unit(benchmark::kMillisecond)->Iterations(1);

// A checker that mirrors the root element only.
class CBenchChecker : public CValidator {
public:
    explicit CBenchChecker(CValidator& creator) : CValidator(creator) {}
    std::string GetKind() const override { return "html"; }
    void ParseMimeType(const std::string&, std::string_view) override
    {
        OpenElement(OutsideName{"", "html"}, 1, 1, 0);
        CloseElement();
    }
};

void BM_BuildSourceView(benchmark::State& state)
{
    Folder();
    InitXmlLayer();
    GetGlobalPrefs().reportTemplatesFolder = std::string(QV_SOURCE_DIR) + "/data/Templates/Reports/";
    GetGlobalPrefs().graphicsFolder = std::string(QV_SOURCE_DIR) + "/data/Graphics/";
    RegisterChecker("html", [](CValidator& creator) { return std::make_unique<CBenchChecker>(creator); });
    Generated page = Generate(5 * 1024 * 1024);
    CreateWeb();
    HeadlessFetcher browser; // a local page is its own file
    SetBrowser(&browser);
    SetRunState(kRunIdle);
    GetWeb().SetCrawlScope(ScopeMap);
    auto link = std::make_unique<CLink>(LinkNormal, "file://" + page.path, nullptr);
    CPage* target = GetWeb().AddLink(link.get());
    GetWeb().AdoptStartLink(std::move(link));
    if (target == nullptr) {
        state.SkipWithError("no page");
        return;
    }
    target->GetHeaders().status = 200;
    target->GetHeaders().SetContentType("text/html; charset=utf-8");
    std::string result;
    for (auto _ : state) {
        try {
            result = BuildSourceView(1, *target, 1);
        } catch (CError* e) {
            CErrorHolder held(e);
            state.SkipWithError(held->GetText().c_str());
            break;
        }
    }
    std::error_code ec;
    state.counters["view_MB"] = static_cast<double>(std::filesystem::file_size(result.substr(0, result.find('?')), ec)) / 1e6;
    SetBrowser(nullptr);
    DestroyWeb();
}
BENCHMARK(BM_BuildSourceView)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
