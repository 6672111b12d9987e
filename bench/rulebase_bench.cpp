// The rule base at start-up: CRuleSet::Init of a generated packed rule file of 2,000 rules in 20
// classes (3 categories each, two references and texts of a few hundred bytes per rule), the rule
// options document of that base, and the rule base's memory estimate next to the growth of the
// resident size that the first load causes. Start-up waits for Init: it should stay under 250 ms
// on one core.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "RulePack.h"
#include "checking/RuleSet.h"
#include "foundation/Prefs.h"
#include "platform/XmlLayer.h"
#include "support/SettingsSandbox.h"

namespace {

const bool g_xmlLayerStarted = (InitXmlLayer(), true);

constexpr int kRules = 2000;
constexpr int kClasses = 20;
constexpr int kCategoriesPerClass = 3;

std::string CategoryId(int cls, int category)
{
    return "C" + std::to_string(cls) + "-Cat" + std::to_string(category);
}

std::string GeneratedRuleDocument()
{
    std::string text = "<ruleset version='bench'><rules>";
    for (int cls = 0; cls < kClasses; ++cls)
        for (int category = 0; category < kCategoriesPerClass; ++category)
            text += "<category categoryid='" + CategoryId(cls, category) + "' class='C" + std::to_string(cls) +
                    "'><name>Category " + std::to_string(category) + " of class " + std::to_string(cls) +
                    "</name></category>";
    for (int n = 0; n < kRules; ++n) {
        int cls = n % kClasses;
        std::string id = "BenchRule" + std::to_string(n);
        text += "<rule ruleid='" + id + "' certainty='80'><desc>The page holds a construct that rule " +
                std::to_string(n) + " finds.</desc><predicate>//div[@class='x" + std::to_string(n) +
                "'][not(@title)]</predicate><detail>The element {name(//div[@class='x" + std::to_string(n) +
                "'])} at item %d needs a title.</detail><help>A longer explanation of what was found, why it "
                "matters to the visitors of the site and how to repair it, with a reference for the details "
                "that the check cannot see.</help>";
        for (int ref = 0; ref < 2; ++ref)
            text += "<usedby category='" + CategoryId(cls, (n + ref) % kCategoriesPerClass) + "' priority='" +
                    std::to_string(1 + (n + ref) % 6) + "' version='2.1'><reference bookmark='sec" + std::to_string(n) +
                    "'>https://standards.example/guide/" + std::to_string(n) + "</reference></usedby>";
        text += "</rule>";
    }
    return text + "</rules></ruleset>";
}

// The resident size in KB, from /proc.
long ResidentKb()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The settings sandbox with the generated rule file as the install folder's; made once.
struct Fixture {
    Fixture()
    {
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        std::filesystem::create_directories(GetGlobalPrefs().rulesFolder);
        std::string text = GeneratedRuleDocument();
        textBytes = text.size();
        std::string packed = PackRuleText(text);
        packedBytes = packed.size();
        std::ofstream(GetGlobalPrefs().ruleFile, std::ios::binary) << packed;
        // The first load, for the resident-size growth.
        long before = ResidentKb();
        GetRuleSet().Init();
        residentGrowthKb = ResidentKb() - before;
    }
    ~Fixture()
    {
        GetRuleSet().Clear();
        DestroyGlobalPrefs();
    }

    SettingsSandbox sandbox;
    size_t textBytes = 0;
    size_t packedBytes = 0;
    long residentGrowthKb = 0;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_RuleSetInit(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    for (auto _ : state) {
        GetRuleSet().Clear();
        GetRuleSet().Init();
    }
    if (GetRuleSet().GetRuleCount() != kRules)
        state.SkipWithError("the generated rule file did not load whole");
    state.counters["rules"] = static_cast<double>(GetRuleSet().GetRuleCount());
    state.counters["text_KB"] = static_cast<double>(fixture.textBytes) / 1024;
    state.counters["packed_KB"] = static_cast<double>(fixture.packedBytes) / 1024;
    state.counters["estimate_KB"] = static_cast<double>(GetRuleSet().GetMemoryUsage()) / 1024;
    state.counters["rss_growth_KB"] = static_cast<double>(fixture.residentGrowthKb);
}
BENCHMARK(BM_RuleSetInit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GetPrefsXml(benchmark::State& state)
{
    TheFixture();
    GetGlobalPrefs().ignoredRuleList.SetItems({"BenchRule7", "C3", "C4-Cat1"});
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = GetRuleSet().GetPrefsXml();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetPrefsXml)->Unit(benchmark::kMillisecond);

} // namespace
