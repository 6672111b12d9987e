// The markup checker's speed: pages of the two generated sets checked one by one on one thread.
// BM_MarkupCheck: the whole markup check of a page (CValidator::ParsePage with CHtmlValidator:
// decoding, the private copy, the parse, the replay into the page model), without rules.
// BM_Markup: the parse alone through the parser program's client, each stream replayed through
// a counting handler, with the split of its time. Fresh: every page parsed in full in a new
// process. Kept: pages go on from a kept document type definition. Per set: pages per second
// (target 300), median and 95th percentile per page, the first page apart (program start
// included), peak memory.
//
// BM_Html5Model: pages of current HTML (<!DOCTYPE html>, about 100 KB each, generated) checked
// into the page model one after another on one thread, the way a check reads them; megabytes of
// page per second. Run pinned to one core (taskset), the figure is per core: the parser program
// the check talks to inherits the affinity. BM_Html5Parse: the HTML5 parse alone through the
// parser program's client, each stream replayed through a counting handler.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

#include "MarkupCorpus.h"
#include "platform/sgml/SgmlParserClient.h"
#include "platform/sgml/SgmlStream.h"

#ifdef QV_MARKUP_BENCH_CHECKER
#include "GeneratedPages.h"
#include "GeneratedWeb.h"
#include "checking/HtmlValidator.h"
#include "crawl/Page.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Corpus {
    std::filesystem::path folder;
    std::vector<markup_corpus::Page> xhtml;
    std::vector<markup_corpus::Page> html;
    Corpus()
    {
        char pattern[] = "/tmp/qvmarkupXXXXXX";
        folder = ::mkdtemp(pattern);
        xhtml = markup_corpus::WriteSet(folder, true, 200, 20240601);
        html = markup_corpus::WriteSet(folder, false, 200, 20240602);
    }
    ~Corpus()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const Corpus& TheCorpus()
{
    static Corpus corpus;
    return corpus;
}

class CountingHandler : public SgmlEventHandler {
public:
    void StartElement(const SgmlStartElementEvent& e) override { count += e.attributes.size() + 1; }
    void EndElement(const SgmlEndElementEvent&) override { ++count; }
    void Data(const SgmlDataEvent& e) override { count += e.text.size() > 0; }
    void Message(const SgmlMessageEvent& e) override { count += e.split->number.size(); }
    size_t count = 0;
};

double Millis(double micros)
{
    return micros / 1000.0;
}

// Pages per second, median and 95th percentile of the per-page times (microseconds, sorted
// here) and the process's peak memory; returns the number of pages.
double PageTimeCounters(benchmark::State& state, std::vector<double>& perPage, double seconds)
{
    std::sort(perPage.begin(), perPage.end());
    double n = static_cast<double>(perPage.size());
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    state.counters["pages_per_s"] = n / seconds;
    state.counters["median_ms"] = Millis(perPage[perPage.size() / 2]);
    state.counters["p95_ms"] = Millis(perPage[static_cast<size_t>(n * 0.95)]);
    state.counters["bench_peak_MiB"] = static_cast<double>(self.ru_maxrss) / 1024.0;
    return n;
}

// Split of one page's time, in microseconds.
struct Split {
    double start = 0, kit = 0, prolog = 0, dtd = 0, document = 0, transfer = 0, replay = 0, total = 0, cpu = 0;
    void Add(const Split& o)
    {
        start += o.start, kit += o.kit, prolog += o.prolog, dtd += o.dtd, document += o.document;
        transfer += o.transfer, replay += o.replay, total += o.total, cpu += o.cpu;
    }
};

Split ParseOne(SgmlParserClient& client, const SgmlParseRequest& request, bool& ok, uint32_t& peakKiB, uint32_t& keptKiB)
{
    Clock::time_point begin = Clock::now();
    SgmlParseAnswer answer = client.Parse(request);
    Clock::time_point parsed = Clock::now();
    CountingHandler handler;
    SgmlReplayResult replay = ReplaySgmlStream(answer.stream, handler);
    benchmark::DoNotOptimize(handler.count);
    Clock::time_point end = Clock::now();
    ok = answer.outcome == SgmlParseOutcome::Completed && replay.complete;
    peakKiB = std::max(peakKiB, answer.peakKiB);
    keptKiB = std::max(keptKiB, answer.keptKiB);
    auto micros = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    const SgmlPhaseTimes& t = replay.times;
    Split s;
    s.start = answer.startMicros;
    s.kit = t.generatorMade;
    s.prolog = t.startDtd == kSgmlPhaseNotReached ? 0 : t.startDtd - t.generatorMade;
    s.dtd = t.endDtd == kSgmlPhaseNotReached ? 0 : t.endDtd - t.startDtd;
    s.document = t.endOfRun - (t.endDtd == kSgmlPhaseNotReached ? t.generatorMade : t.endDtd);
    s.transfer = micros(parsed - begin) - answer.wallMicros;
    s.replay = micros(end - parsed);
    s.total = micros(end - begin);
    s.cpu = answer.cpuMicros;
    return s;
}

