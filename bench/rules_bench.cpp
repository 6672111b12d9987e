// The rule runner over the generated 100-page site (tests/checking/support/GeneratedPages.h) as a
// fake web: the pages link each other (through the mirror checker's link attributes), five of them
// answer 404, and inline fetches are answered by the site's fetcher double. The rules are the
// shipped rule base from the build tree's Rules/ (the test rules of tests/data/runner while none
// is shipped), with three key phrases and two error phrases. Every page's model is built once;
// each iteration times CheckRules on a fresh copy of each model.
//
// Reports rule evaluations per second (one evaluation: a rule, range item and page that
// EvaluateRule decides after the rule's state tests, by a selection, the element-name check or
// the rule's own state), pages per second and the median and 95th-percentile milliseconds per
// page, for each set of the runner's optimisations; BM_RuleTimes prints the ten most expensive
// rules from the rules' own timers, measured with the timing log on.
//
// QV_RULES_BENCH_CHECKER=registered builds the models with the program's registered checkers (the
// markup checker for html) instead of the mirror checker.
//
// BM_OnePage checks single hard pages, always with the registered checkers: an HTML5 page of
// 5,000 elements, a page whose elements nest 1,000 levels deep and a page whose style sheet holds
// 2,000 rule sets. It reports the milliseconds per check and prints every rule above 1 ms and the
// rules that took above 5 ms before the runner's plans.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GeneratedSite.h"
#include "MirrorChecker.h"
#include "RunnerRules.h"
#include "checking/BenchmarkSet.h"
#include "checking/CheckerRegistry.h"
#include "checking/HtmlValidator.h"
#include "checking/RuleQueries.h"
#include "checking/RuleRunner.h"
#include "checking/RuleSet.h"
#include "checking/Validator.h"
#include "crawl/CrawlClasses.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "platform/XmlLayer.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

using namespace checking_test;

