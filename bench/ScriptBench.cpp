// Throughput of the script checker over generated scripts of 1 and 2 MB: an ordinary script,
// single tokens that fill the whole input (one string, one // line, one identifier, one number,
// one unterminated block comment) and a script of syntax errors; and the per-script cost over
// many inline-sized scripts. Three layers: the scanner alone (every token read), scanner and
// grammar into a builder that only counts, and the whole checker (CheckBuffer) into a page model,
// with the model's elements per second and the peak memory of the model of the ordinary 2 MB
// script. Every input must run to its end without reaching the stack limit, or the benchmark
// reports an error.
//
// Linear time shows as equal MB/s at 1 and 2 MB; a long token costs no more per MB than ordinary
// script.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../fuzz/ScriptFuzz.h"
#include "foundation/XmlXPath.h"
#include "platform/XmlLayer.h"

namespace {

enum Kind { kOrdinary, kString, kLineComment, kIdentifier, kNumber, kOpenComment, kErrors, kKinds };
const char* const kKindNames[kKinds] = {"ordinary",   "string", "line-comment", "identifier",
                                        "number",     "open-block-comment", "syntax-errors"};

// One function of about 5 KB: statements, calls, strings, both comment forms, nested blocks.
std::string OrdinaryFunction(int n)
{
    std::string name = "handler" + std::to_string(n);
    std::string text = "// " + name + ": updates the page\nfunction " + name + "(form, count) {\n";
    text += "    /* the fields of the form,\n       checked one by one */\n";
    text += "    var total = 0, label = \"Total: \", items = [1, 2.5, 'three', null];\n";
    for (int i = 0; i < 40; ++i) {
        std::string k = std::to_string(i);
        text += "    if (form.field" + k + ".value != \"\" && count >= " + k + ") {\n";
        text += "        total += parseInt(form.field" + k + ".value, 10) * " + k + ";\n";
        text += "    } else total--;\n";
    }
    text += "    for (var i = 0; i < count; i++) document.write('<li>' + label + total + '</li>');\n";
    text += "    return total;\n}\n\n";
    return text;
}

std::string MakeScript(Kind kind, size_t bytes)
{
    std::string text;
    switch (kind) {
    case kOrdinary:
        for (int n = 0; text.size() < bytes; ++n)
            text += OrdinaryFunction(n);
        break;
    case kString:
        text = "x = '" + std::string(bytes, 's') + "';";
        break;
    case kLineComment:
        text = "// " + std::string(bytes, 'c') + "\nx;";
        break;
    case kIdentifier:
        text = "a" + std::string(bytes, 'i') + ";";
        break;
    case kNumber:
        text = "x = 1" + std::string(bytes, '7') + ";";
        break;
    case kOpenComment:
        text = "x; /* " + std::string(bytes, 'o');
        break;
    case kErrors:
        // Functions of 1,000 lines, each line an error the parser recovers from.
        for (int n = 0; text.size() < bytes; ++n) {
            text += "function broken" + std::to_string(n) + "() {\n";
            for (int line = 0; line < 998; ++line)
                text += "  x = a + ;\n";
            text += "}\n";
        }
        break;
    default:
        break;
    }
    return text;
}

std::string& Script(Kind kind, size_t megabytes)
{
    static std::map<std::pair<int, size_t>, std::string> s_scripts;
    auto key = std::make_pair(static_cast<int>(kind), megabytes);
    auto found = s_scripts.find(key);
    if (found == s_scripts.end())
        found = s_scripts.emplace(key, MakeScript(kind, megabytes << 20)).first;
    return found->second;
}

int LineCount(const std::string& text)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

double PeakMemoryMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A root whose model is open at "doc", as a page check has it when a checker runs.
//
// The model layer is timed with the heap warm, as a crawl has it after its first pages: freed
// models stay in the process (no trimming), and each benchmark builds its model once before the
// timed runs. The first touch of fresh memory can cost more than the model itself on a virtual
// machine; BM_CheckerMemory, which runs first, shows that cold cost.
class ModelRoot {
public:
    ModelRoot()
    {
        static bool s_started = [] {
            InitXmlLayer();
            mallopt(M_TRIM_THRESHOLD, INT_MAX);
            return true;
        }();
        (void)s_started;
        m_root.NewModel();
        m_root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    }
    // False when the checker left the model deeper or shallower than it found it.
    bool Check(const std::string& script)
    {
        CJscriptValidator checker(m_root);
        checker.CheckBuffer(script.data(), script.size(), "text/javascript");
        return m_root.GetDepth() == 1;
    }
    int64_t Elements() const { return EvalXPathInt("count(//*)", m_root.GetModel().Document()); }
    int64_t Errors() const { return EvalXPathInt("count(//wsx-error)", m_root.GetModel().Document()); }

private:
    CValidator m_root;
};

// Registered first: see its definition.
void BM_CheckerMemory(benchmark::State& state);
BENCHMARK(BM_CheckerMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Scanner(benchmark::State& state)
{
    Kind kind = static_cast<Kind>(state.range(0));
    std::string& text = Script(kind, static_cast<size_t>(state.range(1)));
    state.SetLabel(kKindNames[kind]);
    int lines = LineCount(text);
    int64_t tokens = 0;
    for (auto _ : state) {
        FILE* input = ::fmemopen(text.data(), text.size(), "r");
        {
            script_fuzz::CountingBuilder scanner(input);
            JsValue value;
            JsLocation location;
            while (scanner.NextToken(&value, &location) != 0)
                ++tokens;
            if (location.last_line != lines)
                state.SkipWithError("the scanner did not reach the end");
        }
        std::fclose(input);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Scanner)->ArgsProduct({benchmark::CreateDenseRange(0, kKinds - 1, 1), {1, 2}})->Unit(benchmark::kMillisecond);

void BM_ScannerAndGrammar(benchmark::State& state)
{
    Kind kind = static_cast<Kind>(state.range(0));
    std::string& text = Script(kind, static_cast<size_t>(state.range(1)));
    state.SetLabel(kKindNames[kind]);
    int lines = LineCount(text);
    int64_t elements = 0;
    int64_t errors = 0;
    for (auto _ : state) {
        FILE* input = ::fmemopen(text.data(), text.size(), "r");
        {
            script_fuzz::CountingBuilder builder(input);
            if (builder.Parse() == 2)
                state.SkipWithError("parser stack overflow");
            if (builder.GetTokenLocation().last_line != lines)
                state.SkipWithError("the parse did not reach the end");
            if (kind == kOrdinary && builder.errors != 0)
                state.SkipWithError("the ordinary script has syntax errors");
            elements += builder.elements;
            errors += builder.errors;
        }
        std::fclose(input);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["elements/s"] = benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kIsRate);
    state.counters["elements"] = static_cast<double>(elements) / static_cast<double>(state.iterations());
    state.counters["errors"] = static_cast<double>(errors) / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = PeakMemoryMegabytes();
}
BENCHMARK(BM_ScannerAndGrammar)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kKinds - 1, 1), {1, 2}})
    ->Unit(benchmark::kMillisecond);

