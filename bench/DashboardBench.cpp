// The issue dashboard of a crawled check: the crawl benchmark's generated site on its fake
// browser, crawled in check mode with the shipped rule base, a checker double raising about four
// issues a page (one to three positions each, from a fixed seed) through the rule runner's
// AddPageIssue, and the dashboard map the crawl hands over. Made once per size (1,000, 10,000 and,
// for the save, 100,000 pages).
//
// BM_DashboardSave times CErrMap::Save(page, 0x3) into an empty folder and reports the bytes
// written and the growth of the peak resident size (getrusage, the peak reset before the save).
// BM_DashboardSteps runs the same steps one by one to give the split: site XML written, the pass
// over it (the rows rendered, on helper threads when the process may use more than one
// processor), each category's page, the issue map (laid out, drawn, picture and page written),
// the report folder, and the source views a save of the document adds (one per page with issues;
// the generated pages have no downloads, so each view holds the facts and markers without the
// source). The issue map draws text: the benchmark runs under a GUI application.
// Targets: under 2 s and 100 MB of growth for 10,000 pages; 100,000 pages in at most 12 times
// the time of 10,000.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DocumentBenchStart.h"
#include "PeakRss.h"
#include "GeneratedCrawlSite.h"
#include "RunnerRules.h"
#include "checking/RuleRunner.h"
#include "checking/RuleSet.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/Web.h"
#include "foundation/FolderUtil.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/XmlDoc.h"
#include "maps/DashboardWriter.h"
#include "maps/ErrMap.h"
#include "maps/SiteMap.h"
#include "maps/SiteXml.h"
#include "maps/XslTemplateOptions.h"
#include "maps/sourceview/ReportViews.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEnvironment.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

int64_t PeakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The process's check: settings in a sandbox, the shipped rule base, one crawl per size.
class DashboardCheck {
public:
    static DashboardCheck& Get()
    {
        static DashboardCheck s_check;
        return s_check;
    }

    // Crawls the generated site up to pages pages unless that check is there already; the map.
    CSiteMap& Use(int pages)
    {
        if (pages != m_pages) {
            m_pages = pages;
            GetGlobalPrefs().maxPageCount = pages;
            m_random.seed(32);
            m_runState.Set(kRunChecking);
            CCrawler(GeneratedPageUrl(0)).Crawl(CrawlCheckSite);
            m_runState.Set(kRunIdle);
        }
        CSiteMap* map = CSiteMap::GetCurrentMap();
        if (map == nullptr)
            std::abort();
        return *map;
    }

private:
    DashboardCheck()
    {
        m_folder = StartDocumentBench();
        InitXmlLayer();
        m_runState.Set(kRunIdle);
        CPrefs& prefs = GetGlobalPrefs();
        prefs.pageDelay = 0;
        prefs.reportTemplatesFolder = QV_BUILD_INSTALL_FOLDER "Templates/Reports/";
        prefs.graphicsFolder = QV_BUILD_INSTALL_FOLDER "Graphics/";
        LoadRunnerRules(QV_BUILD_INSTALL_FOLDER, QV_TEST_DATA_DIR);
        for (const auto& [id, rule] : GetRuleSet().GetRules())
            m_ruleIds.push_back(id);
        if (m_ruleIds.empty())
            std::abort();
        InstallRuleSetHooks();
        InstallRuleRunnerHooks();
        CreateWeb();
        SetBrowser(&m_browser);
        InstallGeneratedSite([this](CPage& page) { RaiseIssues(page); });
    }

    ~DashboardCheck()
    {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }

    // About four issues a page, each of a rule drawn from the rule base, with one to three
    // positions.
    void RaiseIssues(CPage& page)
    {
        std::uniform_int_distribution<int> count(3, 5);
        std::uniform_int_distribution<size_t> rule(0, m_ruleIds.size() - 1);
        std::uniform_int_distribution<int> positions(1, 3);
        std::uniform_int_distribution<int32_t> line(1, 400);
        for (int issue = count(m_random); issue > 0; --issue) {
            const std::string& id = m_ruleIds[rule(m_random)];
            for (int at = positions(m_random); at > 0; --at)
                AddPageIssue(id, page, line(m_random), at * 7);
        }
    }

