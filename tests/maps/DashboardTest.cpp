// The issue dashboard: the template options, the pages CErrMap::Save writes per report category
// (with test templates that print what they were given), the issue-map page with its picture,
// the report folder, and the shipped template's pages read back with an HTML parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "DashboardPageFacts.h"
#include "support/PictureTestUtil.h"
#include "SiteXmlTestSupport.h"
#include "checking/BenchmarkSet.h"
#include "checking/RuleSet.h"
#include "foundation/Error.h"
#include "foundation/HeadlessPump.h"
#include "foundation/HttpStatusTable.h"
#include "foundation/MessagePumps.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "foundation/TempFiles.h"
#include "foundation/XmlDoc.h"
#include "maps/ErrMap.h"
#include "maps/MapTree.h"
#include "maps/XslTemplateOptions.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/ObjStreamDocs.h"

namespace fs = std::filesystem;
using namespace sitexml_test;
using namespace dashboard_page;
using map_test::Thrown;
using map_test::ThrownBy;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A template that prints its parameters, one per line, and the map marker.
constexpr const char* kParamsTemplate = R"XSL(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:param name="mapActiveCategories" select="''"/>
<xsl:param name="mapCategory" select="''"/>
<xsl:param name="mapName" select="'map'"/>
<xsl:param name="mapExport" select="false()"/>
<xsl:param name="mapExtension" select="'.htm'"/>
<xsl:template match="/">
<p>category=[<xsl:value-of select="$mapCategory"/>]
name=[<xsl:value-of select="$mapName"/>]
active=[<xsl:value-of select="$mapActiveCategories"/>]
export=[<xsl:value-of select="$mapExport"/>]
extension=[<xsl:value-of select="$mapExtension"/>]
</p><MARKER/>
</xsl:template>
</xsl:stylesheet>
)XSL";

std::string ParamsTemplate(bool withMarker, const std::string& stopAt = "")
{
    std::string text = kParamsTemplate;
    std::string marker = withMarker ? "<xsl:comment>WENDLESCOPE MAP</xsl:comment>" : "";
    if (!stopAt.empty())
        marker += "<xsl:if test=\"$mapCategory = '" + stopAt + "'\"><xsl:message terminate=\"yes\">stop</xsl:message></xsl:if>";
    text.replace(text.find("<MARKER/>"), 9, marker);
    return text;
}

constexpr const char* kMapMarker = "<!--WENDLESCOPE MAP-->";

// The ids of the map tree's shown pages, sorted.
std::vector<int64_t> ShownPageIds()
{
    std::vector<int64_t> ids;
    std::vector<CTreePageStruct*> pending;
    if (CTreePageStruct* root = GetRootPageNode(GetWeb()); root != nullptr && CTreePageStruct::IsShown(*root))
        pending.push_back(root);
    while (!pending.empty()) {
        CTreePageStruct* node = pending.back();
        pending.pop_back();
        ids.push_back(node->GetPage()->GetPageId());
        for (CTreePageStruct* child = CTreePageStruct::GetFirstShownChild(*node); child != nullptr;
             child = CTreePageStruct::GetNextShownSibling(*child))
            pending.push_back(child);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The issue-map page mapPage of the template tplPath: the template's header, the image map, the
// picture's tag naming pictureName, the template's footer. The page's facts, with the ids of
// its areas sorted.
HtmlFacts ExpectIssueMapPage(const std::string& tplPath, const std::string& mapPage, const std::string& pictureName)
{
    std::string tpl = ReadText(tplPath);
    std::string page = ReadText(mapPage);
    size_t marker = tpl.find(kMapMarker);
    EXPECT_NE(marker, std::string::npos) << tpl;
    if (marker == std::string::npos)
        return {};
    const std::string header = tpl.substr(0, marker);
    const std::string footer = tpl.substr(marker + std::string(kMapMarker).size());
    EXPECT_TRUE(page.starts_with(header + "<map name='SiteMap' title='Site Map'>\n")) << page;
    EXPECT_TRUE(page.ends_with(footer)) << page;
    if (page.size() >= header.size() + footer.size()) {
        std::string map = page.substr(header.size(), page.size() - header.size() - footer.size());
        EXPECT_NE(map.find("</map>\n<img src='" + pictureName + "' "), std::string::npos) << map;
        EXPECT_TRUE(map.ends_with(" usemap='#SiteMap'>")) << map;
        EXPECT_EQ(map.find(kMapMarker), std::string::npos);
    }
    HtmlFacts facts = ParseHtml(page);
    EXPECT_EQ(facts.errors, 0);
    std::sort(facts.sourceAreas.begin(), facts.sourceAreas.end());
    return facts;
}

// The number after "name='" in the picture's tag of an issue-map page; -1 without one.
int64_t PictureTagNumber(const std::string& page, const std::string& name)
{
    size_t tag = page.find("<img src=");
    size_t at = tag == std::string::npos ? tag : page.find(" " + name + "='", tag);
    return at == std::string::npos ? -1 : std::atoll(page.c_str() + at + name.size() + 3);
}

// The picture of an issue-map page: a PNG with the 217 fixed colours, as large as the page's
// picture tag says.
void ExpectIssueMapPicture(const std::string& path, const std::string& page)
{
    const int64_t width = PictureTagNumber(page, "width");
    const int64_t height = PictureTagNumber(page, "height");
    LibpngImage png = DecodeWithLibpng(AsBytes(ReadFileBytes(path)));
    ASSERT_TRUE(png.ok) << path;
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 217u);
    for (size_t i = 0; i < 216; ++i) {
        const png_color& entry = png.palette[i];
        EXPECT_TRUE(entry.red % 51 == 0 && entry.green % 51 == 0 && entry.blue % 51 == 0) << i;
    }
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, height);
    EXPECT_EQ(png.rows.size(), png.height);
}

} // namespace

// --- ReadXslTemplateOptions

