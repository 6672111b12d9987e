// qcrawl: a developer command that runs one crawl headless and prints what it found.
//
//   qcrawl [--mode N] [--log MASK] [--page-delay MS] [--check-threads N] [--title-style N] [--url-style N]
//          [--key-phrases A|B...] [--error-phrases A|B...] [--fixture | --hostile]
//          [--rules FOLDER] [--open FILE] [--save FILE] [--xml FILE [--xml-flags N]] [--dashboard PAGE.htm]
//          [--view-source ID[:LINE[:COLUMN]] OUT.htm] [--xsl NAME OUT [--xsl-param NAME=N]...]
//          [--export NAME OUT] [--picture-map PAGE.htm] [--tower PAGE.htm] [--page-types DIR] [--tree]
//          [<address>]
//
// The address may be the path of a local file.
//
// Status texts go to the console, then one line per page: id, depth, status, status text,
// address, then the page's label and address text as maps print them under the application's
// default style ("--title-style" and "--url-style" override its two settings), each page line
// followed by the page's issues (rule id, priority, positions and detail texts), one per line. "--log 16" adds the
// performance report, with every rule's time. The rule base is the build tree's Rules/ (or the
// folder "--rules" names; tests/markup-rules turns every markup message into an issue). "--fixture" serves the test fixture site on
// the loopback interface and crawls it (the address, when given, is a path on its main host);
// "--hostile" does the same with the hostile site (tests/crawl/hostile), with its page time-out.
// Pages are fetched, parsed and checked against robots.txt by the real fetcher, link extractor
// and robots.txt reader, and run through the real page check with the registered checkers. The
// settings, temporary files and log live in a throw-away folder: the user's own settings are
// never touched. "--page-delay" and "--check-threads" set "PageDelay" (default 100) and
// "CheckThreads" (default 0, one thread per core) for the crawl; "--key-phrases" and
// "--error-phrases" the two phrase lists of the rule options, their entries divided by "|".
//
// The crawl ends with a map, as in the program. "--open FILE" opens a site-check document instead
// of crawling (with "--mode 2", then updates it from its start page, as the program's update
// does); "--save FILE" saves the check and its map as a document (with its folder and
// thumbnails) at the end; "--tree" prints the map tree after the pages, one line per shown page,
// indented by two blanks per level: "[tree]", the page id and its address. "--xml FILE" writes
// the site XML of the current map to FILE after the crawl or the open, with the site XML options
// of "--xml-flags" (0 by default). "--dashboard PAGE.htm" saves the current map's issue dashboard
// as the Export command does (PAGE.htm, its category pages, site XML and the "Report" folder
// beside it, with the issue map's page PAGE.MAP.htm and its picture PAGE.MAP.png) and prints
// "[dashboard] " and the path of every file the save wrote.
// "--view-source ID[:LINE[:COLUMN]] OUT.htm" builds the annotated source view of the page with
// that id after the crawl (the marker at LINE and COLUMN selected), copies it to OUT.htm and
// prints "[view-source] " and OUT.htm.
// "--xsl NAME OUT" makes an XSL map of the map template NAME (an entry of "XSL Templates") the
// current map, after the crawl or the open and before "--save", and saves its page to OUT as the
// Export command's HTML export does; "--xsl-param NAME=N" stores a parameter value first (the
// template's bounds clamp it). "--export NAME OUT" exports the current map through the export
// template NAME (an entry of "XSL Export Templates"). Both print "[xsl] " and every file they
// wrote; a name that is not listed ends the command with status 2 and the list.
// "--picture-map PAGE.htm" draws the check as the test grid map (one labelled box per page, 20
// columns of 48-pixel cells, the shipped template) and saves PAGE.htm with its picture beside it,
// printing "[picture-map] " and both paths. "--tower PAGE.htm" makes the check's isometric tower
// map the current map, after the crawl or the open and before "--save", and saves PAGE.htm with
// its picture and its sub-maps' pages and pictures beside it, printing "[tower] " and every file
// written; a tower map opened from a document (which the open lays out and draws again) is saved
// as it is, any other current map is replaced by a new one of the default tower style. Only one
// of "--xsl", "--tower" and "--dashboard" may be given. "--page-types DIR" writes the six
// page-type pictures as DIR/pagetype<key>.gif and prints "[page-types] " and each path; alone it
// crawls nothing.
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FixtureSite.h"
#include "app/Startup.h"
#include "hostile/HostileSite.h"
#include "checking/HtmlValidator.h"
#include "checking/Rule.h"
#include "checking/RuleRunner.h"
#include "checking/RuleSet.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/PerformanceReport.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusSink.h"
#include "foundation/TempFiles.h"
#include "maps/MapStyle.h"
#include "maps/MapTree.h"
#include "maps/PageTypeImages.h"
#include "maps/PageLabels.h"
#include "maps/SiteMap.h"
#include "maps/SimMapStyle.h"
#include "maps/SiteXml.h"
#include "maps/sourceview/ViewPageThread.h"
#include "maps/XmlMap.h"
#include "maps/XmlMapStyle.h"
#include "maps/XslExport.h"
#include "engines/pictures/GifFile.h"
#include "engines/pictures/PictureConvert.h"
#include "platform/browser/BrowserEnvironment.h"
#include "platform/XmlLayer.h"
#include "support/GridTestMap.h"
#include "support/LoopbackServer.h"
#include "support/SettingsSandbox.h"