    std::string m_folder;
    CRunState m_runState;
    CScopedRunState m_installedRunState{m_runState};
    GeneratedSiteBrowser m_browser;
    std::vector<std::string> m_ruleIds;
    std::mt19937 m_random{32};
    int m_pages = 0;
};

void BM_DashboardSave(benchmark::State& state)
{
    CSiteMap& map = DashboardCheck::Get().Use(static_cast<int>(state.range(0)));
    // The crawl's peak is no part of the save's: the peak starts again from the current size.
    ResetPeakRss();
    const int64_t peakBefore = PeakResidentKb();
    double written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TempDir out;
        state.ResumeTiming();
        map.Save(out / "site.htm", kSaveOutputPage | kSaveCompanions, 0);
        state.PauseTiming();
        written = 0;
        for (const auto& entry : fs::recursive_directory_iterator(out.Path()))
            if (entry.is_regular_file())
                written += static_cast<double>(entry.file_size());
        state.ResumeTiming();
    }
    state.counters["written_MB"] = written / (1024 * 1024);
    state.counters["pages"] = static_cast<double>(GetWeb().CountPages());
    state.counters["peak_growth_MB"] = static_cast<double>(PeakResidentKb() - peakBefore) / 1024.0;
    state.counters["peak_MB"] = static_cast<double>(PeakResidentKb()) / 1024.0;
}
BENCHMARK(BM_DashboardSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The steps of the save, each timed on its own (seconds, from the last run).
void BM_DashboardSteps(benchmark::State& state)
{
    CSiteMap& map = DashboardCheck::Get().Use(static_cast<int>(state.range(0)));
    std::map<std::string, double> seconds;
    for (auto _ : state) {
        TempDir out;
        const std::string page = out / "site.htm";
        const std::string xmlPath = out / "site.xml";
        CXmlDoc tpl;
        tpl.Load(GetGlobalPrefs().reportTemplatesFolder + kDashboardTemplateName, XmlSourceKind::Own);
        const uint32_t flags = kSaveOutputPage | kSaveCompanions | ReadXslTemplateOptions(tpl);

        auto start = std::chrono::steady_clock::now();
        SiteXmlFacts facts;
        map.SaveXml(xmlPath, flags, &facts);
        seconds["xml_write"] = Seconds(start);
        tpl.SetXslNamespace();
        std::map<std::string, bool> categories;
        SetMapXslParams(tpl, categories);
        tpl.SetXslParam("mapName", "site");
        tpl.SetXslParam("mapExtension", ".htm");
        auto outputOf = [&](const std::string& name) {
            return name.empty() ? page : std::string(out / ("site." + name + ".htm"));
        };
        start = std::chrono::steady_clock::now();
        CDashboardWriter writer(tpl);
        writer.ReadSite(xmlPath, facts, true, outputOf, 0, 100);
        seconds["pass"] = Seconds(start);
        for (const auto& [name, active] : categories) {
            start = std::chrono::steady_clock::now();
            writer.WritePage(name, outputOf(name));
            seconds["page_" + (name.empty() ? std::string("summary") : name)] = Seconds(start);
            if (name == "MAP") {
                start = std::chrono::steady_clock::now();
                fs::rename(out / "site.MAP.htm", out / "site.TPL");
                std::unique_ptr<CSiteMap> issueMap = CreateIssueMap();
                WriteIssueMapPage(*issueMap, out / "site.TPL", out / "site.MAP.htm", 1);
                seconds["issue_map"] = Seconds(start);
            }
        }
        start = std::chrono::steady_clock::now();
        CopyFolder(out / "Report/", GetGlobalPrefs().graphicsFolder + "Report/");
        CWeb::LoadPictures();
        CWeb::WriteReportImages(out / "Report/");
        seconds["companions"] = Seconds(start);
        start = std::chrono::steady_clock::now();
        WriteReportSourceViews(facts.pagesWithIssues, out / "site.views/");
        seconds["source_views"] = Seconds(start);
    }
    for (const auto& [name, value] : seconds)
        state.counters[name + "_s"] = value;
}
BENCHMARK(BM_DashboardSteps)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    PrepareBrowserEnvironment();
    QGuiApplication application(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