void BM_Markup(benchmark::State& state, bool xhtml, bool keep)
{
    const std::vector<markup_corpus::Page>& pages = xhtml ? TheCorpus().xhtml : TheCorpus().html;
    const std::string catalogues = QV_SGML_CATALOGUES;
    auto request = [&](const markup_corpus::Page& page) {
        SgmlParseRequest r;
        r.mode = xhtml ? SgmlParseMode::Xml : SgmlParseMode::Sgml;
        r.catalogue = catalogues + (xhtml ? "/xml.soc" : "/sgml.soc");
        r.copy = page.path;
        r.keepDtd = keep;
        return r;
    };
    uint32_t peakKiB = 0;
    uint32_t keptKiB = 0;
    bool ok = true;
    size_t failures = 0;
    // The first page apart: the program starts for it.
    SgmlParserClient client(QV_SGML_PROGRAM);
    Split first = ParseOne(client, request(pages[0]), ok, peakKiB, keptKiB);
    std::vector<double> perPage;
    Split sum;
    double seconds = 0;
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        for (const markup_corpus::Page& page : pages) {
            Split s = ParseOne(client, request(page), ok, peakKiB, keptKiB);
            failures += !ok;
            perPage.push_back(s.total);
            sum.Add(s);
        }
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    double n = PageTimeCounters(state, perPage, seconds);
    state.counters["start_ms"] = Millis(sum.start / n);
    state.counters["kit_ms"] = Millis(sum.kit / n);
    state.counters["catalogue_decl_ms"] = Millis(sum.prolog / n);
    state.counters["dtd_ms"] = Millis(sum.dtd / n);
    state.counters["document_ms"] = Millis(sum.document / n);
    state.counters["transfer_ms"] = Millis(sum.transfer / n);
    state.counters["replay_ms"] = Millis(sum.replay / n);
    state.counters["parse_cpu_ms"] = Millis(sum.cpu / n);
    state.counters["first_ms"] = Millis(first.total);
    state.counters["parse_peak_MiB"] = peakKiB / 1024.0;
    state.counters["kept_MiB"] = keptKiB / 1024.0;
    state.counters["failures"] = static_cast<double>(failures);
}

#ifdef QV_MARKUP_BENCH_CHECKER

// The two sets entered into a web of their own as pages of a check, the markup checker
// registered for "html".
class CheckFixture : public GeneratedWeb {
public:
    CheckFixture()
    {
        std::string catalogues = QV_SGML_CATALOGUES;
        GetGlobalPrefs().schemasFolder = catalogues.substr(0, catalogues.rfind('/') + 1);
        RegisterHtmlValidator();
        std::vector<checking_test::GeneratedPage> pages;
        for (bool xhtml : {true, false}) {
            std::vector<std::string> texts = markup_corpus::MakeSet(xhtml, 200, xhtml ? 20240601 : 20240602);
            for (size_t i = 0; i < texts.size(); ++i)
                pages.push_back({(xhtml ? "x" : "h") + std::to_string(i) + ".html", std::move(texts[i])});
        }
        std::vector<CPage*> entered = checking_test::EnterGeneratedSite(pages, m_browser, m_files / "");
        for (size_t i = 0; i < entered.size(); ++i) {
            // As the link extraction leaves them: the XML flag and the document type text.
            bool xhtml = i < 200;
            const std::string& text = pages[i].text;
            size_t doctype = text.find("<!DOCTYPE");
            entered[i]->SetFlag(kPageXml, xhtml);
            entered[i]->SetDocType(text.substr(doctype, text.find('>', doctype) + 1 - doctype));
            (xhtml ? m_xhtml : m_html).push_back(entered[i]);
        }
    }
    const std::vector<CPage*>& Pages(bool xhtml) const { return xhtml ? m_xhtml : m_html; }

private:
    std::vector<CPage*> m_xhtml;
    std::vector<CPage*> m_html;
};

void BM_MarkupCheck(benchmark::State& state, bool xhtml, bool keep)
{
    CheckFixture fixture;
    MarkupParserSetup setup;
    setup.program = QV_SGML_PROGRAM;
    setup.keepDtd = keep;
    SetMarkupParserSetup(setup);
    const std::vector<CPage*>& pages = fixture.Pages(xhtml);
    auto checkOne = [](CPage& page, size_t& aborted) {
        Clock::time_point begin = Clock::now();
        CValidator root;
        root.ParsePage(page);
        aborted += root.GetParseState() != ParseNormal;
        benchmark::DoNotOptimize(root.GetModel().get());
        return std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    };
    size_t aborted = 0;
    // The first page apart: the program starts for it, and with a kept definition, its keeper.
    double first = checkOne(*pages[0], aborted);
    std::vector<double> perPage;
    double seconds = 0;
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        for (CPage* page : pages)
            perPage.push_back(checkOne(*page, aborted));
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    PageTimeCounters(state, perPage, seconds);
    state.counters["first_ms"] = Millis(first);
    state.counters["aborted"] = static_cast<double>(aborted);
    SetMarkupParserSetup(MarkupParserSetup{});
}

