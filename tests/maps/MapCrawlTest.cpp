// Crawls of the fixture site (tests/crawl/fixture/site.manifest) over the loopback server with
// the real fetcher and link extractor and the map layer's real hand-over and tree: the map a
// crawl makes, an update of a check saved and opened as a document, and the developer command's
// document round trip, dashboard and tower map.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "DashboardPageFacts.h"
#include "FixtureSite.h"
#include "HeadlessFetcher.h"
#include "support/PictureTestUtil.h"
#include "SiteMapTestSupport.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/HttpStatus.h"
#include "crawl/Site.h"
#include "crawl/browser/PageThumbnail.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/TempFiles.h"
#include "foundation/XmlDoc.h"
#include "maps/MapTree.h"
#include "maps/XmlMap.h"
#include "maps/XmlMapStyle.h"
#include "support/CommandOutput.h"
#include "support/FileBytes.h"
#include "support/LoopbackServer.h"

using namespace map_test;
using namespace fixture_site;
namespace fs = std::filesystem;

namespace {

constexpr char kWww[] = "www.qtest.localhost";

// The real fetcher, with a picture of every page it is asked to snap.
class SnappingFetcher : public HeadlessFetcher {
public:
    std::unique_ptr<Dib8> SnapPage(CPage&, const CPageHeaders&, uint32_t) override
    {
        return std::make_unique<Dib8>(60, 44);
    }
};

class MapCrawlTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        m_runState.Set(kRunChecking);
        m_server = std::make_unique<LoopbackServer>();
        m_manifest = FixtureManifest::Load(m_server->Port());
        m_manifest.ServeOn(*m_server);
        ASSERT_TRUE(m_fetcher.Init());
        SetBrowser(&m_fetcher);
        InstallScanHooks();
        InstallPageThumbnailHooks();
        Prefs().pageTimeout = 1000;
    }
    void TearDown() override
    {
        SetBrowser(nullptr);
        MapTest::TearDown();
        m_server.reset();
    }

    void Crawl(int mode) { CCrawler(m_manifest.Url(kWww, "/")).Crawl(mode); }
    // Saves the current check as path and opens it again in its place: the same check.
    void SaveAndOpenAgain(const std::string& path)
    {
        ASSERT_EQ(SaveCurrent(path, kSaveStandard).code, 0u);
        std::vector<std::string> before = Summary();
        Web().Clear();
        CSiteMap::SetCurrentMap(nullptr);
        ASSERT_EQ(OpenPath(path).code, 0u);
        EXPECT_EQ(Summary(), before);
    }
    std::string Url(const std::string& path) const { return m_manifest.Url(kWww, path); }

    std::unique_ptr<LoopbackServer> m_server;
    FixtureManifest m_manifest;
    SnappingFetcher m_fetcher;
};

// Runs qcrawl in folder with the arguments; its standard output.
std::string RunQcrawl(const std::string& folder, const std::vector<std::string>& arguments, int* status)
{
    std::string command = "cd '" + folder + "' && '" QV_QCRAWL "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>/dev/null";
    return CommandOutput(command, status);
}

// The page lines (they start with a page id) and the tree lines of qcrawl's output.
std::vector<std::string> PageAndTreeLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("[tree]") || (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))))
            lines.push_back(line);
    return lines;
}

// The paths qcrawl printed after tag and a blank.
std::set<std::string> PrintedPaths(const std::string& output, const std::string& tag)
{
    std::set<std::string> printed;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(tag + " "))
            printed.insert(line.substr(tag.size() + 1));
    return printed;
}

// A PNG with the 217 fixed colours.
void ExpectFixedColourPng(const fs::path& path)
{
    LibpngImage png = DecodeWithLibpng(AsBytes(ReadFileBytes(path)));
    ASSERT_TRUE(png.ok) << path;
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE) << path;
    EXPECT_EQ(png.palette.size(), 217u) << path;
    EXPECT_GE(png.width, 1u);
}

} // namespace

