// The issue dashboard: the template options, the pages CErrMap::Save writes per report category
// (with test templates that print what they were given), the issue-map page, the report folder,
// and the shipped template's pages read back with an HTML parser.
#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SiteXmlTestSupport.h"
#include "checking/RuleSet.h"
#include "foundation/Error.h"
#include "foundation/HttpStatusTable.h"
#include "foundation/Prefs.h"
#include "foundation/XmlDoc.h"
#include "maps/ErrMap.h"
#include "maps/XslTemplateOptions.h"

namespace fs = std::filesystem;
using namespace sitexml_test;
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
        BuildModel();
        CPrefs& prefs = GetGlobalPrefs();
        m_savedTemplates = prefs.reportTemplatesFolder;
        m_savedGraphics = prefs.graphicsFolder;
        m_savedExtension = prefs.mapExtension.Get();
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
        SiteXmlTest::TearDown();
    }

    void UseTemplate(const std::string& text) { m_templates.Write("Dashboard.htm.xsl", text); }
    // The template of the source tree (the tests' install folder has none).
    static std::string ShippedTemplates() { return std::string(QV_TEST_DATA_DIR) + "/../../data/Templates/Reports/"; }
    void UseShippedTemplate()
    {
        GetGlobalPrefs().reportTemplatesFolder = ShippedTemplates();
        GetGlobalPrefs().graphicsFolder = std::string(QV_TEST_DATA_DIR) + "/../../data/Graphics/";
    }

    Thrown SaveMap(const std::string& path, uint32_t flags)
    {
        return ThrownBy([&] { m_map->Save(path, flags, 0); });
    }
    std::vector<std::string> Entries() const { return map_test::FolderEntries(m_dir.Path()); }

    TempDir m_templates;
    TempDir m_graphics;
    std::string m_savedTemplates;
    std::string m_savedGraphics;
    std::string m_savedExtension;
    std::vector<unsigned> m_styles;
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
    // The issue-map page is its template's header and footer.
    std::string tpl = ReadText(PathOf("site.TPL"));
    std::string map = ReadText(PathOf("site.MAP.htm"));
    EXPECT_NE(tpl.find("<!--WENDLESCOPE MAP-->"), std::string::npos) << tpl;
    EXPECT_NE(map.find("category=[MAP]"), std::string::npos) << map;
    EXPECT_EQ(map.find("WENDLESCOPE"), std::string::npos) << map;
    EXPECT_TRUE(fs::exists(PathOf("site.xml")));
    EXPECT_TRUE(m_reports.empty());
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

TEST_F(DashboardTest, FailedRenameOfTheMapTemplateEndsTheSave)
{
    UseTemplate(ParamsTemplate(true));
    m_dir.Write("site.TPL/keep", "x");
    CError* error = nullptr;
    try {
        m_map->Save(PathOf("site.qchk"), 0x1, 0);
    } catch (CError* e) {
        error = e;
    }
    ASSERT_NE(error, nullptr);
    CErrorHolder held(error);
    auto* writeError = dynamic_cast<CWriteError*>(error);
    ASSERT_NE(writeError, nullptr);
    EXPECT_EQ(writeError->GetFileName(), PathOf("site.MAP.htm"));
    EXPECT_STREQ(writeError->GetSourceFile(), "ErrMap");
    EXPECT_EQ(writeError->GetLine(), 283);
    EXPECT_TRUE(fs::exists(PathOf("site.INV.htm")));
    EXPECT_FALSE(fs::exists(PathOf("site.RULES.htm")));
    EXPECT_FALSE(fs::exists(PathOf("site.SEO.htm")));
}

TEST_F(DashboardTest, FailedTransformLeavesTheOldPage)
{
    UseTemplate(ParamsTemplate(true, "ALL"));
    m_dir.Write("site.ALL.htm", "old page");
    Thrown thrown = SaveMap(PathOf("site.qchk"), 0x1);
    EXPECT_NE(thrown.code, 0u);
    EXPECT_EQ(ReadText(PathOf("site.ALL.htm")), "old page");
    EXPECT_NE(ReadText(PathOf("site.ACC.htm")).find("category=[ACC]"), std::string::npos);
    EXPECT_FALSE(fs::exists(PathOf("site.INV.htm")));
    for (const std::string& entry : Entries())
        EXPECT_TRUE(entry.rfind("site", 0) == 0) << "left behind: " << entry;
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
        std::vector<std::string> files = map_test::FolderEntries(out.Path() / "Report");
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

TEST_F(DashboardTest, ClassWithAPathForANameGetsNoPage)
{
    UseTemplate(ParamsTemplate(true));
    GetRuleSet().GetRuleClass("../X");
    GetRuleSet().BuildClassTemplate();
    TempDir out;
    fs::create_directories(out.Path() / "in");
    std::string path = out / "in/site.qchk";
    ASSERT_EQ(ThrownBy([&] { m_map->Save(path, 0x1, 0); }).code, 0u);
    EXPECT_EQ(map_test::FolderEntries(out.Path()), std::vector<std::string>{"in"});
    EXPECT_TRUE(fs::exists(out / "in/site.SEO.htm"));
}

// --- the shipped template

namespace {

struct HtmlFacts {
    int errors = 0;
    std::vector<std::string> scripts;
    std::vector<std::string> handlers;
    std::vector<std::string> hrefs;
    std::string text;
};

void Walk(xmlNode* node, HtmlFacts& facts)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            std::string name = reinterpret_cast<const char*>(node->name);
            for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
                std::string attrName = reinterpret_cast<const char*>(attr->name);
                xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
                std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
                xmlFree(value);
                if (attrName.size() > 2 && (attrName[0] == 'o' || attrName[0] == 'O') &&
                    (attrName[1] == 'n' || attrName[1] == 'N'))
                    facts.handlers.push_back(name + " " + attrName);
                if (attrName == "href")
                    facts.hrefs.push_back(text);
                if (name == "script" && attrName == "src")
                    facts.scripts.push_back(text);
            }
            if (name == "script" && xmlHasProp(node, BAD_CAST "src") == nullptr)
                facts.scripts.push_back("(inline)");
        } else if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            facts.text += reinterpret_cast<const char*>(node->content);
        }
        Walk(node->children, facts);
    }
}