namespace {

constexpr int kBrokenPages[] = {11, 23, 47, 68, 90};

// What a fixture checks: the generated site, or one of the single hard pages.
enum class Input { Site, WidePage, DeepPage, StyleSheetPage };

constexpr const char* kHtml5Head = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";

// An HTML5 page of 5,000 elements: sections of a heading, a paragraph and a link; one of them
// holds a key phrase and an error phrase.
GeneratedPage WidePage()
{
    GeneratedPage page{"index.html", kHtml5Head, 0, 0};
    page.text += "<title>Wide page</title>\n</head>\n<body>\n";
    page.elements = 5; // html, head, meta, title, body
    for (int i = 0; page.elements + 4 <= 5000; ++i) {
        // One section in the middle holds a key phrase in its heading and an error phrase.
        const bool phrases = i == 600;
        page.text += "<section><h2>Part " + std::to_string(i) + (phrases ? ": quality" : "") + "</h2><p>Text of part " +
                     std::to_string(i) + (phrases ? " (the page was not found)" : "") + " with <a href=\"#part" +
                     std::to_string(i) + "\">a link</a> in it.</p></section>\n";
        page.elements += 4;
        ++page.links;
    }
    page.text += "</body>\n</html>\n";
    return page;
}

// A page whose elements nest 1,000 levels deep (html, body and 998 div elements).
GeneratedPage DeepPage()
{
    GeneratedPage page{"index.html", kHtml5Head, 0, 0};
    page.text += "<title>Deep page</title>\n</head>\n<body>\n";
    page.elements = 4; // html, head, meta, title; body is the second level
    for (int level = 3; level <= 1000; ++level) {
        page.text += "<div>";
        ++page.elements;
    }
    page.text += "Text at the bottom.";
    for (int level = 3; level <= 1000; ++level)
        page.text += "</div>";
    page.text += "\n</body>\n</html>\n";
    page.elements += 1;
    return page;
}

// A page whose style element holds 2,000 rule sets, a few of them used by its elements.
GeneratedPage StyleSheetPage()
{
    GeneratedPage page{"index.html", kHtml5Head, 0, 0};
    page.text += "<title>Styled page</title>\n<style>\n";
    for (int i = 0; i < 2000; ++i) {
        std::string n = std::to_string(i);
        page.text += "#b" + n + " .c" + n + ", p.c" + n + " { color: #" + std::to_string(100000 + i) +
                     "; margin: " + std::to_string(i % 7) + "px 2px; font-weight: bold }\n";
    }
    page.text += "</style>\n</head>\n<body>\n";
    page.elements = 6; // html, head, meta, title, style, body
    for (int i = 0; i < 50; ++i) {
        page.text += "<p class=\"c" + std::to_string(i * 40) + "\">Paragraph " + std::to_string(i) + ".</p>\n";
        ++page.elements;
    }
    page.text += "</body>\n</html>\n";
    return page;
}

std::vector<GeneratedPage> PagesOf(Input input)
{
    switch (input) {
    case Input::WidePage:
        return {WidePage()};
    case Input::DeepPage:
        return {DeepPage()};
    case Input::StyleSheetPage:
        return {StyleSheetPage()};
    case Input::Site:
        break;
    }
    return GenerateSitePages();
}

size_t CountElements(XmlNode node)
{
    size_t count = 0;
    for (XmlNode child = FirstChild(node); child; child = NextSibling(child))
        if (Type(child) == XmlNodeType::Element)
            count += CountElements(child);
    return count + 1;
}

// The site with its models built, and what a run of the rules changes on it undone after it.
class Fixture {
public:
    explicit Fixture(Input input = Input::Site) : m_browser("bench.qtest.localhost", m_files / "")
    {
        static bool s_started = false;
        if (!s_started) {
            InitXmlLayer();
            RegisterCrawlClasses();
            InstallBenchmarkSetFactory();
            RegisterRuleSetClasses();
            s_started = true;
        }
        m_runState.Set(kRunIdle);
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        m_shipped = LoadRunnerRules(QV_BUILD_INSTALL_FOLDER, QV_TEST_DATA_DIR);
        CreateWeb();
        SetBrowser(&m_browser);
        SetRobotsTxtHook([](CLink&, CSite&) {});
        const char* checker = std::getenv("QV_RULES_BENCH_CHECKER");
        if (input != Input::Site || (checker != nullptr && std::strcmp(checker, "registered") == 0)) {
            RegisterCheckers();
            GetGlobalPrefs().schemasFolder = QV_BUILD_INSTALL_FOLDER "Schemas/";
#ifdef QV_SGML_PROGRAM
            SetMarkupParserSetup(MarkupParserSetup{QV_SGML_PROGRAM});
#endif
        } else {
            m_mirror.emplace();
            GetMirrorOptions().links = {{"a", "href", LinkNormal, false, ""}};
        }
        InstallCheckerHooks();
        InstallRuleSetHooks();
        InstallRuleRunnerHooks();

        m_pages = EnterGeneratedSite(PagesOf(input), m_browser, m_files / "");
        if (input == Input::Site)
            for (int broken : kBrokenPages)
                m_pages[static_cast<size_t>(broken)]->GetHeaders().status = HttpNotFound;
        GetWeb().SetTraverseKind(TraverseFull);
        for (CPage* page : m_pages) {
            CValidator root;
            root.ParsePage(*page);
            m_models.push_back(std::make_unique<CXmlDoc>());
            m_models.back()->Create();
            AppendChild(m_models.back()->Document(), CopyNode(root.GetModel().DocumentElement(), *m_models.back()));
        }
        GetWeb().ForEachPage([this](CPage& page) {
            m_state.push_back({&page, page.GetHeaders().status, page.GetOutgoingLinks().size()});
        });
    }
    ~Fixture()
    {
        m_mirror.reset();
        GetMirrorOptions() = {};
        SetMarkupParserSetup(MarkupParserSetup{});
        SetBrowser(nullptr);
        SetRobotsTxtHook({});
        DestroyWeb();
        GetRuleSet().Clear();
        DestroyGlobalPrefs();
    }