TEST_F(MapCrawlTest, ACrawlEndsWithItsMapCurrentAndCopied)
{
    Crawl(CrawlNewMap);
    CSiteMap* map = CSiteMap::GetCurrentMap();
    ASSERT_NE(dynamic_cast<CErrMap*>(map), nullptr) << "a dashboard map";
    EXPECT_EQ(map->GetStartPage(), PageAt(Url("/")));
    std::string copy = map->GetMapPath();
    EXPECT_TRUE(copy.starts_with(GetProcessTempFolder() + "Wendlescope/Map")) << copy;
    EXPECT_TRUE(copy.ends_with(".qchk"));
    EXPECT_TRUE(fs::is_regular_file(copy));

    // The snapshots lie in the working folder, where the map finds them.
    CPage* home = PageAt(Url("/"));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->GetThumbnailFromFile(), 0);
    EXPECT_TRUE(home->ThumbnailFileExists());
    EXPECT_EQ(map->GetThumbnailPath(*home, kSaveTemporary),
              GetCheckThumbnailFolder() + std::to_string(home->GetPageId()) + ".gif");

    // The copy opens as the check it was made of.
    std::vector<std::string> before = Summary();
    ASSERT_EQ(OpenPath(copy).code, 0u);
    EXPECT_EQ(Summary(), before);
}

TEST_F(MapCrawlTest, AnUpdateOfASavedCheck)
{
    Crawl(CrawlCheckSite);
    ASSERT_GT(TreeLines(Web()).size(), 10u);
    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain(m_dir / "site.qchk"));

    std::map<std::string, int32_t> ids;
    Web().ForEachPage([&ids](CPage& page) { ids[page.GetUrl().str()] = page.GetPageId(); });
    size_t page1Links = PageAt(Url("/page1.html"))->GetOutgoingLinks().size();
    FixturePage* page2 = m_manifest.Edit(kWww, "/page2.html");
    page2->headers = {{"Last-Modified", "Sat, 03 Jan 2009 03:04:05 GMT"}};
    page2->links = {{LinkNormal, "page1.html#sec"}, {LinkNormal, "new.html"}, {LinkNormal, "/Docs/Intro.html"}};
    m_manifest.ServeOn(*m_server);
    Crawl(CrawlUpdate);

    CPage* changed = PageAt(Url("/page2.html"));
    ASSERT_NE(changed, nullptr);
    std::vector<std::string> links = OutgoingUrls(*changed);
    EXPECT_EQ(std::count(links.begin(), links.end(), Url("/old.html")), 0);
    EXPECT_EQ(std::count(links.begin(), links.end(), Url("/new.html")), 1);
    EXPECT_EQ(PageAt(Url("/page1.html"))->GetOutgoingLinks().size(), page1Links);
    for (const auto& [url, id] : ids)
        if (CPage* page = PageAt(url)) {
            EXPECT_EQ(page->GetPageId(), id) << url;
        }
    // The new page joined the tree below the page that found it.
    std::vector<std::string> updated = TreeLines(Web());
    EXPECT_NE(std::find(updated.begin(), updated.end(), "    " + Url("/new.html")), updated.end());
    // The update's map kept the document's style and thumbnails folder.
    CSiteMap* map = CSiteMap::GetCurrentMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetThumbnailFolder(), m_dir / "site/thumbnails/");
}

// A check stopped while workers fetch ahead of the loop: the partial result is the current map,
// saves as a document and opens as the same check, the pages the stop left unvisited still
// unvisited.
TEST_F(MapCrawlTest, AStoppedParallelCheckSavesAndOpensAsItsPartialResult)
{
    Prefs().checkThreads = 8;
    // The pages a worker asked the server for that the loop has not reached.
    auto askedUnvisited = [this] {
        std::set<std::string> asked;
        for (const RecordedRequest& request : m_server->Requests())
            asked.insert(Url(request.target));
        int32_t count = 0;
        Web().ForEachPage([&](CPage& page) {
            count += page.GetStatus() == HttpNotVisited && asked.count(page.GetUrl().str()) != 0 ? 1 : 0;
        });
        return count;
    };
    // The user presses Stop at the fourth page, once a worker has asked for a page ahead.
    int guardCalls = 0;
    SetResourceGuardHook([&](int) {
        if (++guardCalls == 4) {
            for (int wait = 0; wait < 1000 && askedUnvisited() == 0; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_runState.Set(kRunStopping);
        }
        return 0u;
    });
    Crawl(CrawlCheckSite);
    SetResourceGuardHook([](int) { return 0u; });
    ASSERT_EQ(GetRunState(), kRunStopping);
    EXPECT_GT(askedUnvisited(), 0);
    const int32_t unvisited = Web().CountPagesWithStatus(HttpNotVisited);
    EXPECT_EQ(Web().CountPagesNotVisited(), unvisited);
    ASSERT_NE(CSiteMap::GetCurrentMap(), nullptr);

    m_runState.Set(kRunIdle);
    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain(m_dir / "stopped.qchk"));
    EXPECT_EQ(Web().CountPagesWithStatus(HttpNotVisited), unvisited);
}