// The whole checker into a page model (the model is freed after each run, outside the time).
void BM_Checker(benchmark::State& state)
{
    Kind kind = static_cast<Kind>(state.range(0));
    std::string& text = Script(kind, static_cast<size_t>(state.range(1)));
    state.SetLabel(kKindNames[kind]);
    ModelRoot().Check(text);
    int64_t elements = 0;
    for (auto _ : state) {
        auto root = std::make_unique<ModelRoot>();
        if (!root->Check(text))
            state.SkipWithError("the checker left the model unbalanced");
        state.PauseTiming();
        elements = root->Elements();
        if (kind == kOrdinary && root->Errors() != 0)
            state.SkipWithError("the ordinary script has syntax errors");
        if (kind == kErrors && root->Errors() == 0)
            state.SkipWithError("the script of errors has none");
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["elements/s"] = benchmark::Counter(static_cast<double>(elements) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Checker)->ArgsProduct({benchmark::CreateDenseRange(0, kKinds - 1, 1), {1, 2}})->Unit(benchmark::kMillisecond);

// The peak memory of the model of the ordinary 2 MB script, held whole, and the time of that first
// model in fresh memory. Registered before every other benchmark, so that the peak it measures is
// its own.
void BM_CheckerMemory(benchmark::State& state)
{
    std::string& text = Script(kOrdinary, 2);
    for (auto _ : state) {
        double before = PeakMemoryMegabytes();
        ModelRoot root;
        if (!root.Check(text))
            state.SkipWithError("the checker left the model unbalanced");
        double growth = PeakMemoryMegabytes() - before;
        int64_t elements = root.Elements();
        state.counters["elements"] = static_cast<double>(elements);
        state.counters["peak_growth_MB"] = growth;
        state.counters["bytes/element"] = growth * 1024.0 * 1024.0 / static_cast<double>(elements);
    }
}

// 10,000 inline-sized scripts of about 200 bytes, each with its own stream, scanner and parser.
const std::vector<std::string>& InlineScripts()
{
    static const std::vector<std::string> s_scripts = [] {
        std::vector<std::string> scripts;
        for (int i = 0; i < 10000; ++i)
            scripts.push_back("<!--\nfunction show" + std::to_string(i) +
                              "(id) {\n  var e = document.getElementById(id);\n  if (e != null) e.style.display = "
                              "'block';\n  return false; // done\n}\n//-->\n");
        return scripts;
    }();
    return s_scripts;
}

void BM_InlineScripts(benchmark::State& state)
{
    std::vector<std::string> scripts = InlineScripts();
    int64_t bytes = 0;
    for (auto _ : state) {
        for (std::string& script : scripts) {
            FILE* input = ::fmemopen(script.data(), script.size(), "r");
            {
                script_fuzz::CountingBuilder builder(input);
                if (builder.Parse() != 0 || builder.errors != 0)
                    state.SkipWithError("an inline script did not parse");
            }
            std::fclose(input);
            bytes += static_cast<int64_t>(script.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scripts.size()));
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_InlineScripts)->Unit(benchmark::kMillisecond);

// The same scripts through the checker, each into the model of one page (as a page's inline
// scripts arrive from the markup checker).
void BM_InlineScriptsChecked(benchmark::State& state)
{
    const std::vector<std::string>& scripts = InlineScripts();
    int64_t bytes = 0;
    int64_t elements = 0;
    {
        ModelRoot warm;
        for (const std::string& script : scripts)
            warm.Check(script);
    }
    for (auto _ : state) {
        ModelRoot root;
        for (const std::string& script : scripts) {
            if (!root.Check(script))
                state.SkipWithError("an inline script left the model unbalanced");
            bytes += static_cast<int64_t>(script.size());
        }
        state.PauseTiming();
        if (root.Errors() != 0)
            state.SkipWithError("an inline script did not parse");
        elements = root.Elements();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scripts.size()));
    state.SetBytesProcessed(bytes);
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_InlineScriptsChecked)->Unit(benchmark::kMillisecond);

} // namespace