namespace {

class ConsoleStatusSink final : public IStatusSink {
public:
    void ShowStatusText(uint32_t paneId, std::string_view text) override
    {
        if (!text.empty())
            std::printf("%s %.*s\n", paneId == kStatusPaneStats ? "[stats]" : "[status]", static_cast<int>(text.size()),
                        text.data());
    }
    void ShowProgress(int, long) override {}
};

int Usage()
{
    std::fprintf(stderr, "usage: qcrawl [--mode N] [--log MASK] [--page-delay MS] [--check-threads N]"
                         " [--title-style N] [--url-style N] [--key-phrases A|B...] [--error-phrases A|B...]"
                         " [--fixture | --hostile] [--rules FOLDER] [--open FILE] [--save FILE]"
                         " [--xml FILE [--xml-flags N]] [--dashboard PAGE.htm]"
                         " [--view-source ID[:LINE[:COLUMN]] OUT.htm]"
                         " [--xsl NAME OUT [--xsl-param NAME=N]...] [--export NAME OUT]"
                         " [--picture-map PAGE.htm] [--tower PAGE.htm] [--page-types DIR] [--tree]"
                         " [<address>]\n");
    return 2;
}

// The shown pages of the map tree in tree order, each indented by its level.
void PrintTree()
{
    CTreePageStruct* root = GetRootPageNode(GetWeb());
    if (root == nullptr || !CTreePageStruct::IsShown(*root))
        return;
    std::vector<CTreePageStruct*> path{root};
    while (!path.empty()) {
        CTreePageStruct* node = path.back();
        std::printf("[tree]%s %d %s\n", std::string(2 * path.size() - 2, ' ').c_str(), node->GetPage()->GetPageId(),
                    node->GetPage()->GetUrl().c_str());
        if (CTreePageStruct* child = CTreePageStruct::GetFirstShownChild(*node)) {
            path.push_back(child);
            continue;
        }
        while (!path.empty()) {
            CTreePageStruct* done = path.back();
            path.pop_back();
            if (CTreePageStruct* next = path.empty() ? nullptr : CTreePageStruct::GetNextShownSibling(*done)) {
                path.push_back(next);
                break;
            }
        }
    }
}

// Reports a failed document step; false when it failed.
template <class Step> bool RunDocumentStep(Step step)
{
    try {
        step();
        return true;
    } catch (CError* e) {
        CErrorHolder held(e);
        std::fprintf(stderr, "%s\n", held->FormatReportText().c_str());
        return false;
    }
}

// The save flags of the Export command's HTML export: the page and its companions, an export
// with every page of the tree.
constexpr uint32_t kDashboardExportFlags = kSaveOutputPage | kSaveCompanions | kSaveExport | kSiteXmlAllPages;

// The regular files of a folder and of its sub-folders one level down, with their change times.
using FileTimes = std::map<std::string, std::filesystem::file_time_type>;
FileTimes ListFileTimes(const std::string& folder)
{
    FileTimes times;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() > 1) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec))
            times[it->path().string()] = it->last_write_time(ec);
    }
    return times;
}