// A page the user made under a page is saved with the check, opened again in its place, never
// fetched by an update and kept by it where it was.
TEST_F(MapCrawlTest, APageTheUserMadeSurvivesSaveOpenAndUpdate)
{
    Crawl(CrawlCheckSite);
    CPage* parent = PageAt(Url("/page1.html"));
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(CanAddUserPage(Web(), *parent));
    UserPageDraft draft = MakeUserPageDraft(*parent);
    CPage* page = draft.page.get();
    EXPECT_EQ(page->GetUrl().str(), Url("/newpage.htm"));
    EXPECT_EQ(page->GetPageId(), 0) << "no id before it joins the check";
    CTreePageStruct* node = AddUserPage(Web(), std::move(draft));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParent(), GetPageNode(*parent));
    EXPECT_EQ(Web().FindPageOfUrl(Url("/newpage.htm")), page);
    const int32_t id = page->GetPageId();
    EXPECT_GT(id, 0);
    std::vector<std::string> tree = TreeLines(Web());
    ASSERT_TRUE(std::any_of(tree.begin(), tree.end(), [&](const std::string& l) { return l.ends_with(" " + Url("/newpage.htm")); }))
        << "shown on the map";

    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain(m_dir / "site.qchk"));
    EXPECT_EQ(TreeLines(Web()), tree);

    const size_t requests = m_server->Requests().size();
    Crawl(CrawlUpdate);
    EXPECT_GT(m_server->Requests().size(), requests);
    for (const RecordedRequest& request : m_server->Requests())
        EXPECT_EQ(request.target.find("newpage"), std::string::npos) << request.RequestLine();
    CPage* kept = Web().FindPageById(id);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetStatus(), HttpUserCreated);
    ASSERT_NE(GetPageNode(*kept), nullptr);
    EXPECT_EQ(GetPageNode(*kept)->GetParent(), GetPageNode(*PageAt(Url("/page1.html"))));

    // A new check of the site starts without it and runs as ever.
    Crawl(CrawlCheckSite);
    EXPECT_EQ(PageAt(Url("/newpage.htm")), nullptr);
    EXPECT_NE(PageAt(Url("/page1.html")), nullptr);
}

