// Fuzz target: hostile texts in a one-page check written as the issue dashboard with the shipped
// template. The input's first byte chooses the export form (bit 0); the rest splits at 0x1E into
// a title, an address, a detail and a help text. Whatever they hold, every page must parse with
// the HTML parser, hold no script but the report's own, no event-handler attribute, and no link
// but "#", http(s), file:, the report folder or a page of the same save. The issue map's areas
// alone carry handlers, whose one variable is a page id. The issue map draws text: the target
// runs under a GUI application, headless.
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DashboardPageFacts.h"
#include "FuzzSettings.h"
#include "SiteXmlFuzz.h"
#include "app/Startup.h"
#include "checking/BenchmarkSet.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/CrawlClasses.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "maps/ErrMap.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapClasses.h"
#include "maps/MapServices.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEnvironment.h"

namespace fs = std::filesystem;

namespace {

std::string g_folder;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void CheckPage(const std::string& bytes)
{
    dashboard_page::HtmlFacts facts = dashboard_page::ParseHtml(bytes);
    Require(facts.errors == 0);
    Require(facts.scripts == std::vector<std::string>{"Report/report.js"});
    Require(facts.handlers.empty());
    for (const std::string& href : facts.hrefs) {
        if (dashboard_page::IsOutsideHref(href) || href.rfind("Report/", 0) == 0)
            continue;
        std::string page = dashboard_page::PercentDecoded(href);
        Require(page.find('/') == std::string::npos && page.rfind("site.", 0) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    PrepareBrowserEnvironment();
    // Lives as long as the process.
    static QGuiApplication application(*argc, *argv);
    UseOwnSettingsFolder();
    InitXmlLayer();
    StartProgramCore();
    GetGlobalPrefs().reportTemplatesFolder = QV_SOURCE_DATA "Templates/Reports/";
    SetRobotsTxtHook([](CLink&, CSite&) {});
    SetMessageBoxHook([](const std::string&, unsigned) { return 1; });
    CreateWeb();
    g_folder = std::string(std::getenv("TMPDIR")) + "/dashboard/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t flags = (data[0] & 1) != 0 ? kSaveOutputPage | kSaveExport : kSaveOutputPage;
    const std::vector<std::string> texts = site_xml_fuzz::SplitTexts(data, size, 1, 4);
    CRule& rule = site_xml_fuzz::EnterFuzzRule("R1", texts[3], texts[1]);

    // The address is a link of the page and the issue's link.
    CWeb& web = GetWeb();
    web.SetCrawlScope(ScopeCheck);
    auto start = std::make_unique<CLink>(LinkNormal, "http://f.test/", nullptr);
    CPage* home = web.AddLink(start.get());
    web.AdoptStartLink(std::move(start));
    if (home != nullptr) {
        home->SetStatus(HttpOk);
        home->SetTitle(texts[0]);
        home->SetShortTitle(texts[0]);
        CIssue issue;
        issue.rule = &rule;
        issue.details = {texts[2]};
        issue.positions = {{1, 2}};
        home->AddLink(std::make_unique<CLink>(LinkNormal, texts[1], home));
        if (!home->GetOutgoingLinks().empty())
            issue.concernedLink = home->GetOutgoingLinks().back().get();
        home->GetIssues().push_back(issue);
    }
    web.SetTreeRoot(std::make_unique<CTreeWebStruct>(web));
    CSiteMap::SetCurrentMap(CreateSiteMap(NewErrMapStyle()));

    std::error_code error;
    fs::remove_all(g_folder, error);
    fs::create_directories(g_folder);
    try {
        CSiteMap::GetCurrentMap()->Save(g_folder + "site.htm", flags, 0);
    } catch (CError* e) {
        // Only a write failure of the folder may end the save.
        Require(dynamic_cast<CWriteError*>(e) != nullptr);
        DeleteError(e);
    }
    for (const auto& entry : fs::directory_iterator(g_folder))
        if (entry.path().extension() == ".htm")
            CheckPage(ReadText(entry.path()));

    CSiteMap::SetCurrentMap(nullptr);
    web.Clear();
    GetRuleSet().Clear();
    return 0;
}