// --view-source: the view of the page "ID[:LINE[:COLUMN]]" copied to out; false (reported) when
// it cannot be made.
bool WriteSourceViewCopy(const std::string& spec, const std::string& out)
{
    int32_t id = 0;
    int32_t line = 0;
    int32_t column = 0;
    if (std::sscanf(spec.c_str(), "%d:%d:%d", &id, &line, &column) < 1) {
        std::fprintf(stderr, "qcrawl: \"%s\" names no page id\n", spec.c_str());
        return false;
    }
    CPage* page = nullptr;
    GetWeb().ForEachPage([&page, id](CPage& candidate) {
        if (page == nullptr && candidate.GetPageId() == id)
            page = &candidate;
    });
    if (page == nullptr) {
        std::fprintf(stderr, "qcrawl: there is no page %d\n", id);
        return false;
    }
    std::string result;
    if (!RunDocumentStep([&] { result = BuildSourceView(line, *page, column); }))
        return false;
    std::string file = result.substr(0, result.find('?'));
    std::error_code ec;
    if (file.empty() || !std::filesystem::copy_file(file, out, std::filesystem::copy_options::overwrite_existing, ec)) {
        std::fprintf(stderr, "qcrawl: the view %s cannot be copied to %s\n", file.c_str(), out.c_str());
        return false;
    }
    std::printf("[view-source] %s\n", out.c_str());
    return true;
}

// Prints the files of folder that are new or changed since before, each after tag.
void PrintWrittenFiles(const char* tag, const std::string& folder, const FileTimes& before)
{
    for (const auto& [path, time] : ListFileTimes(folder)) {
        auto old = before.find(path);
        if (old == before.end() || old->second != time)
            std::printf("%s %s\n", tag, path.c_str());
    }
}

// The index of name in a template list; with an unlisted name, the list on the error output.
std::optional<size_t> FindListedTemplate(const std::vector<std::string>& list, const std::string& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name)
            return i;
    std::fprintf(stderr, "qcrawl: \"%s\" is not an installed template; the templates are:\n", name.c_str());
    for (const std::string& entry : list)
        std::fprintf(stderr, "  %s\n", entry.c_str());
    return std::nullopt;
}

// The folder of output, made when missing, with the times of its files.
FileTimes PrepareOutputFolder(const std::string& output, std::string& folder)
{
    folder = std::filesystem::absolute(output).parent_path().string();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return ListFileTimes(folder);
}

// The Export command's HTML export of a map kind with thumbnails.
constexpr uint32_t kXslMapExportFlags = kSaveOutputPage | kSaveCompanions | kSaveThumbnails | kSaveExport |
                                        kSiteXmlAllPages;