TEST(QcrawlDocumentTest, SaveAndOpenPrintTheSameCheck)
{
    TempDir dir;
    int status = -1;
    std::string saved = RunQcrawl(dir.Path().string(), {"--fixture", "--save", "a.qchk", "--tree"}, &status);
    ASSERT_EQ(status, 0);
    std::string opened = RunQcrawl(dir.Path().string(), {"--open", "a.qchk", "--tree"}, &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> lines = PageAndTreeLines(saved);
    EXPECT_GT(lines.size(), 40u);
    EXPECT_EQ(PageAndTreeLines(opened), lines);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a/thumbnails"));
    EXPECT_TRUE(fs::is_regular_file(dir.Path() / "a.qchk"));

    RunQcrawl(dir.Path().string(), {"--open", "missing.qchk"}, &status);
    EXPECT_EQ(status, 1);
}

// The site XML of a crawled check: every shown page of the tree once, the picture typed "img".
TEST_F(MapCrawlTest, TheSiteXmlOfACrawlHoldsEveryShownPage)
{
    Crawl(CrawlCheckSite);
    CSiteMap* map = CSiteMap::GetCurrentMap();
    ASSERT_NE(map, nullptr);
    const std::string path = m_dir / "site.xml";
    map->SaveXml(path, 0x85000);
    CXmlDoc doc;
    doc.Load(path, XmlSourceKind::Outside);
    std::vector<XmlNode> pages = doc.SelectNodes("//page");
    std::set<std::string> ids;
    for (XmlNode page : pages)
        ids.insert(GetAttr(page, "pageid").value_or(""));
    EXPECT_EQ(pages.size(), TreeLines(Web()).size());
    EXPECT_EQ(ids.size(), pages.size());
    std::vector<XmlNode> picture = doc.SelectNodes("//page[substring(@uri, string-length(@uri) - 12) = '/img/logo.png']");
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_EQ(GetAttr(picture[0], "type"), "img");
    EXPECT_EQ(GetAttr(picture[0], "mime-type"), "image/png");
}

TEST(QcrawlDocumentTest, XmlWritesTheSiteXmlOfTheCrawl)
{
    TempDir dir;
    int status = -1;
    std::string output =
        RunQcrawl(dir.Path().string(), {"--fixture", "--xml", "site.xml", "--xml-flags", "0x85000", "--tree"}, &status);
    ASSERT_EQ(status, 0);
    size_t treeLines = 0;
    for (const std::string& line : PageAndTreeLines(output))
        treeLines += line.starts_with("[tree]") ? 1 : 0;
    CXmlDoc doc;
    doc.Load((dir.Path() / "site.xml").string(), XmlSourceKind::Outside);
    EXPECT_EQ(doc.SelectNodes("//page").size(), treeLines);
    EXPECT_GT(treeLines, 10u);
    EXPECT_EQ(doc.SelectNodes("/sitemap/stats").size(), 1u);
}

// The dashboard of a crawl, saved as the export does: every file printed exists, the pages and
// the report pictures among them, and the summary counts the pages of the tree.
TEST(QcrawlDocumentTest, DashboardWritesTheReportOfTheCrawl)
{
    TempDir dir;
    int status = -1;
    std::string output = RunQcrawl(dir.Path().string(), {"--fixture", "--dashboard", "out/site.htm", "--tree"}, &status);
    ASSERT_EQ(status, 0) << output;
    std::set<std::string> printed;
    size_t treeLines = 0;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[dashboard] "))
            printed.insert(line.substr(12));
        treeLines += line.starts_with("[tree]") ? 1 : 0;
    }
    fs::path out = fs::canonical(dir.Path()) / "out";
    for (std::string name : {"site.htm", "site.ALL.htm", "site.INV.htm", "site.MAP.htm", "site.MAP.png",
                             "site.RULES.htm", "site.TPL", "site.xml", "Report/errIcon1.gif", "Report/report.css",
                             "Report/p1.png"})
        EXPECT_EQ(printed.count((out / name).string()), 1u) << name << "\n" << output;
    for (const std::string& path : printed)
        EXPECT_GT(fs::file_size(path), 0u) << path;
    // The issue map: a page that parses, an area per drawn page, the picture in the fixed colours.
    dashboard_page::HtmlFacts map = dashboard_page::ParseHtml(ReadFileBytes(out / "site.MAP.htm"));
    EXPECT_EQ(map.errors, 0);
    EXPECT_TRUE(map.handlers.empty());
    EXPECT_GT(map.sourceAreas.size(), 5u);
    EXPECT_EQ(map.images, std::vector<std::string>{"site.MAP.png"});
    ExpectFixedColourPng(out / "site.MAP.png");
    CXmlDoc xml;
    xml.Load((out / "site.xml").string(), XmlSourceKind::Own);
    EXPECT_GT(treeLines, 10u);
    std::ifstream summary(out / "site.htm");
    std::string text((std::istreambuf_iterator<char>(summary)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Pages checked: <span class=\"count\">" + std::to_string(treeLines) + "</span>"),
              std::string::npos)
        << text.substr(0, 2000);
}