TEST(XslTemplateOptionsTest, InstructionsGiveTheirFlags)
{
    const std::string head = "<?xml version='1.0'?>";
    struct Case {
        std::string text;
        uint32_t flags;
    } cases[] = {
        {head + "<?wsxml-option value='saveXmlLinks'?><x/>", 0x1000},
        {head + "<?wsxml-option value='ExportLinks'?><x/>", 0x1000},
        {head + "<?wsxml-option value='saveXmlMimeType'?><x/>", 0x4000},
        {head + "<?wsxml-option value='saveXmlThumbs'?><x/>", 0x2000},
        {head + "<?wsxml-option value='saveXmlAllPages'?><x/>", 0x8000},
        {head + "<?wsxml-option value='saveXmlMetaData'?><x/>", 0x80000},
        {head + "<?wsxml-option value='SAVEXMLLINKS'?><x/>", 0},
        {head + "<?wsxml-option value='other'?><x/>", 0},
        {head + "<?wsxml-option name='saveXmlLinks'?><x/>", 0},
        {head + "<x><y><?wsxml-option value=\"saveXmlThumbs\"?></y></x>", 0x2000},
        {head + "<x/>", 0},
        {head + "<?wsxml-option value='saveXmlLinks'?><x/><?wsxml-option value='saveXmlMetaData'?>", 0x81000},
        {head + "<?other-option value='saveXmlLinks'?><x/>", 0},
    };
    for (const Case& c : cases) {
        CXmlDoc doc;
        doc.LoadXML(c.text);
        EXPECT_EQ(ReadXslTemplateOptions(doc), c.flags) << c.text;
    }
    CXmlDoc empty;
    EXPECT_EQ(ReadXslTemplateOptions(empty), 0u) << "no document";
}

// --- the pages of a save

class DashboardTest : public SiteXmlTest {
protected:
    void SetUp() override
    {
        SiteXmlTest::SetUp();
        BuildCheck();
        CPrefs& prefs = GetGlobalPrefs();
        m_savedTemplates = prefs.reportTemplatesFolder;
        m_savedGraphics = prefs.graphicsFolder;
        m_savedExtension = prefs.mapExtension.Get();
        m_savedFont = prefs.mapFontName.Get();
        // The issue map's labels, and so its picture's size, depend on the font.
        prefs.mapFontName.Set("DejaVu Sans");
        prefs.reportTemplatesFolder = m_templates.Path().string() + "/";
        prefs.graphicsFolder = m_graphics.Path().string() + "/";
        SetMessageBoxHook([this](const std::string& text, unsigned style) {
            m_reports.push_back(text);
            m_styles.push_back(style);
            return 1;
        });
    }
    void TearDown() override
    {
        CPrefs& prefs = GetGlobalPrefs();
        prefs.reportTemplatesFolder = m_savedTemplates;
        prefs.graphicsFolder = m_savedGraphics;
        prefs.mapExtension.Set(m_savedExtension);
        prefs.mapFontName.Set(m_savedFont);
        SiteXmlTest::TearDown();
    }

    // The check the tests save: the site XML's model unless a fixture builds another.
    virtual void BuildCheck() { BuildModel(); }

    void UseTemplate(const std::string& text) { m_templates.Write("Dashboard.htm.xsl", text); }
    // The shipped template as the build installs it (with the shared files beside it).
    static std::string ShippedTemplates() { return std::string(QV_BUILD_INSTALL_FOLDER) + "Templates/Reports/"; }
    void UseShippedTemplate()
    {
        GetGlobalPrefs().reportTemplatesFolder = ShippedTemplates();
        GetGlobalPrefs().graphicsFolder = std::string(QV_BUILD_INSTALL_FOLDER) + "Graphics/";
    }

    Thrown SaveMap(const std::string& path, uint32_t flags)
    {
        return ThrownBy([&] { m_map->Save(path, flags, 0); });
    }
    std::vector<std::string> Entries() const { return FolderEntries(m_dir.Path()); }

    TempDir m_templates;
    TempDir m_graphics;
    std::string m_savedTemplates;
    std::string m_savedGraphics;
    std::string m_savedExtension;
    std::string m_savedFont;
    std::vector<unsigned> m_styles;
};

// A hostile check of one site: titles, addresses, help texts, details and an issue link that
// would be markup, scripts or script addresses if copied; three classes, one of them off.
class HostileDashboardTest : public DashboardTest {
protected:
    static constexpr const char* kScriptTitle = "</title><script>document.title='x'</script>";
    static constexpr const char* kQuotedTitle = "About \"us\" & <friends>";
    static constexpr const char* kPlainHelp = "<p>Read <a href='https://guide.test/alt?a=1&amp;b=2'>the guide</a>.</p>";
    static constexpr const char* kHostileHelp =
        "<p>Help</p><script>alert('help')</script><a href='javascript:alert(2)'>run</a>";

    void BuildCheck() override
    {
        CRuleSet& rules = GetRuleSet();
        rules.GetRuleClass("ACC").GetCategory("ACC-A");
        rules.GetRuleClass("SEO").GetCategory("SEO-A");
        CRuleClass& standard = rules.GetRuleClass("STD");
        standard.GetCategory("STD-A");
        standard.state = kRuleStateOff;
        CRule& a1 = AddRule("A1", "ACC", {"ACC-A"}, 3);
        a1.help = kPlainHelp;
        a1.categoryRefs.front()->reference = "https://ref.test/acc?x=1&y=<2>";
        AddRule("A2", "ACC", {"ACC-A"}, 0).SetIgnoreState(kRuleIgnoredAlways);
        AddRule("S1", "SEO", {"SEO-A"}, 1).help = kHostileHelp;
        AddRule("T1", "STD", {"STD-A"}, 0);
        rules.BuildClassTemplate();

        CPage* home = m_home = Start("http://www.example.test/", ScopeCheck);
        m_child = Found(home, "about.html", LinkNormal, 3, 5);
        CPage* script = Found(home, "script.html", LinkNormal, 4, 5);
        m_missing = Found(home, "gone.html", LinkNormal, 5, 5);
        m_outside = Found(home, "http://other.test/it's \"q\".html", LinkNormal, 6, 5);
        CPage* seven = Found(home, "seven.html", LinkNormal, 7, 5);
        Found(home, "javascript:alert(1)", LinkNormal, 8, 5);
        home->SetTitle("Home");
        home->SetShortTitle("Home");
        m_child->SetTitle(kQuotedTitle);
        m_child->SetShortTitle(kQuotedTitle);
        script->SetTitle(kScriptTitle);
        script->SetShortTitle(kScriptTitle);
        for (CPage* page : {home, m_child, script, m_outside, seven}) {
            page->SetStatus(HttpOk);
            page->GetHeaders().mimeType = "text/html";
        }
        m_missing->SetStatus(HttpNotFound);
        // The checks of these two found issues.
        script->GetHeaders().status = HttpMarkupErrors;
        seven->GetHeaders().status = HttpMarkupErrors;
        m_script = script;
        m_seven = seven;
        home->GetHeaders().lastModified = model_test::kGoldenModified;
        home->GetMetaMap()[PooledString("description")] = PooledString("<b onclick='x()'>meta</b>");

        CIssue positions;
        positions.rule = rules.FindRule("A1");
        for (int32_t i = 1; i <= 7; ++i)
            positions.positions.push_back({i * 10, i});
        positions.details = {
            "<a href='#' onkeypress='this.click()' onclick='viewSource( 6, 0, 0 )' class='viewsource'>seven.html</a>",
            "<img src=x onerror=alert(1)>"};
        seven->GetIssues().push_back(positions);
        CIssue scriptLink;
        scriptLink.rule = rules.FindRule("S1");
        for (const auto& link : home->GetOutgoingLinks())
            if (link->GetAbsoluteUrl().view().rfind("javascript:", 0) == 0)
                scriptLink.concernedLink = link.get();
        home->GetIssues().push_back(scriptLink);
        CIssue titled;
        titled.rule = rules.FindRule("A1");
        titled.details = {"title <q>quoted</q>"};
        script->GetIssues().push_back(titled);
        CIssue off;
        off.rule = rules.FindRule("T1");
        m_child->GetIssues().push_back(off);

        auto settings = std::make_unique<CPrefs>("http://www.example.test/");
        CBenchmark record;
        record.timestamp = model_test::kGoldenModified;
        record.pages = 6;
        record.fullCheck = true;
        record.priorityPages[2] = 1;
        record.classPages[2]["ACC"] = 1;
        GetBenchmarkSet(*settings)->AddBenchmark(record);
        Web().SetCheckSettings(std::move(settings));
        BuildTree();
    }