int WriteXslMap(const std::string& name, const std::string& output,
                const std::vector<std::pair<std::string, int32_t>>& params)
{
    const std::vector<std::string>& list = GetGlobalPrefs().xslTemplates.GetItems();
    std::optional<size_t> index = FindListedTemplate(list, name);
    if (!index)
        return 2;
    if (GetWeb().GetMainSite() == nullptr) {
        std::fprintf(stderr, "qcrawl: there is no check to make a map of\n");
        return 1;
    }
    auto style = std::make_unique<CXmlMapStyle>(GetGlobalPrefs());
    style->SetTemplate(kXmlMapStyleKindBase + static_cast<int32_t>(*index), name);
    for (const auto& [paramName, value] : params) {
        int slot = style->FindOrAddParam(paramName);
        if (slot >= 0)
            style->GetParam(static_cast<size_t>(slot)).value = value;
    }
    std::string folder;
    FileTimes before = PrepareOutputFolder(output, folder);
    bool done = RunDocumentStep([&] {
        std::unique_ptr<CSiteMap> map = CreateSiteMap(std::move(style));
        map->Create();
        CSiteMap::SetCurrentMap(std::move(map));
        CSiteMap::GetCurrentMap()->Save(output, kXslMapExportFlags, 0);
    });
    PrintWrittenFiles("[xsl]", folder, before);
    return done ? 0 : 1;
}

int WriteXslExport(const std::string& name, const std::string& output)
{
    if (!FindListedTemplate(GetGlobalPrefs().xslExportTemplates.GetItems(), name))
        return 2;
    if (CSiteMap::GetCurrentMap() == nullptr) {
        std::fprintf(stderr, "qcrawl: there is no map to export\n");
        return 1;
    }
    std::string folder;
    FileTimes before = PrepareOutputFolder(output, folder);
    bool done = RunDocumentStep([&] { ExportWithXsl(output, GetGlobalPrefs().exportReportsFolder + name); });
    PrintWrittenFiles("[xsl]", folder, before);
    return done ? 0 : 1;
}

// The grid test map of the check, saved as page and picture; false (with the error shown) when
// the save failed.
bool SavePictureMap(const std::string& page)
{
    constexpr int kColumns = 20;
    constexpr int kCellSize = 48;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::absolute(page).parent_path(), ec);
    return RunDocumentStep([&page] {
        auto style = std::make_unique<CSimMapStyle>(GetGlobalPrefs());
        style->SetTemplatePath(QV_BUILD_INSTALL_FOLDER "Templates/Template.htm");
        CGridTestMap map(std::move(style), kColumns, kCellSize, true);
        map.Create();
        map.Save(page, kSaveOutputPage | kSaveCompanions, 0);
        std::printf("[picture-map] %s\n[picture-map] %s\n", map.GetPagePath().c_str(),
                    ReplaceExtension(".png", map.GetPagePath()).c_str());
    });
}

// The check's tower map made the current map and saved as page, picture and sub-maps; false
// (with the error shown) when there is no check or the save failed.
bool SaveTowerMap(const std::string& page)
{
    if (GetWeb().GetMainSite() == nullptr) {
        std::fprintf(stderr, "qcrawl: there is no check to make a tower map of\n");
        return false;
    }
    std::string folder;
    FileTimes before = PrepareOutputFolder(page, folder);
    bool done = RunDocumentStep([&page] {
        // A tower map opened from a document was laid out and drawn again by the open.
        const CSiteMap* current = CSiteMap::GetCurrentMap();
        const CMapStyle* style = current != nullptr ? current->GetStyle() : nullptr;
        if (style == nullptr || style->GetKind() != kSimMapStyleKind) {
            std::unique_ptr<CSiteMap> map = CreateSiteMap(std::make_unique<CSimMapStyle>(GetGlobalPrefs()));
            map->Create();
            CSiteMap::SetCurrentMap(std::move(map));
        }
        CSiteMap::GetCurrentMap()->Save(page, kSaveOutputPage | kSaveCompanions, 0);
    });
    PrintWrittenFiles("[tower]", folder, before);
    return done;
}

