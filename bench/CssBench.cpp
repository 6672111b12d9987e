// Throughput of the style-sheet engine over a realistic corpus (CssCorpus.h, written beside the
// program): the whole engine with a handler that touches every record, the tokenizer alone, the
// whole checker into a page model, and each hostile sheet of the bad-input list. Logging is off;
// making the parser (the UTF-8 copy) is inside the timing, writing the corpus is not.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../fuzz/CssModelFuzz.h"
#include "CssCorpus.h"
#include "checking/CssValidator.h"
#include "checking/css/Parser.h"
#include "checking/css/Tokenizer.h"
#include "foundation/DebugLog.h"
#include "foundation/XmlXPath.h"
#include "platform/XmlLayer.h"

namespace {

// Touches every record and every text, as a checker mirroring the sheet would.
class TouchingHandler : public css::Handler {
public:
    size_t sum = 0;

    void ImportStyle(const css::MediaList& media, std::string_view uri, std::string_view, const css::Location& loc) override
    {
        sum += media.size() + uri.size() + static_cast<size_t>(loc.line);
    }
    void StartSelector(const css::SelectorList& selectors) override
    {
        for (const css::Selector& selector : selectors)
            for (const css::SimpleSelector& simple : selector.chain) {
                sum += simple.type.size() + static_cast<size_t>(simple.loc.column);
                for (const css::AdditionalSelector& extra : simple.additional)
                    sum += extra.name.size() + static_cast<size_t>(extra.kind);
            }
    }
    void EndSelector(const css::SelectorList& selectors) override { sum += selectors.size(); }
    void Property(std::string_view name, const css::Location& loc, const std::vector<css::Term>& terms, bool important) override
    {
        sum += name.size() + static_cast<size_t>(loc.offset) + important;
        Terms(terms);
    }
    void StartMedia(const css::MediaList& media, const css::Location& loc) override
    {
        sum += media.size() + static_cast<size_t>(loc.line);
    }
    void EndMedia(const css::MediaList& media) override { sum += media.size(); }
    void Error() override { ++sum; }

private:
    void Terms(const std::vector<css::Term>& terms)
    {
        for (const css::Term& term : terms) {
            sum += term.text.size() + term.number.numeral.size() + static_cast<size_t>(term.loc.column) +
                   (term.rgb ? term.rgb->r : 0);
            Terms(term.args);
        }
    }
};

struct Environment {
    std::vector<css_corpus::Sheet> sheets;
    std::vector<css_corpus::Sheet> hostile;
    int64_t bytes = 0;

    Environment()
    {
        DisableLogging();
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
        sheets = css_corpus::WriteCorpus(program.parent_path() / "css-corpus");
        for (const auto& sheet : sheets)
            bytes += static_cast<int64_t>(sheet.bytes.size());
        hostile = css_corpus::HostileSheets();
        InitXmlLayer();
        css_model_fuzz::EnterErrorRule();
    }
};

Environment& Env()
{
    static Environment env;
    return env;
}

size_t ParseSheet(const std::string& bytes)
{
    TouchingHandler handler;
    css::Parser::FromBuffer(bytes)->Parse(handler);
    return handler.sum;
}

void BM_CssEngine(benchmark::State& state)
{
    Environment& env = Env();
    for (auto _ : state)
        for (const auto& sheet : env.sheets)
            benchmark::DoNotOptimize(ParseSheet(sheet.bytes));
    state.SetBytesProcessed(state.iterations() * env.bytes);
}
BENCHMARK(BM_CssEngine)->Unit(benchmark::kMillisecond);

void BM_CssTokenizer(benchmark::State& state)
{
    Environment& env = Env();
    for (auto _ : state) {
        for (const auto& sheet : env.sheets) {
            css::Tokenizer tokenizer(sheet.bytes);
            size_t count = 0;
            while (tokenizer.Next().type != css::TokenType::End)
                ++count;
            benchmark::DoNotOptimize(count);
        }
    }
    state.SetBytesProcessed(state.iterations() * env.bytes);
}
BENCHMARK(BM_CssTokenizer)->Unit(benchmark::kMillisecond);

// The checker's buffer check of a sheet into a fresh model under "doc", errors recorded by the
// rule of syntax errors. The root has no page, so url() addresses are not entered as links.
void CheckIntoModel(CValidator& root, const std::string& bytes)
{
    root.NewModel();
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    CCssValidator checker(root);
    checker.CheckBuffer(bytes.data(), bytes.size(), "text/css");
    root.CloseElement();
}

void BM_CssChecker(benchmark::State& state)
{
    Environment& env = Env();
    int64_t elements = 0;
    for (const auto& sheet : env.sheets) {
        CValidator root;
        CheckIntoModel(root, sheet.bytes);
        elements += EvalXPathInt("count(//*)", root.GetModel().Document());
    }
    for (auto _ : state) {
        for (const auto& sheet : env.sheets) {
            CValidator root;
            CheckIntoModel(root, sheet.bytes);
        }
    }
    state.SetBytesProcessed(state.iterations() * env.bytes);
    state.counters["elements"] = benchmark::Counter(static_cast<double>(elements * state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CssChecker)->Unit(benchmark::kMillisecond);

void BM_CssHostile(benchmark::State& state)
{
    const css_corpus::Sheet& sheet = Env().hostile[static_cast<size_t>(state.range(0))];
    state.SetLabel(sheet.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseSheet(sheet.bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sheet.bytes.size()));
}
BENCHMARK(BM_CssHostile)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

} // namespace