    CPage* m_script = nullptr;
    CPage* m_seven = nullptr;
};

TEST_F(DashboardTest, OnePagePerCategoryWithItsParameters)
{
    UseTemplate(ParamsTemplate(true));
    std::string path = PathOf("site.qchk");
    ASSERT_EQ(SaveMap(path, 0x1).code, 0u);

    const std::vector<std::pair<std::string, std::string>> pages = {
        {"", "site.htm"},          {"ACC", "site.ACC.htm"}, {"ALL", "site.ALL.htm"},     {"INV", "site.INV.htm"},
        {"MAP", "site.TPL"},       {"RULES", "site.RULES.htm"}, {"SEO", "site.SEO.htm"},
    };
    for (const auto& [category, file] : pages) {
        std::string text = ReadText(PathOf(file));
        EXPECT_NE(text.find("category=[" + category + "]"), std::string::npos) << file << "\n" << text;
        EXPECT_NE(text.find("name=[site]"), std::string::npos) << file;
        EXPECT_NE(text.find("active=[ACC,ALL,INV,MAP]"), std::string::npos) << file << "\n" << text;
        EXPECT_NE(text.find("export=[false]"), std::string::npos) << file;
        EXPECT_NE(text.find("extension=[.htm]"), std::string::npos) << file;
    }
    // The issue-map page is its template with the issue map in place of the marker: one area
    // per shown page, each showing that page's source, and the picture beside the page.
    std::string map = ReadText(PathOf("site.MAP.htm"));
    EXPECT_NE(map.find("category=[MAP]"), std::string::npos) << map;
    HtmlFacts facts = ExpectIssueMapPage(PathOf("site.TPL"), PathOf("site.MAP.htm"), "site.MAP.png");
    EXPECT_EQ(facts.sourceAreas, ShownPageIds());
    EXPECT_GE(facts.sourceAreas.size(), 4u);
    EXPECT_TRUE(facts.handlers.empty());
    ExpectIssueMapPicture(PathOf("site.MAP.png"), map);
    EXPECT_GT(PictureTagNumber(map, "width"), 64);
    EXPECT_TRUE(fs::exists(PathOf("site.xml")));
    EXPECT_TRUE(m_reports.empty()) << m_reports[0];
}