// The six page-type pictures as GIF files in folder; false when one cannot be written.
bool SavePageTypes(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool saved = true;
    for (int key = 0; key < kPageTypeCount; ++key) {
        const std::string stem = folder + "/pagetype" + std::to_string(key);
        const Dib8* bitmap = GetPageTypeBitmap(key);
        if (bitmap == nullptr || !SaveThumbnail(stem, FromDib8(*bitmap))) {
            std::fprintf(stderr, "qcrawl: %s.gif cannot be written\n", stem.c_str());
            saved = false;
            continue;
        }
        std::printf("[page-types] %s.gif\n", stem.c_str());
    }
    return saved;
}

void InstallHeadlessServices()
{
    SetResourceGuardHook([](int) { return 0u; });
    // The real checking: the rule base's services, the page check and the rule runner.
    InstallCheckingServices();
    ThumbnailHooks thumbnails;
    thumbnails.saveThumbnail = [](CPage&) {};
    thumbnails.thumbnailFileExists = [](const CPage&) { return false; };
    SetThumbnailHooks(std::move(thumbnails));
}

} // namespace

int main(int argc, char** argv)
{
    int mode = CrawlCheckSite;
    unsigned long mask = 0;
    bool fixture = false;
    bool hostile = false;
    std::optional<int32_t> titleStyle;
    std::optional<int32_t> urlStyle;
    std::string rulesFolder = QV_BUILD_INSTALL_FOLDER "Rules/";
    std::string address;
    std::string openPath;
    std::string savePath;
    std::string xmlPath;
    uint32_t xmlFlags = 0;
    std::string dashboardPath;
    std::string viewSpec;
    std::string viewPath;
    std::string xslName;
    std::string xslOutput;
    std::vector<std::pair<std::string, int32_t>> xslParams;
    std::string exportName;
    std::string exportOutput;
    std::string pictureMapPath;
    std::string towerPath;
    std::string pageTypesFolder;
    bool tree = false;
    std::optional<int32_t> pageDelay;
    std::optional<int32_t> checkThreads;
    std::optional<std::vector<std::string>> keyPhrases;
    std::optional<std::vector<std::string>> errorPhrases;
    auto phrases = [](std::string_view text) {
        std::vector<std::string> entries;
        for (size_t start = 0; start <= text.size();) {
            size_t end = std::min(text.find('|', start), text.size());
            if (end > start)
                entries.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        return entries;
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            mode = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            mask = std::strtoul(argv[++i], nullptr, 0);
        else if (std::strcmp(argv[i], "--page-delay") == 0 && i + 1 < argc)
            pageDelay = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--check-threads") == 0 && i + 1 < argc)
            checkThreads = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--key-phrases") == 0 && i + 1 < argc)
            keyPhrases = phrases(argv[++i]);
        else if (std::strcmp(argv[i], "--error-phrases") == 0 && i + 1 < argc)
            errorPhrases = phrases(argv[++i]);
        else if (std::strcmp(argv[i], "--title-style") == 0 && i + 1 < argc)
            titleStyle = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--url-style") == 0 && i + 1 < argc)
            urlStyle = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--fixture") == 0)
            fixture = true;
        else if (std::strcmp(argv[i], "--hostile") == 0)
            hostile = true;
        else if (std::strcmp(argv[i], "--rules") == 0 && i + 1 < argc)
            rulesFolder = std::string(argv[++i]) + "/";
        else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc)
            openPath = argv[++i];
        else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc)
            savePath = argv[++i];
        else if (std::strcmp(argv[i], "--xml") == 0 && i + 1 < argc)
            xmlPath = argv[++i];
        else if (std::strcmp(argv[i], "--xml-flags") == 0 && i + 1 < argc)
            xmlFlags = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (std::strcmp(argv[i], "--dashboard") == 0 && i + 1 < argc)
            dashboardPath = argv[++i];
        else if (std::strcmp(argv[i], "--view-source") == 0 && i + 2 < argc) {
            viewSpec = argv[++i];
            viewPath = argv[++i];
        } else if (std::strcmp(argv[i], "--xsl") == 0 && i + 2 < argc) {
            xslName = argv[++i];
            xslOutput = argv[++i];
        } else if (std::strcmp(argv[i], "--xsl-param") == 0 && i + 1 < argc) {
            std::string_view param = argv[++i];
            size_t equals = param.find('=');
            if (equals == std::string_view::npos)
                return Usage();
            xslParams.emplace_back(std::string(param.substr(0, equals)),
                                   ParseParamNumber(param.substr(equals + 1)));
        } else if (std::strcmp(argv[i], "--export") == 0 && i + 2 < argc) {
            exportName = argv[++i];
            exportOutput = argv[++i];
        } else if (std::strcmp(argv[i], "--picture-map") == 0 && i + 1 < argc)
            pictureMapPath = argv[++i];
        else if (std::strcmp(argv[i], "--tower") == 0 && i + 1 < argc)
            towerPath = argv[++i];
        else if (std::strcmp(argv[i], "--page-types") == 0 && i + 1 < argc)
            pageTypesFolder = argv[++i];
        else if (std::strcmp(argv[i], "--tree") == 0)
            tree = true;
        else if (argv[i][0] == '-' || !address.empty())
            return Usage();
        else
            address = argv[i];
    }
    const bool crawls = fixture || hostile || !address.empty() || !openPath.empty();
    // --xsl, --tower and --dashboard each save the current map: one of them at a time.
    const int mapCommands = int{!xslName.empty()} + int{!towerPath.empty()} + int{!dashboardPath.empty()};
    if ((fixture && hostile) || (!crawls && pageTypesFolder.empty()) || mapCommands > 1)
        return Usage();

    // Pictures with text need the font database of a GUI application, headless: the page-type
    // pictures, and the maps of every check (a dashboard draws its issue map).
    PrepareBrowserEnvironment();
    QGuiApplication application(argc, argv);

    InitXmlLayer();
    SettingsSandbox sandbox;
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installedPump(pump);
    ConsoleStatusSink sink;
    SetStatusSink(&sink);
    if (mask != 0)
        EnableLogging(static_cast<uint32_t>(mask));
    // The program's registrations: classes, map services, link extractor, checkers.
    RegisterProgramServices();
    SetMessageBoxHook([](const std::string& text, unsigned) {
        std::fprintf(stderr, "[error] %s\n", text.c_str());
        return 1;
    });
    try {
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        GetGlobalPrefs().pageTimeout = 1000;
        if (pageDelay)
            GetGlobalPrefs().pageDelay = *pageDelay;
        if (checkThreads)
            GetGlobalPrefs().checkThreads = *checkThreads;
        if (keyPhrases)
            GetGlobalPrefs().seoKeywordList.SetItems(*keyPhrases);
        if (errorPhrases)
            GetGlobalPrefs().errorKeywordList.SetItems(*errorPhrases);
        // The sandbox moved the install folder away: the rule base and the markup catalogues
        // come from the build tree, and so does the markup parser program. A folder of rule
        // documents without a packed rule file of its own takes the build tree's.
        GetGlobalPrefs().rulesFolder = rulesFolder;
        GetGlobalPrefs().ruleFile = std::filesystem::exists(rulesFolder + "current.ruleset")
                                        ? rulesFolder + "current.ruleset"
                                        : QV_BUILD_INSTALL_FOLDER "Rules/current.ruleset";
        GetGlobalPrefs().schemasFolder = QV_BUILD_INSTALL_FOLDER "Schemas/";
        // The dashboard's template and report files, also from the build tree.
        GetGlobalPrefs().reportTemplatesFolder = QV_BUILD_INSTALL_FOLDER "Templates/Reports/";
        GetGlobalPrefs().graphicsFolder = QV_BUILD_INSTALL_FOLDER "Graphics/";
        // The picture maps' default HTML template.
        GetGlobalPrefs().templatesFolder = QV_BUILD_INSTALL_FOLDER "Templates/";
        // The map and export templates as well.
        GetGlobalPrefs().mapTemplatesFolder = QV_BUILD_INSTALL_FOLDER "Templates/Maps/";
        GetGlobalPrefs().exportReportsFolder = QV_BUILD_INSTALL_FOLDER "Exports/Reports/";
        GetGlobalPrefs().xslTemplates.SetItems(ListTemplateNames(GetGlobalPrefs().mapTemplatesFolder));
        GetGlobalPrefs().xslExportTemplates.SetItems(ListTemplateNames(GetGlobalPrefs().exportReportsFolder));
        // The markup parser program is found as the program finds it, in the install folder.
        GetGlobalPrefs().installFolder = QV_BUILD_INSTALL_FOLDER;
        SetMarkupParserSetup(MarkupParserSetup{});
        GetRuleSet().Init();
        InitPageTypeImages();
    } catch (CError* e) {
        CErrorHolder held(e);
        std::fprintf(stderr, "%s\n", held->FormatReportText().c_str());
        return 1;
    }
    if (!pageTypesFolder.empty() && !SavePageTypes(pageTypesFolder))
        return 1;
    if (!crawls) {
        DestroyGlobalPrefs();
        SetStatusSink(nullptr);
        DisableLogging();
        TermXmlLayer();
        return 0;
    }
    CreateWeb();
    InstallHeadlessServices();

    HeadlessFetcher browser;
    if (!browser.Init()) {
        std::fprintf(stderr, "qcrawl: the HTTP session cannot be started\n");
        return 1;
    }
    SetBrowser(&browser);
    std::unique_ptr<LoopbackServer> server;
    std::string start = address;
    // A local file named by its path is checked as the file: address of it.
    if (std::error_code ec; !fixture && std::filesystem::is_regular_file(address, ec))
        start = "file://" + std::filesystem::canonical(address, ec).string();
    if (fixture && openPath.empty()) {
        server = std::make_unique<LoopbackServer>();
        fixture_site::FixtureManifest manifest = fixture_site::FixtureManifest::Load(server->Port());
        manifest.ServeOn(*server);
        start = manifest.Url("www.qtest.localhost", address.empty() ? "/" : address);
    } else if (hostile) {
        server = std::make_unique<LoopbackServer>();
        // Links and redirects of the site lead to this file; nothing opens it.
        hostile_site::HostileSite(GetProcessTempFolder() + "canary.txt").ServeOn(*server);
        GetGlobalPrefs().pageTimeout = hostile_site::kPageTimeoutMs;
        start = server->Url(hostile_site::kHost, address.empty() ? hostile_site::HostileSite::kStartPath : address);
    }

    SetRunState(kRunIdle);
    CCrawler crawler(start);
    int status = 0;
    if (!openPath.empty()) {
        if (!RunDocumentStep([&openPath] { LoadSiteMapFile(openPath); }))
            status = 1;
        const CSite* site = GetWeb().GetMainSite();
        if (status == 0 && mode == CrawlUpdate && site != nullptr && site->GetFirstPage() != nullptr) {
            CCrawler update(site->GetFirstPage()->GetUrl().str());
            EnterCrawlingState();
            update.Crawl(CrawlUpdate);
            LeaveCrawlingState();
        }
    } else {
        EnterCrawlingState();
        crawler.Crawl(mode);
        LeaveCrawlingState();
    }
    if (!xslName.empty() && status == 0)
        status = WriteXslMap(xslName, xslOutput, xslParams);
    if (!towerPath.empty() && status == 0 && !SaveTowerMap(towerPath))
        status = 1;

    if (!savePath.empty() && status == 0) {
        CSiteMap* map = CSiteMap::GetCurrentMap();
        if (map == nullptr) {
            std::fprintf(stderr, "qcrawl: the crawl made no map to save\n");
            status = 1;
        } else if (!RunDocumentStep([&savePath, map] { SaveSiteMapFile(savePath, *map); })) {
            status = 1;
        }
    }

    if (!xmlPath.empty() && status == 0) {
        CSiteMap* map = CSiteMap::GetCurrentMap();
        if (map == nullptr) {
            std::fprintf(stderr, "qcrawl: there is no map to write the site XML of\n");
            status = 1;
        } else if (!RunDocumentStep([&xmlPath, xmlFlags, map] { map->SaveXml(xmlPath, xmlFlags); })) {
            status = 1;
        }
    }

    if (!dashboardPath.empty() && status == 0) {
        CSiteMap* map = CSiteMap::GetCurrentMap();
        if (map == nullptr) {
            std::fprintf(stderr, "qcrawl: there is no map to write the dashboard of\n");
            status = 1;
        } else {
            std::string folder;
            FileTimes before = PrepareOutputFolder(dashboardPath, folder);
            if (!RunDocumentStep([&dashboardPath, map] { map->Save(dashboardPath, kDashboardExportFlags, 0); }))
                status = 1;
            PrintWrittenFiles("[dashboard]", folder, before);
        }
    }

    if (!viewPath.empty() && status == 0 && !WriteSourceViewCopy(viewSpec, viewPath))
        status = 1;
    if (!exportName.empty() && status == 0)
        status = WriteXslExport(exportName, exportOutput);
    if (!pictureMapPath.empty() && status == 0 && !SavePictureMap(pictureMapPath))
        status = 1;

    std::unique_ptr<CMapStyle> style;
    if (auto* defaultStyle = dynamic_cast<CMapStyle*>(GetGlobalPrefs().GetDefaultStyle()))
        style = defaultStyle->Clone();
    if (style && titleStyle)
        style->SetTitleStyle(*titleStyle);
    if (style && urlStyle)
        style->SetUrlStyle(*urlStyle);
    GetWeb().ForEachPage([&](CPage& page) {
        std::printf("%d\t%d\t%d\t%s\t%s\t%s\t%s\n", page.GetPageId(), page.GetDepth(), page.GetStatus(),
                    page.GetStatusText().c_str(), page.GetUrl().c_str(), GetPageLabel(style.get(), &page).c_str(),
                    GetPageUri(style.get(), &page).c_str());
        // Under the page, its issues: "\tissue\t<rule id>\t<priority>\t(line, column) ...\t<detail>...".
        for (const CIssue& issue : page.GetIssues()) {
            const auto* rule = dynamic_cast<const CRule*>(issue.rule);
            std::string text = "\tissue\t" + (rule != nullptr ? rule->ruleId : std::string("(no rule)")) + "\t" +
                               (rule != nullptr ? std::to_string(rule->GetPriority()) : std::string("-")) + "\t";
            for (const IssuePosition& position : issue.positions)
                text += "(" + std::to_string(position.line) + ", " + std::to_string(position.column) + ") ";
            for (const std::string& detail : issue.details)
                text += "\t" + detail;
            std::puts(text.c_str());
        }
    });
    if (tree)
        PrintTree();
    if ((mask & LOG_TIMINGS) != 0) {
        PerformanceTimings timings;
        timings.crawl = crawler.GetCrawlTimer();
        for (size_t timer = 0; timer < kWebTimerCount; ++timer)
            timings.web[timer] = GetWeb().GetTimer(static_cast<WebTimer>(timer));
        timings.download = browser.downloadTimer;
        timings.rules = GetRuleTimings();
        for (const std::string& line : FormatPerformanceReport(timings))
            std::fputs(line.c_str(), stdout);
    }

    SetRunState(kRunExiting);
    SetBrowser(nullptr);
    DestroyWeb();
    GetRuleSet().Clear();
    DestroyGlobalPrefs();
    SetStatusSink(nullptr);
    DisableLogging();
    TermXmlLayer();
    return status;
}