    // Times CheckRules on every page (a fresh copy of its model each); returns the seconds per page.
    std::vector<double> CheckAll(RuleMode mode = RuleMode::Full)
    {
        std::vector<double> seconds;
        for (size_t i = 0; i < m_pages.size(); ++i) {
            CValidator root;
            CXmlDoc model;
            model.Create();
            model.SetPreserveWhiteSpace(true);
            AppendChild(model.Document(), CopyNode(m_models[i]->DocumentElement(), model));
            root.AdoptModel(*m_pages[i], std::move(model));
            auto start = std::chrono::steady_clock::now();
            root.CheckRules(CValidator::IsFullCheck(*m_pages[i]) ? mode : RuleMode::IgnoreLimitsOnly);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        Undo();
        return seconds;
    }
    bool Shipped() const { return m_shipped; }
    size_t ModelElements(size_t page) const { return CountElements(m_models[page]->DocumentElement()); }

private:
    struct PageState {
        CPage* page;
        int32_t status;
        size_t links;
    };

    // Issues, statuses, the links the parse-link rules added and the rules' counts go back.
    void Undo()
    {
        for (const PageState& state : m_state) {
            state.page->GetIssues().clear();
            state.page->GetHeaders().status = state.status;
            while (state.page->GetOutgoingLinks().size() > state.links)
                state.page->RemoveLink(state.page->GetOutgoingLinks().back().get());
        }
        GetRuleSet().ResetRules(false);
    }

    SettingsSandbox m_sandbox;
    TempDir m_files;
    CRunState m_runState;
    CScopedRunState m_installedRunState{m_runState};
    std::optional<ScopedMirrorChecker> m_mirror;
    GeneratedSiteBrowser m_browser;
    std::vector<CPage*> m_pages;
    std::vector<std::unique_ptr<CXmlDoc>> m_models;
    std::vector<PageState> m_state;
    bool m_shipped = false;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Optimisations by bit: 1 skip decided rules, 2 element-name check, 4 step rewrite, 8 steps
// answered from the page's name index.
RuleRunnerOptions OptionsOf(int64_t bits)
{
    return {.skipDecided = (bits & 1) != 0,
            .nameCheck = (bits & 2) != 0,
            .rewriteSteps = (bits & 4) != 0,
            .answerFromIndex = (bits & 8) != 0};
}

void BM_CheckRules(benchmark::State& state)
{
    Fixture fixture;
    SetRuleRunnerOptions(OptionsOf(state.range(0)));
    fixture.CheckAll(); // compiles every query once
    std::vector<double> perPage;
    double total = 0;
    uint64_t evaluations = 0;
    uint64_t selections = 0;
    uint64_t planSelections = 0;
    for (auto _ : state) {
        GetRuleRunStats() = {};
        std::vector<double> seconds = fixture.CheckAll();
        double sum = 0;
        for (double s : seconds)
            sum += s;
        state.SetIterationTime(sum);
        total += sum;
        evaluations += GetRuleRunStats().evaluations;
        selections += GetRuleRunStats().selections;
        planSelections += GetRuleRunStats().planSelections;
        perPage.insert(perPage.end(), seconds.begin(), seconds.end());
    }
    SetRuleRunnerOptions({});
    state.SetLabel(fixture.Shipped() ? "shipped rules" : "test rules");
    state.counters["plan_selections_per_page"] =
        perPage.empty() ? 0 : static_cast<double>(planSelections) / static_cast<double>(perPage.size());
    state.counters["rules"] = static_cast<double>(GetRuleSet().GetRuleCount());
    state.counters["evaluations_per_second"] = total > 0 ? static_cast<double>(evaluations) / total : 0;
    state.counters["selections_per_page"] =
        perPage.empty() ? 0 : static_cast<double>(selections) / static_cast<double>(perPage.size());
    state.counters["pages_per_second"] = total > 0 ? static_cast<double>(perPage.size()) / total : 0;
    state.counters["median_ms_per_page"] = Percentile(perPage, 0.5) * 1000;
    state.counters["p95_ms_per_page"] = Percentile(perPage, 0.95) * 1000;
}

void BM_RuleTimes(benchmark::State& state)
{
    Fixture fixture;
    fixture.CheckAll();
    TempDir logs;
    setenv("QUORVALE_LOG_DIR", logs.Path().c_str(), 1);
    EnableLogging(LOG_TIMINGS);
    for (auto _ : state) {
        for (const auto& [id, rule] : GetRuleSet().GetRules())
            rule->timer = {};
        fixture.CheckAll();
    }
    DisableLogging();
    unsetenv("QUORVALE_LOG_DIR");
    std::vector<std::pair<int64_t, std::string>> times;
    for (const auto& [id, rule] : GetRuleSet().GetRules())
        times.emplace_back(rule->timer.total, id);
    std::sort(times.rbegin(), times.rend());
    std::printf("The ten most expensive rules over the site (%s):\n", fixture.Shipped() ? "shipped" : "test rules");
    for (size_t i = 0; i < std::min<size_t>(10, times.size()); ++i)
        std::printf("  %8.3f ms  %s\n", static_cast<double>(times[i].first) / 1e6, times[i].second.c_str());
}

void BM_OnePage(benchmark::State& state)
{
    const auto input = static_cast<Input>(state.range(0));
    Fixture fixture(input);
    fixture.CheckAll(); // compiles every query once
    TempDir logs;
    setenv("QUORVALE_LOG_DIR", logs.Path().c_str(), 1);
    EnableLogging(LOG_TIMINGS);
    for (const auto& [id, rule] : GetRuleSet().GetRules())
        rule->timer = {};
    std::vector<double> seconds;
    for (auto _ : state) {
        double each = fixture.CheckAll().front();
        state.SetIterationTime(each);
        seconds.push_back(each);
    }
    DisableLogging();
    unsetenv("QUORVALE_LOG_DIR");
    const auto runs = static_cast<double>(std::max<size_t>(seconds.size(), 1));
    const char* names[] = {"site", "5,000-element page", "1,000-level page", "2,000-rule-set style sheet"};
    // The rules that once took above 5 ms on these pages, and every rule above 1 ms now.
    const std::set<std::string> watched = {"SeoKeyPhraseHeading", "StdObsoleteElement", "AccHeadingEmpty",
                                           "AccBypassBlocks",     "AccRoleInvalid",     "AccFormFieldLabel",
                                           "AccLabelInName",      "ErrKeyword"};
    std::printf("Rules above 1 ms per check, and the watched ones, on the %s:\n", names[state.range(0)]);
    for (const auto& [id, rule] : GetRuleSet().GetRules())
        if (double ms = static_cast<double>(rule->timer.total) / 1e6 / runs; ms > 1 || watched.count(id))
            std::printf("  %8.3f ms  %s\n", ms, id.c_str());
    state.SetLabel(names[state.range(0)]);
    state.counters["model_elements"] = static_cast<double>(fixture.ModelElements(0));
    state.counters["median_ms"] = Percentile(seconds, 0.5) * 1000;
}

} // namespace

BENCHMARK(BM_OnePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(3)->Iterations(5);
BENCHMARK(BM_CheckRules)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(0)
    ->Arg(1)
    ->Arg(3)
    ->Arg(7)
    ->Arg(6)
    ->Arg(5)
    ->Arg(8)
    ->Arg(15);
BENCHMARK(BM_RuleTimes)->Iterations(1)->Unit(benchmark::kMillisecond);