// The pages of current HTML: about 100 KB each, from a fixed seed.
std::vector<checking_test::GeneratedPage> Html5Pages()
{
    checking_test::SiteShape shape;
    shape.html5 = true;
    shape.minElements = 1400;
    shape.spread = 1.3;
    shape.minLinks = 40;
    shape.linkRange = 60;
    return checking_test::GenerateSitePages(20240607, 40, shape);
}

class Html5Fixture : public GeneratedWeb {
public:
    Html5Fixture()
    {
        RegisterHtmlValidator();
        std::vector<checking_test::GeneratedPage> pages = Html5Pages();
        for (const checking_test::GeneratedPage& page : pages)
            m_bytes += page.text.size();
        m_pages = checking_test::EnterGeneratedSite(pages, m_browser, m_files / "");
    }
    const std::vector<CPage*>& Pages() const { return m_pages; }
    size_t Bytes() const { return m_bytes; }

private:
    std::vector<CPage*> m_pages;
    size_t m_bytes = 0;
};

void BM_Html5Model(benchmark::State& state)
{
    Html5Fixture fixture;
    MarkupParserSetup setup;
    setup.program = QV_SGML_PROGRAM;
    SetMarkupParserSetup(setup);
    size_t elements = 0;
    auto checkOne = [&elements](CPage& page) {
        Clock::time_point begin = Clock::now();
        CValidator root;
        root.ParsePage(page);
        double micros = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
        elements += root.GetModel().SelectNodes("//*").size();
        return micros;
    };
    // The first page apart: the program starts for it.
    double first = checkOne(*fixture.Pages()[0]);
    std::vector<double> perPage;
    double seconds = 0;
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        elements = 0;
        Clock::time_point begin = Clock::now();
        for (CPage* page : fixture.Pages())
            perPage.push_back(checkOne(*page));
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    PageTimeCounters(state, perPage, seconds);
    double megabytes = static_cast<double>(fixture.Bytes()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["MB_per_s"] = megabytes / seconds;
    state.counters["page_KB"] = static_cast<double>(fixture.Bytes()) / static_cast<double>(fixture.Pages().size()) / 1024.0;
    state.counters["model_elements"] = static_cast<double>(elements);
    // The checking thread's own CPU time (the parser program's is not in it).
    auto cpu = [](const rusage& u) { return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6; };
    state.counters["checker_cpu_s"] = cpu(after) - cpu(before);
    state.counters["first_ms"] = Millis(first);
    SetMarkupParserSetup(MarkupParserSetup{});
}

BENCHMARK(BM_Html5Model)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(BM_MarkupCheck, xhtml_kept, true, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MarkupCheck, html_kept, false, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MarkupCheck, xhtml_fresh, true, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MarkupCheck, html_fresh, false, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

#if __has_include("platform/sgml/Html5Errors.h") && defined(QV_MARKUP_BENCH_CHECKER)

void BM_Html5Parse(benchmark::State& state)
{
    std::vector<checking_test::GeneratedPage> pages = Html5Pages();
    size_t bytes = 0;
    for (const checking_test::GeneratedPage& page : pages)
        bytes += page.text.size();
    SgmlParserClient client(QV_SGML_PROGRAM, kSgmlAnswerMargin, SgmlServerKind::Html5);
    auto parseOne = [&client](const std::string& text, uint32_t& cpu) {
        SgmlParseRequest request;
        request.mode = SgmlParseMode::Html5;
        request.text = text;
        SgmlParseAnswer answer = client.Parse(request);
        CountingHandler handler;
        SgmlReplayResult replay = ReplaySgmlStream(answer.stream, handler);
        benchmark::DoNotOptimize(handler.count);
        cpu += answer.cpuMicros;
        return replay.complete;
    };
    uint32_t cpu = 0;
    parseOne(pages[0].text, cpu); // the program starts for it
    cpu = 0;
    size_t failures = 0;
    double seconds = 0;
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        for (const checking_test::GeneratedPage& page : pages)
            failures += !parseOne(page.text, cpu);
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    double megabytes = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["MB_per_s"] = megabytes / seconds;
    state.counters["parse_cpu_MB_per_s"] = megabytes / (cpu / 1e6);
    state.counters["failures"] = static_cast<double>(failures);
}

BENCHMARK(BM_Html5Parse)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

BENCHMARK_CAPTURE(BM_Markup, xhtml_fresh, true, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Markup, html_fresh, false, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Markup, xhtml_kept, true, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Markup, html_kept, false, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