TEST_F(DashboardTest, FlagsSelectWhatIsWritten)
{
    UseTemplate(ParamsTemplate(true));
    ASSERT_EQ(SaveMap(PathOf("a.qchk"), kSaveDocument).code, 0u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.qchk"})) << "no page without 0x1";

    ASSERT_EQ(SaveMap(PathOf("b.qchk"), 0x401).code, 0u);
    EXPECT_NE(ReadText(PathOf("b.ALL.htm")).find("export=[true]"), std::string::npos);
    EXPECT_NE(ReadText(PathOf("b.htm")).find("export=[true]"), std::string::npos);
}

TEST_F(DashboardTest, NamesAndExtensionAreBoundAsValues)
{
    UseTemplate(ParamsTemplate(true));
    GetGlobalPrefs().mapExtension.Set(".html");
    for (std::string name : {"Bob's site", "a&b \"c\"", "a#b%c"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(SaveMap(PathOf(name + ".qchk"), 0x1).code, 0u);
        for (std::string suffix : {".html", ".ACC.html", ".ALL.html", ".RULES.html", ".SEO.html", ".MAP.html"}) {
            std::string text = ReadText(PathOf(name + suffix));
            EXPECT_NE(text.find("extension=[.html]"), std::string::npos) << suffix;
            // The HTML output escapes "&" in text; the name reaches the template whole.
            std::string shown = name;
            for (size_t at = shown.find('&'); at != std::string::npos; at = shown.find('&', at + 1))
                shown.replace(at, 1, "&amp;");
            EXPECT_NE(text.find("name=[" + shown + "]"), std::string::npos) << suffix << "\n" << text;
        }
    }
}

TEST_F(DashboardTest, MapTemplateWithoutMarkerIsReportedAndTheRestWritten)
{
    UseTemplate(ParamsTemplate(false));
    ASSERT_EQ(SaveMap(PathOf("site.qchk"), 0x1).code, 0u);
    ASSERT_EQ(m_styles.size(), 1u);
    EXPECT_EQ(m_styles[0], 0x30u);
    EXPECT_NE(m_reports[0].find("site.TPL"), std::string::npos) << m_reports[0];
    EXPECT_TRUE(fs::exists(PathOf("site.RULES.htm")));
    EXPECT_TRUE(fs::exists(PathOf("site.SEO.htm")));
    EXPECT_FALSE(fs::exists(PathOf("site.MAP.htm")));
}

// A check without pages: its issue map is an empty image map on a 1 x 1 picture, and nothing
// is reported.
class EmptyDashboardTest : public DashboardTest {
protected:
    void BuildCheck() override {}
};

TEST_F(EmptyDashboardTest, IssueMapOfACheckWithoutPagesIsEmpty)
{
    UseTemplate(ParamsTemplate(true));
    ASSERT_EQ(SaveMap(PathOf("site.qchk"), 0x3).code, 0u);
    EXPECT_TRUE(m_reports.empty()) << m_reports[0];
    HtmlFacts facts = ExpectIssueMapPage(PathOf("site.TPL"), PathOf("site.MAP.htm"), "site.MAP.png");
    EXPECT_TRUE(facts.sourceAreas.empty());
    EXPECT_TRUE(facts.hrefs.empty());
    std::string page = ReadText(PathOf("site.MAP.htm"));
    EXPECT_EQ(PictureTagNumber(page, "width"), 1);
    EXPECT_EQ(PictureTagNumber(page, "height"), 1);
    ExpectIssueMapPicture(PathOf("site.MAP.png"), page);
}

// The report is written beside its place and moved there whole: a transform that fails, or a
// folder in the way of one of its files, leaves the previous report as it was and nothing else.
TEST_F(DashboardTest, AFailedReportLeavesThePreviousOneWhole)
{
    struct Case {
        const char* name;
        const char* inTheWay; // a folder where the report puts a file
        const char* stopAt;   // the category whose transform fails
    } cases[] = {
        {"failed transform", nullptr, "ALL"},
        {"folder in the way of the picture", "site.MAP.png", nullptr},
        {"folder in the way of the map template", "site.TPL", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        UseTemplate(ParamsTemplate(true, c.stopAt != nullptr ? c.stopAt : ""));
        out.Write("site.htm", "old summary");
        out.Write("site.ALL.htm", "old page");
        out.Write("Report/report.css", "old style");
        if (c.inTheWay != nullptr)
            out.Write(std::string(c.inTheWay) + "/keep", "x");
        const std::vector<std::string> before = FolderEntries(out.Path());
        Thrown thrown = ThrownBy([&] { m_map->Save(out / "site.qchk", 0x3, 0); });
        EXPECT_NE(thrown.code, 0u);
        if (c.inTheWay != nullptr) {
            EXPECT_EQ(thrown.fileName, out / c.inTheWay);
            EXPECT_TRUE(fs::exists(out.Path() / c.inTheWay / "keep"));
        }
        EXPECT_EQ(FolderEntries(out.Path()), before) << "nothing added, nothing left behind";
        EXPECT_EQ(ReadText(out / "site.htm"), "old summary");
        EXPECT_EQ(ReadText(out / "site.ALL.htm"), "old page");
        EXPECT_EQ(ReadText(out / "Report/report.css"), "old style");
        EXPECT_EQ(FolderEntries(out.Path() / "Report"), std::vector<std::string>{"report.css"});
    }
}

TEST_F(DashboardTest, MissingTemplateIsAnError)
{
    Thrown thrown = SaveMap(PathOf("site.qchk"), 0x1);
    EXPECT_NE(thrown.code, 0u);
    EXPECT_FALSE(fs::exists(PathOf("site.htm")));
}

TEST_F(DashboardTest, CompanionsHoldTheReportFilesAndPictures)
{
    UseTemplate(ParamsTemplate(true));
    for (bool withSource : {true, false}) {
        SCOPED_TRACE(withSource);
        TempDir out;
        if (withSource)
            m_graphics.Write("Report/report.css", "body {}");
        else
            fs::remove_all(m_graphics.Path() / "Report");
        std::string path = out / "site.qchk";
        ASSERT_EQ(ThrownBy([&] { m_map->Save(path, 0x3, 0); }).code, 0u);
        std::vector<std::string> files = FolderEntries(out.Path() / "Report");
        auto has = [&](const std::string& name) { return std::find(files.begin(), files.end(), name) != files.end(); };
        EXPECT_EQ(has("report.css"), withSource);
        for (int icon = 0; icon <= 9; ++icon)
            EXPECT_TRUE(has("errIcon" + std::to_string(icon) + ".gif")) << icon;
        EXPECT_TRUE(has("show.gif"));
        EXPECT_TRUE(has("hide.gif"));
    }
}

// A class name that is no plain file name gets no page.
TEST(DashboardNamesTest, CategoryFileNames)
{
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"ACC", true},   {"A B", true},    {"a#b", true},   {"", false},      {".", false},
        {"..", false},   {"a/b", false},   {"a\\b", false}, {"../x", false}, {std::string("a\nb"), false},
        {std::string("a\x7f"), false},   {"...", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCategoryFileName(c.name), c.ok) << c.name;
}

// The page reader lets through the issue map's handlers only when their one variable is a page id.
TEST(DashboardNamesTest, IssueMapHandlers)
{
    struct Case {
        std::string element;
        std::string attribute;
        std::string value;
        bool allowed;
    } cases[] = {
        {"area", "onclick", "viewSource( 7, 0, 0 ); return false;", true},
        {"area", "onclick", "viewSource( 4294967296, 0, 0 ); return false;", true},
        {"area", "onkeypress", "this.click()", true},
        {"a", "onclick", "viewSource( 7, 0, 0 ); return false;", false},
        {"area", "onmouseover", "viewSource( 7, 0, 0 ); return false;", false},
        {"area", "onclick", "viewSource( 7, 0, 0 ); alert(1); return false;", false},
        {"area", "onclick", "viewSource( x, 0, 0 ); return false;", false},
        {"area", "onclick", "viewSource( -1, 0, 0 ); return false;", false},
        {"area", "onclick", "viewSource( , 0, 0 ); return false;", false},
        {"area", "onclick", "viewSource( 12345678901, 0, 0 ); return false;", false},
        {"area", "onkeypress", "this.click(); alert(1)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIssueMapHandler(c.element, c.attribute, c.value), c.allowed) << c.element << " " << c.value;
    EXPECT_EQ(ViewSourcePageId("viewSource( 42, 0, 0 ); return false;"), 42);
}

TEST_F(DashboardTest, ClassWithAPathForANameGetsNoPage)
{
    UseTemplate(ParamsTemplate(true));
    GetRuleSet().GetRuleClass("../X");
    GetRuleSet().BuildClassTemplate();
    TempDir out;
    fs::create_directories(out.Path() / "in");
    std::string path = out / "in/site.qchk";
    ASSERT_EQ(ThrownBy([&] { m_map->Save(path, 0x1, 0); }).code, 0u);
    EXPECT_EQ(FolderEntries(out.Path()), std::vector<std::string>{"in"});
    EXPECT_TRUE(fs::exists(out / "in/site.SEO.htm"));
}

// --- the shipped template

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Checks every page of a save in folder out whose page files are name + ... + extension: it
// parses without error, its only script is ours, no attribute is an event handler but the issue
// map's (whose one variable is a page id), every link is "#", an outside address, an existing
// report file, an existing page of this save (at a page's issues, "#page-N") or an existing
// source view of it (at a marker, "#err-l<line>c<column>"), and every picture an existing file.
// The facts of each page, by file name.
std::map<std::string, HtmlFacts> ExpectSafePages(const fs::path& out, const std::string& name,
                                                 const std::string& extension)
{
    std::map<std::string, HtmlFacts> pages;
    for (const std::string& file : FolderEntries(out)) {
        if (!EndsWith(file, extension))
            continue;
        SCOPED_TRACE(file);
        HtmlFacts facts = ParseHtml(ReadText(out / file));
        EXPECT_EQ(facts.errors, 0);
        EXPECT_EQ(facts.scripts, (std::vector<std::string>{"Report/report.js"}));
        EXPECT_TRUE(facts.handlers.empty()) << facts.handlers[0];
        for (const std::string& href : facts.hrefs) {
            if (IsOutsideHref(href))
                continue;
            if (href.rfind("Report/", 0) == 0) {
                EXPECT_TRUE(fs::is_regular_file(out / href)) << href;
                continue;
            }
            // A page of this save, or a view beside it, by its URL-decoded name.
            const size_t hash = href.find('#');
            const std::string fragment = hash == std::string::npos ? std::string() : href.substr(hash);
            std::string decoded = PercentDecoded(href.substr(0, hash));
            EXPECT_EQ(decoded.rfind(name + ".", 0), 0u) << href;
            EXPECT_TRUE(fs::is_regular_file(out / decoded)) << href;
            if (decoded.rfind(name + ".views/", 0) == 0) {
                EXPECT_EQ(std::count(decoded.begin(), decoded.end(), '/'), 1) << href;
                EXPECT_TRUE(EndsWith(decoded, ".view.htm")) << href;
                EXPECT_TRUE(fragment.empty() || fragment.rfind("#err-l", 0) == 0) << href;
            } else {
                EXPECT_EQ(decoded.find('/'), std::string::npos) << href;
                EXPECT_TRUE(EndsWith(decoded, extension)) << href;
                EXPECT_TRUE(fragment.empty() || fragment.rfind("#page-", 0) == 0) << href;
            }
        }
        for (const std::string& source : facts.images) {
            std::string decoded = PercentDecoded(source);
            EXPECT_EQ(decoded.find(':'), std::string::npos) << source;
            EXPECT_TRUE(fs::is_regular_file(out / decoded)) << source;
        }
        pages[file] = facts;
    }
    return pages;
}

} // namespace

TEST_F(DashboardTest, ShippedTemplatePagesAreSafeAndLinked)
{
    UseShippedTemplate();
    const std::string hostile = "</title><script>document.title='x'</script>";
    m_child->SetTitle(hostile);
    m_child->SetShortTitle(hostile);
    // Help and detail texts with scripts, handlers and script addresses.
    CRule* r1 = GetRuleSet().FindRule("R1");
    ASSERT_NE(r1, nullptr);
    r1->help = "<p>Help</p><script>alert(1)</script><a href='javascript:alert(2)'>j</a><p onclick='x()'>p</p>";
    CIssue hostileIssue;
    hostileIssue.rule = r1;
    hostileIssue.details = {"<img src=x onerror=alert(1)>", "<a href='#' onclick='alert(1)' class='viewsource'>v</a>",
                            "<b onmouseover='x()'>bold</b>"};
    m_home->GetIssues().push_back(hostileIssue);
    for (uint32_t flags : {0x3u, 0x8403u}) {
        SCOPED_TRACE(flags);
        TempDir out;
        std::string path = out / "Bob's #1%.qchk";
        ASSERT_EQ(ThrownBy([&] { m_map->Save(path, flags, 0); }).code, 0u) << (m_reports.empty() ? "" : m_reports[0]);
        std::map<std::string, HtmlFacts> pages = ExpectSafePages(out.Path(), "Bob's #1%", ".htm");
        EXPECT_EQ(pages.size(), 7u);
        EXPECT_NE(pages["Bob's #1%.ALL.htm"].text.find(hostile), std::string::npos);
        EXPECT_NE(pages["Bob's #1%.INV.htm"].text.find(hostile), std::string::npos);
        EXPECT_NE(pages["Bob's #1%.RULES.htm"].text.find("<script>alert(1)</script>"), std::string::npos)
            << "help shown as text";
        std::vector<int64_t> areas = pages["Bob's #1%.MAP.htm"].sourceAreas;
        std::sort(areas.begin(), areas.end());
        EXPECT_EQ(areas, ShownPageIds());
        ASSERT_EQ(pages["Bob's #1%.MAP.htm"].images.size(), 1u);
        EXPECT_EQ(PercentDecoded(pages["Bob's #1%.MAP.htm"].images[0]), "Bob's #1%.MAP.png");
    }
}

// Under a rule "pages" counts the pages with its issues, not the issues; the statistics records,
// whose totals nothing adds to, are not shown.
TEST_F(DashboardTest, CountsArePagesOnly)
{
    UseShippedTemplate();
    CIssue again;
    again.rule = GetRuleSet().FindRule("R1");
    m_child->GetIssues().push_back(again);
    TempDir out;
    ASSERT_EQ(ThrownBy([&] { m_map->Save(out / "site.qchk", 0x1, 0); }).code, 0u);
    for (const char* page : {"site.ACC.htm", "site.ALL.htm"}) {
        const std::string text = ReadText(out / page);
        EXPECT_NE(text.find("<span class=\"ruleid\">R1</span> certainty 80%, pages: 2"), std::string::npos) << text;
    }
    const std::string summary = ReadText(out / "site.htm");
    EXPECT_NE(ReadText(out / "site.xml").find("<stat name='S1'"), std::string::npos);
    EXPECT_EQ(summary.find("S1"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("Totals"), std::string::npos) << summary;
}

// The shipped templates' status pictures and texts (the include beside them): the icon of the
// status table, the program's own codes by their own texts, HTTP statuses by number and reason,
// 1002 as the answer it was.
TEST_F(DashboardTest, StatusIconsAndTextsFollowTheStatusTables)
{
    auto run = [this](const std::string& templateName, const std::vector<int32_t>& statuses) {
        std::string probe = "<?xml version='1.0'?>"
                            "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                            "<xsl:import href='file://" + ShippedTemplates() + kDashboardTemplateName + "'/>"
                            "<xsl:output method='text'/>"
                            "<xsl:template match='/'><xsl:for-each select='//s'>"
                            "<xsl:call-template name='" + templateName + "'><xsl:with-param name='status' select='@v'/>"
                            "</xsl:call-template><xsl:text>|</xsl:text></xsl:for-each></xsl:template>"
                            "</xsl:stylesheet>";
        std::string input = "<x>";
        for (int32_t status : statuses)
            input += "<s v='" + std::to_string(status) + "'/>";
        input += "</x>";
        m_templates.Write("probe.xsl", probe);
        CXmlDoc stylesheet;
        stylesheet.Load(m_templates / "probe.xsl", XmlSourceKind::Own);
        CXmlDoc doc;
        doc.LoadXML(input);
        return doc.TransformToString(stylesheet);
    };

    std::vector<int32_t> statuses = {200, 302, 999, 0};
#define STATUS_OWN(status, summary, icon, label)
#define STATUS_DEFAULT(status, summary, icon, label)
#define STATUS(status, summary, icon, label) statuses.push_back(status);
#include "../../resources/HttpStatusTable.def"
#undef STATUS
#undef STATUS_DEFAULT
#undef STATUS_OWN
    std::string icons;
    for (int32_t status : statuses)
        icons += std::to_string(HttpStatusInfo(status).icon) + "|";
    EXPECT_EQ(run("status-icon", statuses), icons);

    std::vector<int32_t> own = {900, 901, 902, 903, 904, 1000};
    std::string texts;
    for (int32_t status : own)
        texts += std::string(LoadStringTableText(HttpStatusInfo(status).labelTextId)) + "|";
    texts += std::string(LoadStringTableText(50035)) + "|";
    own.push_back(1003);
    EXPECT_EQ(run("status-text", own), texts);
    EXPECT_EQ(run("status-text", {1002, 200, 301, 404, 410, 503, 299, 418, 599, 0, -1, 600, 1001}),
              "200 OK|200 OK|301 Moved Permanently|404 Not Found|410 Gone|503 Service Unavailable|299 Success|"
              "418 Client Error|599 Server Error|Unknown status (0)|Unknown status (-1)|Unknown status (600)|"
              "Unknown status (1001)|");
}

// --- the hostile check

TEST_F(HostileDashboardTest, OnePagePerClassOnOrOff)
{
    UseTemplate(ParamsTemplate(true));
    ASSERT_EQ(SaveMap(PathOf("site.qchk"), 0x1).code, 0u);
    for (std::string category : {"", "ACC", "ALL", "INV", "MAP", "RULES", "SEO", "STD"}) {
        std::string file = category.empty() ? "site.htm" : category == "MAP" ? "site.TPL" : "site." + category + ".htm";
        std::string text = ReadText(PathOf(file));
        EXPECT_NE(text.find("category=[" + category + "]"), std::string::npos) << file << "\n" << text;
        EXPECT_NE(text.find("active=[ACC,ALL,INV,MAP,SEO]"), std::string::npos) << file << "\n" << text;
    }
}

// With eight categories each page moves the bar by 5 of the save's second half (after the site
// XML at 20, and its load or the pass over it up to 60), the issue map's own progress stays
// within its page's share, and the bar rises to 100 without moving back. The shipped template
// (one pass over the site XML, which reports its pages) and a template given the whole site XML
// for each page.
TEST_F(HostileDashboardTest, ProgressRisesByCategory)
{
    for (bool shipped : {false, true}) {
        SCOPED_TRACE(shipped ? "shipped template" : "whole site XML");
        if (shipped)
            UseShippedTemplate();
        else
            UseTemplate(ParamsTemplate(true));
        auto pump = std::make_shared<CHeadlessPump>();
        CScopedMessagePump installed(pump);
        CRecordingStatusSink sink;
        CScopedStatusSink scoped(&sink);
        ResetProgressRange();
        std::vector<int> inSecondHalf;
        sink.onEntry = [&](const CRecordingStatusSink::Entry& entry) {
            ProgressRange range = GetProgressRange();
            if (entry.isProgress && range.low == 50 && range.high == 100)
                inSecondHalf.push_back(entry.percent);
        };
        TempDir out;
        ASSERT_EQ(ThrownBy([&] { m_map->Save(out / "site.qchk", 0x1, 0); }).code, 0u);
        std::vector<int> percents = sink.Percents();
        ResetProgressRange();
        std::vector<int> expected;
        for (int position : {20, 60, 65, 70, 75, 80, 85, 90, 95, 100})
            expected.push_back(50 + 50 * position / 100);
        // The pass's own reports between 20 and 60, and repeats.
        std::erase_if(inSecondHalf, [](int percent) { return percent > 60 && percent < 80; });
        inSecondHalf.erase(std::unique(inSecondHalf.begin(), inSecondHalf.end()), inSecondHalf.end());
        EXPECT_EQ(inSecondHalf, expected);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << ::testing::PrintToString(percents);
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), 100);
    }
}

TEST_F(DashboardTest, TemporarySavesRegisterTheirPages)
{
    UseTemplate(ParamsTemplate(true));
    // A page outside the temporary folder is registered with its site XML and goes at the end.
    ASSERT_EQ(SaveMap(PathOf("site.qchk"), 0x101).code, 0u);
    ASSERT_TRUE(fs::exists(PathOf("site.htm")));
    ASSERT_TRUE(fs::exists(PathOf("site.xml")));
    ShutdownCleanup(".htm");
    EXPECT_FALSE(fs::exists(PathOf("site.htm")));
    EXPECT_FALSE(fs::exists(PathOf("site.xml")));

    // One inside it goes with the folder: nothing is registered.
    fs::path inside = fs::path(GetProcessTempFolder()) / "dashboard-inside";
    fs::create_directories(inside);
    m_map = &MakeCurrentMap();
    ASSERT_EQ(SaveMap((inside / "site.qchk").string(), 0x101).code, 0u);
    ShutdownCleanup(".htm");
    EXPECT_TRUE(fs::exists(inside / "site.htm"));
    EXPECT_TRUE(fs::exists(inside / "site.xml"));
    fs::remove_all(inside);
}

TEST_F(DashboardTest, OnlyTheDashboardAnswersTheFirstReservedFlag)
{
    class PlainMap : public CSiteMap {
    public:
        PlainMap() : CSiteMap(NewErrMapStyle()) {}
        void Create() override {}
    };
    EXPECT_FALSE(PlainMap().FirstReservedFlag());
    EXPECT_TRUE(CErrMap(NewErrMapStyle()).FirstReservedFlag());
}

TEST_F(HostileDashboardTest, ShippedTemplateShowsHostileTextsAsText)
{
    UseShippedTemplate();
    for (uint32_t flags : {0x3u, 0x8403u}) {
        for (std::string extension : {".htm", ".html"}) {
            SCOPED_TRACE(std::to_string(flags) + extension);
            GetGlobalPrefs().mapExtension.Set(extension);
            TempDir out;
            ASSERT_EQ(ThrownBy([&] { m_map->Save(out / "a#b%c.qchk", flags, 0); }).code, 0u);
            std::map<std::string, HtmlFacts> pages = ExpectSafePages(out.Path(), "a#b%c", extension);
            EXPECT_EQ(pages.size(), 8u);
            const std::string& all = pages["a#b%c.ALL" + extension].text;
            const std::string& inventory = pages["a#b%c.INV" + extension].text;
            for (const std::string& text : {all, inventory})
                EXPECT_NE(text.find(kScriptTitle), std::string::npos);
            EXPECT_NE(inventory.find(kQuotedTitle), std::string::npos);
            EXPECT_NE(inventory.find("http://other.test/it's"), std::string::npos) << inventory;
            EXPECT_NE(all.find("javascript:alert(1)"), std::string::npos) << "the issue link as text";
            EXPECT_NE(all.find("<img src=x onerror=alert(1)>"), std::string::npos) << "a raw detail as text";
            EXPECT_EQ(all.find("viewSource"), std::string::npos) << "the source link made a plain link";
            EXPECT_NE(pages["a#b%c.RULES" + extension].text.find("<script>alert('help')</script>"), std::string::npos);
            // The issue map: one area per shown page, none of them linked to a script (above).
            std::vector<int64_t> areas = pages["a#b%c.MAP" + extension].sourceAreas;
            std::sort(areas.begin(), areas.end());
            EXPECT_EQ(areas, ShownPageIds());
            EXPECT_EQ(pages["a#b%c.MAP" + extension].images.size(), 1u);
        }
    }
}

// A save of the document writes the source view of every page with issues beside the report,
// and the report's line and column links open them. The source is the page's download, else the
// page fetched again (a page of the site that was fetched).
TEST_F(HostileDashboardTest, SourceViewsBesideTheSavedReport)
{
    UseShippedTemplate();
    const std::string source = "<html>\n<body onload='x()'>\n<p>Seven &amp; more</p>\n</body>\n</html>\n";
    const std::string file = GetBrowser()->GetPageFileName(*m_seven);
    std::ofstream(file, std::ios::binary) << source;
    TempDir out;
    ASSERT_EQ(ThrownBy([&] { m_map->Save(out / "site.qchk", 0xB, 0); }).code, 0u);
    std::map<std::string, HtmlFacts> pages = ExpectSafePages(out.Path(), "site", ".htm");
    EXPECT_EQ(FolderEntries(out.Path() / "site.views"),
              (std::vector<std::string>{"1.view.htm", "2.view.htm", "3.view.htm", "6.view.htm"}));
    const std::string view = ReadText(out / "site.views/6.view.htm");
    EXPECT_NE(view.find("Seven &amp;amp; more"), std::string::npos) << view;
    EXPECT_NE(view.find("&lt;body onload='x()'"), std::string::npos) << "the source is text";
    EXPECT_EQ(view.find("<body onload='x()'"), std::string::npos);
    EXPECT_NE(view.find("<div id='err-l10c1' class='err' >"), std::string::npos) << view;
    EXPECT_NE(view.find("<img src='../Report/p2.png'"), std::string::npos);
    EXPECT_NE(view.find("function selectLine() {}"), std::string::npos) << "the address chooses the marker";
    const HtmlFacts& acc = pages["site.ACC.htm"];
    EXPECT_NE(std::find(acc.hrefs.begin(), acc.hrefs.end(), "site.views/6.view.htm#err-l20c2"), acc.hrefs.end());
    EXPECT_NE(std::find(acc.hrefs.begin(), acc.hrefs.end(), "site.views/6.view.htm"), acc.hrefs.end())
        << "the detail's link to the page's source";
    // The pages of the site without a download were fetched again (none answers here).
    std::vector<std::string> fetched;
    for (const auto& [address, bits] : m_browser.downloads)
        fetched.push_back(address);
    EXPECT_EQ(fetched, (std::vector<std::string>{"http://www.example.test/", "http://www.example.test/about.html",
                                                 "http://www.example.test/script.html"}));

    // Without the download the next save fetches the page for its view.
    fs::remove(file);
    model_test::FakeAnswer answer;
    answer.body = source;
    m_browser.answers["http://www.example.test/seven.html"] = answer;
    ASSERT_EQ(ThrownBy([&] { m_map->Save(out / "site.qchk", 0xB, 0); }).code, 0u);
    EXPECT_EQ(ReadText(out / "site.views/6.view.htm"), view);

    // Temporary saves and exports have no views: their links stay with the program.
    for (uint32_t flags : {0x10Bu, 0x840Bu}) {
        SCOPED_TRACE(flags);
        TempDir other;
        ASSERT_EQ(ThrownBy([&] { m_map->Save(other / "site.qchk", flags, 0); }).code, 0u);
        EXPECT_FALSE(fs::exists(other / "site.views"));
        EXPECT_EQ(ReadText(other / "site.ALL.htm").find(".views/"), std::string::npos);
    }
}

// The pages of the hostile check against tests/data/maps/dashboard/<flags>/. Read a difference
// in a browser before accepting it; QV_UPDATE_GOLDEN=1 rewrites the files from this run.
TEST_F(HostileDashboardTest, GoldenPages)
{
    UseShippedTemplate();
    for (const char* set : {"0x3", "0x8403"}) {
        SCOPED_TRACE(set);
        TempDir out;
        ASSERT_EQ(ThrownBy([&] { m_map->Save(out / "site.qchk", std::stoul(set, nullptr, 16), 0); }).code, 0u);
        std::string golden = std::string(QV_TEST_DATA_DIR) + "/maps/dashboard/" + set + "/";
        if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
            fs::create_directories(golden);
        size_t pages = 0;
        for (const std::string& file : FolderEntries(out.Path())) {
            if (!EndsWith(file, ".htm") && !EndsWith(file, ".TPL"))
                continue;
            ++pages;
            objstream_test::ExpectCheckedInFile(golden + file, ReadFileBytes(out / file));
        }
        EXPECT_EQ(pages, FolderEntries(golden).size());
        // The issue map's picture, the same in both saves: its index rows (where a difference
        // shows), then its bytes.
        const std::string picture = std::string(QV_TEST_DATA_DIR) + "/maps/tower/dashboard.MAP.png";
        const std::string bytes = ReadFileBytes(out / "site.MAP.png");
        if (std::getenv("QV_UPDATE_GOLDEN") == nullptr) {
            LibpngImage expected = DecodeWithLibpng(AsBytes(ReadFileBytes(picture)));
            LibpngImage made = DecodeWithLibpng(AsBytes(bytes));
            ASSERT_TRUE(expected.ok && made.ok);
            EXPECT_EQ(made.palette.size(), 217u);
            EXPECT_EQ(made.width, expected.width);
            ASSERT_EQ(made.rows.size(), expected.rows.size());
            for (size_t row = 0; row < made.rows.size(); ++row)
                ASSERT_EQ(made.rows[row], expected.rows[row]) << "row " << row;
        }
        objstream_test::ExpectCheckedInFile(picture, bytes);
    }
}

// The issue-map page is its template without the marker, whatever the site is called: texts of
// the check reach the template escaped, so none of them can end its header early.
TEST_F(DashboardTest, SiteNamesNeverActAsTheMapMarker)
{
    UseShippedTemplate();
    for (std::string name : {"WENDLESCOPE", "WENDLESCOPE MAP", "<!--WENDLESCOPE MAP-->", "x --><!-- wendlescope -->"}) {
        SCOPED_TRACE(name);
        m_home->SetShortTitle(name);
        TempDir out;
        ASSERT_EQ(ThrownBy([&] { m_map->Save(out / "site.qchk", 0x1, 0); }).code, 0u);
        HtmlFacts facts = ExpectIssueMapPage(out / "site.TPL", out / "site.MAP.htm", "site.MAP.png");
        EXPECT_NE(facts.text.find(name), std::string::npos);
        EXPECT_EQ(facts.sourceAreas, ShownPageIds());
        EXPECT_TRUE(m_reports.empty());
    }
}

// --- a large check

// 20,000 pages under the home page, 30 links a page, each with an issue of one or two
// positions and every third with a second issue of another class.
class LargeDashboardTest : public DashboardTest {
protected:
    static constexpr int kPages = 20000;

    void BuildCheck() override
    {
        CRuleSet& rules = GetRuleSet();
        rules.GetRuleClass("ACC").GetCategory("ACC-A");
        rules.GetRuleClass("SEO").GetCategory("SEO-A");
        AddRule("A1", "ACC", {"ACC-A"}, 2);
        AddRule("S1", "SEO", {"SEO-A"}, 1);
        rules.BuildClassTemplate();

        // Past the default page limit.
        m_savedPageLimit = Prefs().maxPageCount;
        Prefs().maxPageCount = 2 * kPages;
        std::vector<CPage*> pages{Start("http://www.example.test/", ScopeCheck)};
        pages.reserve(kPages);
        for (int i = 1; i < kPages; ++i)
            pages.push_back(Found(pages[(i - 1) / 30], "p" + std::to_string(i) + ".html", LinkNormal, i % 90 + 1, 5));
        for (size_t i = 0; i < pages.size(); ++i) {
            CPage* page = pages[i];
            page->SetStatus(HttpOk);
            page->GetHeaders().mimeType = "text/html";
            page->SetTitle("Page " + std::to_string(i));
            page->SetShortTitle("Page " + std::to_string(i));
            CIssue issue;
            issue.rule = rules.FindRule("A1");
            issue.positions.push_back({static_cast<int32_t>(i % 50 + 1), 3});
            if (i % 2 == 0)
                issue.positions.push_back({static_cast<int32_t>(i % 50 + 2), 7});
            issue.details = {"detail of page " + std::to_string(i)};
            page->GetIssues().push_back(issue);
            if (i % 3 == 0) {
                CIssue other;
                other.rule = rules.FindRule("S1");
                page->GetIssues().push_back(other);
            }
        }
        BuildTree();
    }
    void TearDown() override
    {
        Prefs().maxPageCount = m_savedPageLimit;
        DashboardTest::TearDown();
    }

    int32_t m_savedPageLimit = 0;
};

// The whole dashboard of 20,000 pages (its issue map included) raises the peak resident size by
// less than 100 MB; every page has its row in the page list.
TEST_F(LargeDashboardTest, WritesItsDashboardInBoundedMemory)
{
    UseShippedTemplate();
    TempDir out;
    const int result = RunWithMemoryGrowthLimit(100 * 1024, [&] {
        return static_cast<int>(ThrownBy([&] { m_map->Save(out / "site.qchk", 0x1, 0); }).code != 0);
    });
    ASSERT_EQ(result, 0) << (result == kMemoryLimitExceeded ? "memory grew past the limit" : "the save failed");
    const std::string inventory = ReadText(out / "site.INV.htm");
    size_t rows = 0;
    for (size_t at = inventory.find("<tr"); at != std::string::npos; at = inventory.find("<tr", at + 1))
        ++rows;
    EXPECT_GE(rows, static_cast<size_t>(kPages));
    EXPECT_NE(ReadText(out / "site.ALL.htm").find("detail of page 19999"), std::string::npos);
}