HtmlFacts ParseHtml(const std::string& bytes)
{
    HtmlFacts facts;
    htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
    htmlDocPtr doc = htmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), "page.htm", "UTF-8",
                                        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    facts.errors = ctxt->errNo != 0 ? 1 : 0;
    if (doc != nullptr) {
        Walk(xmlDocGetRootElement(doc), facts);
        xmlFreeDoc(doc);
    } else {
        facts.errors = 1;
    }
    htmlFreeParserCtxt(ctxt);
    return facts;
}

std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsOutsideHref(const std::string& href)
{
    return href == "#" || href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0 || href.rfind("file:", 0) == 0;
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
        for (const std::string& file : map_test::FolderEntries(out.Path())) {
            if (file.size() < 4 || file.compare(file.size() - 4, 4, ".htm") != 0)
                continue;
            SCOPED_TRACE(file);
            std::string bytes = ReadText(out / file);
            HtmlFacts facts = ParseHtml(bytes);
            EXPECT_EQ(facts.errors, 0);
            EXPECT_EQ(facts.scripts, (std::vector<std::string>{"Report/report.js"}));
            EXPECT_TRUE(facts.handlers.empty()) << facts.handlers[0];
            // Every other link is a dashboard page of this save (by its URL-decoded name).
            for (const std::string& href : facts.hrefs) {
                if (IsOutsideHref(href))
                    continue;
                std::string decoded = PercentDecoded(href);
                if (href.rfind("Report/", 0) == 0) {
                    EXPECT_TRUE(fs::is_regular_file(out / href)) << href;
                    continue;
                }
                EXPECT_EQ(decoded.find('/'), std::string::npos) << href;
                EXPECT_EQ(decoded.rfind("Bob's #1%.", 0), 0u) << href;
                EXPECT_TRUE(fs::is_regular_file(out / decoded)) << href;
            }
            if (file == "Bob's #1%.ALL.htm" || file == "Bob's #1%.INV.htm") {
                EXPECT_NE(facts.text.find(hostile), std::string::npos);
            }
            if (file == "Bob's #1%.RULES.htm") {
                EXPECT_NE(facts.text.find("<script>alert(1)</script>"), std::string::npos) << "help shown as text";
            }
        }
    }
}

TEST_F(DashboardTest, StatusIconFollowsTheStatusTable)
{
    std::string shipped = ShippedTemplates() + kDashboardTemplateName;
    std::string probe = "<?xml version='1.0'?>"
                        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                        "<xsl:import href='file://" + shipped + "'/>"
                        "<xsl:output method='text'/>"
                        "<xsl:template match='/'><xsl:for-each select='//s'>"
                        "<xsl:call-template name='status-icon'><xsl:with-param name='status' select='@v'/>"
                        "</xsl:call-template><xsl:text> </xsl:text></xsl:for-each></xsl:template>"
                        "</xsl:stylesheet>";
    std::vector<int32_t> statuses = {200, 302, 999, 0};
#define STATUS_OWN(status, summary, icon, label)
#define STATUS_DEFAULT(status, summary, icon, label)
#define STATUS(status, summary, icon, label) statuses.push_back(status);
#include "../../resources/HttpStatusTable.def"
#undef STATUS
#undef STATUS_DEFAULT
#undef STATUS_OWN
    std::string input = "<x>";
    std::string expected;
    for (int32_t status : statuses) {
        input += "<s v='" + std::to_string(status) + "'/>";
        expected += std::to_string(HttpStatusInfo(status).icon) + " ";
    }
    input += "</x>";
    m_templates.Write("probe.xsl", probe);
    CXmlDoc stylesheet;
    stylesheet.Load(m_templates / "probe.xsl", XmlSourceKind::Own);
    CXmlDoc doc;
    doc.LoadXML(input);
    EXPECT_EQ(doc.TransformToString(stylesheet), expected);
}