// An XSL map current when an update starts stays the map kind of the update.
TEST_F(MapCrawlTest, AnUpdateKeepsAnXslMap)
{
    Prefs().mapTemplatesFolder = std::string(QV_BUILD_INSTALL_FOLDER) + "Templates/Maps/";
    Crawl(CrawlCheckSite);
    auto style = std::make_unique<CXmlMapStyle>();
    style->SetTemplate(kXmlMapStyleKindBase, "Outline.htm.xsl");
    std::unique_ptr<CSiteMap> map = CreateSiteMap(std::move(style));
    map->Create();
    CSiteMap::SetCurrentMap(std::move(map));
    Crawl(CrawlUpdate);
    auto* updated = dynamic_cast<CXmlMap*>(CSiteMap::GetCurrentMap());
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->GetXmlStyle()->GetTemplateName(), "Outline.htm.xsl");
    ASSERT_TRUE(fs::is_regular_file(updated->GetPagePath()));
    std::ifstream page(updated->GetPagePath());
    std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("pages not shown."), std::string::npos) << text.substr(0, 500);
}

// A document holding an XSL map: written after --xsl, opened and saved again to the same page.
TEST(QcrawlDocumentTest, XslMapDocumentRoundTrip)
{
    TempDir dir;
    int status = -1;
    std::string output =
        RunQcrawl(dir.Path().string(), {"--fixture", "--xsl", "Outline.htm.xsl", "o.htm", "--save", "a.qchk"}, &status);
    ASSERT_EQ(status, 0) << output;
    output = RunQcrawl(dir.Path().string(), {"--open", "a.qchk", "--save", "b.qchk"}, &status);
    ASSERT_EQ(status, 0) << output;
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::string a = read(dir.Path() / "a" / "map.htm");
    EXPECT_NE(a.find("pages not shown."), std::string::npos) << "the page comes from the outline template";
    EXPECT_EQ(read(dir.Path() / "b" / "map.htm"), a);
}

// The tower map of a crawl: its page, picture and sub-maps are printed and exist, every marker
// of the page names one of them, and the document saved after it holds the tower map, which an
// open draws again into the same picture.
TEST(QcrawlDocumentTest, TowerWritesItsPagesAndAnOpenedTowerMapIsDrawnAgain)
{
    TempDir dir;
    int status = -1;
    std::string output =
        RunQcrawl(dir.Path().string(), {"--fixture", "--tower", "out/t.htm", "--save", "a.qchk"}, &status);
    ASSERT_EQ(status, 0) << output;
    const fs::path out = fs::canonical(dir.Path()) / "out";
    std::set<std::string> printed = PrintedPaths(output, "[tower]");
    ASSERT_EQ(printed.count((out / "t.htm").string()), 1u) << output;
    ASSERT_EQ(printed.count((out / "t.png").string()), 1u) << output;
    for (const std::string& path : printed) {
        EXPECT_GT(fs::file_size(path), 0u) << path;
        if (fs::path(path).extension() == ".png")
            ExpectFixedColourPng(path);
        else
            EXPECT_EQ(dashboard_page::ParseHtml(ReadFileBytes(path)).errors, 0) << path;
    }
    dashboard_page::HtmlFacts page = dashboard_page::ParseHtml(ReadFileBytes(out / "t.htm"));
    EXPECT_TRUE(page.handlers.empty());
    EXPECT_EQ(page.images, std::vector<std::string>{"t.png"});
    size_t pageLinks = 0;
    for (const std::string& href : page.hrefs) {
        if (href.find("://") != std::string::npos) {
            ++pageLinks;
            continue;
        }
        EXPECT_EQ(printed.count((out / dashboard_page::PercentDecoded(href)).string()), 1u) << href;
    }
    EXPECT_GT(pageLinks, 5u);

    output = RunQcrawl(dir.Path().string(), {"--open", "a.qchk", "--tower", "out/t2.htm"}, &status);
    ASSERT_EQ(status, 0) << output;
    printed = PrintedPaths(output, "[tower]");
    EXPECT_EQ(printed.count((out / "t2.htm").string()), 1u) << output;
    EXPECT_EQ(ReadFileBytes(out / "t2.png"), ReadFileBytes(out / "t.png"));
}
