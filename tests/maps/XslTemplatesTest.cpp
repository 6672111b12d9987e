// The map and export templates we ship: their outputs over the model of the site XML tests
// against golden files, hostile texts of a check read back with an HTML parser, a CSV reader and
// an XML parser, and the developer command that writes them.
#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SiteXmlTestSupport.h"
#include "checking/RuleSet.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "maps/MapTree.h"
#include "maps/XmlMap.h"
#include "maps/XmlMapStyle.h"
#include "maps/XslExport.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace sitexml_test;
using map_test::ThrownBy;

namespace {

// A folder of the shipped templates as the build installs them.
std::string ShippedData(const std::string& folder)
{
    // folder is appended as given, so it carries its own trailing slash.
    return std::string(QV_BUILD_INSTALL_FOLDER) + folder;
}

std::string XslGoldenPath(const std::string& name)
{
    return std::string(QV_TEST_DATA_DIR) + "/maps/xsl/" + name;
}

// Compares with the golden file; QV_WRITE_GOLDEN=1 writes it instead (to be read by eye).
void ExpectGolden(const std::string& name, const std::string& bytes)
{
    // With QV_WRITE_GOLDEN set to exactly "1", the golden file is written and the comparison is
    // skipped, so that run always passes.
    if (const char* write = std::getenv("QV_WRITE_GOLDEN"); write != nullptr && std::string(write) == "1") {
        fs::create_directories(fs::path(XslGoldenPath(name)).parent_path());
        // Written in binary so the bytes match the comparison exactly, line ends included.
        std::ofstream(XslGoldenPath(name), std::ios::binary) << bytes;
        return;
    }
    EXPECT_EQ(bytes, ReadFileBytes(XslGoldenPath(name))) << name;
}

// What a browser would see of a page: parse errors, script elements, event attributes, links
// and the text.
struct PageFacts {
    // True only when a document was built and the parser recorded no error.
    bool parsed = false;
    int scripts = 0;
    std::vector<std::string> handlers;
    std::vector<std::string> hrefs;
    std::string text;
};

// Visits siblings in order and descends into each node's children, depth first. Element names
// compare without case, so SCRIPT counts. An attribute counts as a handler when its name is longer
// than two characters and starts with "on" in any case. Text nodes are appended in document order.
void CollectFacts(xmlNode* node, PageFacts& facts)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            if (xmlStrcasecmp(node->name, BAD_CAST "script") == 0)
                ++facts.scripts;
            for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
                std::string name = reinterpret_cast<const char*>(attr->name);
                // xmlNodeGetContent returns an allocated copy, which is released with xmlFree
                // after each attribute.
                xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
                if (name.size() > 2 && std::tolower(name[0]) == 'o' && std::tolower(name[1]) == 'n')
                    facts.handlers.push_back(name);
                if (name == "href")
                    facts.hrefs.emplace_back(value != nullptr ? reinterpret_cast<const char*>(value) : "");
                xmlFree(value);
            }
        } else if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            facts.text += reinterpret_cast<const char*>(node->content);
        }
        CollectFacts(node->children, facts);
    }
}

PageFacts ReadPage(const std::string& bytes)
{
    PageFacts facts;
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    // HTML_PARSE_NONET keeps the parser off the network. Error and warning output is silenced, and
    // parsed reads the context's errNo after the parse instead.
    htmlDocPtr doc = htmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), "page.htm", "UTF-8",
                                        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    facts.parsed = doc != nullptr && context->errNo == 0;
    if (doc != nullptr) {
        CollectFacts(xmlDocGetRootElement(doc), facts);
        xmlFreeDoc(doc);
    }
    htmlFreeParserCtxt(context);
    return facts;
}

// A strict RFC 4180 reader: quoted fields only, CR LF after every record. False on any other
// shape.
bool ReadCsv(const std::string& text, std::vector<std::vector<std::string>>& records)
{
    // Every field must be quoted, and a doubled quote inside it stands for one quote. A field ends
    // with a comma or a CR LF, so "\"a\",\"b\"\r\n" gives one record {a, b}. A last record without
    // CR LF, a bare field or an unclosed quote gives false. Empty text gives true with no records.
    size_t i = 0;
    while (i < text.size()) {
        std::vector<std::string> record;
        for (;;) {
            if (text[i] != '"')
                return false;
            std::string field;
            for (++i;; ++i) {
                if (i >= text.size())
                    return false;
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
            record.push_back(field);
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // At the end of the text the compare sees fewer than two characters and fails, so a
            // missing final CR LF is refused.
            if (text.compare(i, 2, "\r\n") != 0)
                return false;
            i += 2;
            break;
        }
        records.push_back(std::move(record));
    }
    return true;
}

class XslTemplatesTest : public SiteXmlTest {
protected:
    void SetUp() override
    {
        SiteXmlTest::SetUp();
        BuildModel();
        m_savedMaps = GetGlobalPrefs().mapTemplatesFolder;
        // The map templates folder is pointed at the installed Maps templates, so the shipped
        // Outline.htm.xsl is what the tests run.
        GetGlobalPrefs().mapTemplatesFolder = ShippedData("Templates/Maps/");
    }
    void TearDown() override
    {
        GetGlobalPrefs().mapTemplatesFolder = m_savedMaps;
        SiteXmlTest::TearDown();
    }

    // Short titles are chosen before Create, and Create reads the template's parameters with their
    // defaults.
    CXmlMap& MakeOutline()
    {
        auto style = std::make_unique<CXmlMapStyle>();
        style->SetTemplate(kXmlMapStyleKindBase, "Outline.htm.xsl");
        CSiteMap::SetCurrentMap(CreateSiteMap(std::move(style)));
        m_map = CSiteMap::GetCurrentMap();
        m_map->GetStyle()->SetTitleStyle(kTitleShort);
        auto& map = *dynamic_cast<CXmlMap*>(m_map);
        map.Create();
        return map;
    }
    // name must be a parameter the template declares, since FindParam's result is used as a slot
    // index.
    void SetParam(CXmlMap& map, const char* name, int32_t value)
    {
        map.GetXmlStyle()->GetParam(static_cast<size_t>(map.GetXmlStyle()->FindParam(name))).value = value;
    }
    std::string SaveOutline()
    {
        EXPECT_EQ(ThrownBy([&] { m_map->Save(PathOf("o.htm"), kSaveOutputPage, 0); }).code, 0u);
        return ReadFileBytes(PathOf("o.htm"));
    }
    std::string Export(const std::string& name)
    {
        const std::string output = PathOf(name);
        // An export name such as Pages.csv runs Exports/Reports/Pages.csv.xsl and writes to a file
        // of that name.
        EXPECT_EQ(ThrownBy([&] { ExportWithXsl(output, ShippedData("Exports/Reports/") + name + ".xsl"); }).code, 0u);
        return ReadFileBytes(output);
    }

    // Pages of every kind of status: the child's check found issues (1002), and more pages
    // answer with a redirect or cannot be fetched (900 to 904).
    void AddStatusPages()
    {
        // The added pages get source lines counting up from 10 and their names as short titles.
        m_child->GetHeaders().status = HttpMarkupErrors;
        const std::pair<const char*, int32_t> pages[] = {
            {"moved.html", 301}, {"slow.html", HttpTimedOut}, {"tls.html", HttpSecureChannelFailed},
            {"nohost.html", HttpHostNotResolved}, {"bad.html", HttpBadAddress}, {"refused.html", HttpCannotConnect},
            {"later.html", HttpNotVisited}};
        int32_t line = 10;
        for (const auto& [name, status] : pages) {
            CPage* page = Found(m_home, name, LinkNormal, line++, 5);
            page->GetHeaders().status = status;
            page->GetHeaders().mimeType = "text/html";
            page->SetShortTitle(name);
        }
        // BuildTree rebuilds the tree from the pages, and the lines after it move the picture's
        // node back under the node of m_outside.
        BuildTree();
        // The picture hangs below the page outside the site again.
        CTreePageStruct& picture = *GetPageNode(*m_under);
        CTreePageStruct::Unlink(picture);
        CTreePageStruct::InsertAfter(picture, nullptr, *GetPageNode(*m_outside));
    }

    std::string m_savedMaps;
};

} // namespace

// The outline template declares mapDepth with default 6. The second page uses depth 1, hides
// issues and shows offsite pages. The page text and the three shipped exports are compared with
// golden files too.
TEST_F(XslTemplatesTest, OutputsMatchTheGoldenFiles)
{
    AddStatusPages();
    CXmlMap& map = MakeOutline();
    EXPECT_EQ(map.GetXmlStyle()->GetParam(static_cast<size_t>(map.GetXmlStyle()->FindParam("mapDepth"))).value, 6);
    ExpectGolden("outline.htm", SaveOutline());
    SetParam(map, "mapDepth", 1);
    SetParam(map, "mapShowIssues", 0);
    SetParam(map, "mapShowOffsite", 1);
    ExpectGolden("outline_depth1_offsite.htm", SaveOutline());
    std::string text;
    ASSERT_TRUE(map.GetHtmlText(text));
    ExpectGolden("outline_page.htm", text);
    ExpectGolden("Pages.csv", Export("Pages.csv"));
    ExpectGolden("Issues.csv", Export("Issues.csv"));
    ExpectGolden("Sitemap.xml", Export("Sitemap.xml"));
}

// Titles are placed on the four existing pages and then on added pages; the page with a
// javascript: address gets no title. The outline must parse with no script elements and no event
// attributes, with links only to http, https or file addresses, and with the script title kept as
// text. Each CSV must be rectangular, with numeric ids and no field that holds a line break or
// begins with =, +, -, @ or a tab.
TEST_F(XslTemplatesTest, HostileTextsStayText)
{
    const std::string script = "</title><script>document.title='x'</script>";
    const std::vector<std::string> titles = {script, "=HYPERLINK(\"http://x.test\")", "+1", "-2", "@x",
                                             "\tTabbed", "Say \"hi\", then\nleave"};
    std::vector<CPage*> pages = {m_home, m_child, m_missing, m_under};
    for (size_t i = 4; i < titles.size(); ++i)
        pages.push_back(Found(m_home, "extra" + std::to_string(i) + ".html", LinkNormal, 9, 9));
    pages.push_back(Found(m_home, "javascript:alert(1)", LinkNormal, 9, 9));
    for (size_t i = 0; i < titles.size(); ++i) {
        pages[i]->SetTitle(titles[i]);
        pages[i]->SetShortTitle(titles[i]);
        pages[i]->SetStatus(HttpOk);
        pages[i]->GetHeaders().mimeType = "text/html";
    }
    CIssue hostile;
    hostile.rule = GetRuleSet().FindRule("R1");
    hostile.details = {"<img src=x onerror=alert(1)>", "=cmd|' /C calc'!A0"};
    m_home->GetIssues().push_back(hostile);
    BuildTree();

    MakeOutline();
    PageFacts facts = ReadPage(SaveOutline());
    EXPECT_TRUE(facts.parsed);
    EXPECT_EQ(facts.scripts, 0);
    EXPECT_TRUE(facts.handlers.empty());
    for (const std::string& href : facts.hrefs)
        EXPECT_TRUE(href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0 || href.rfind("file:", 0) == 0)
            << href;
    EXPECT_NE(facts.text.find(script), std::string::npos);

    for (const char* name : {"Pages.csv", "Issues.csv"}) {
        SCOPED_TRACE(name);
        std::vector<std::vector<std::string>> records;
        ASSERT_TRUE(ReadCsv(Export(name), records));
        ASSERT_GT(records.size(), 1u);
        for (const auto& record : records)
            EXPECT_EQ(record.size(), records[0].size());
        for (size_t r = 1; r < records.size(); ++r) {
            const auto& record = records[r];
            EXPECT_EQ(record[0].find_first_not_of("0123456789"), std::string::npos) << "page ids are unguarded numbers";
            for (const std::string& field : record) {
                EXPECT_EQ(field.find_first_of("\r\n"), std::string::npos) << field;
                if (!field.empty()) {
                    EXPECT_EQ(std::string("=+-@\t").find(field[0]), std::string::npos) << field;
                }
            }
        }
    }
    std::vector<std::vector<std::string>> pagesCsv;
    ASSERT_TRUE(ReadCsv(Export("Pages.csv"), pagesCsv));
    const auto title = std::find(pagesCsv[0].begin(), pagesCsv[0].end(), "Title") - pagesCsv[0].begin();
    std::vector<std::string> shownTitles;
    for (size_t r = 1; r < pagesCsv.size(); ++r)
        shownTitles.push_back(pagesCsv[r][static_cast<size_t>(title)]);
    // Titles that would begin a formula get a leading apostrophe, the tab is dropped after it, and
    // the line break becomes a space.
    for (const std::string& expected : {std::string("'=HYPERLINK(\"http://x.test\")"), std::string("'+1"),
                                        std::string("'-2"), std::string("'@x"), std::string("'Tabbed"),
                                        std::string("Say \"hi\", then leave")})
        EXPECT_NE(std::find(shownTitles.begin(), shownTitles.end(), expected), shownTitles.end()) << expected;

    // The sitemap must parse as XML, list the home page, and leave out any page of the other site.
    std::string bytes = Export("Sitemap.xml");
    CXmlDoc sitemap;
    EXPECT_EQ(ThrownBy([&] { sitemap.LoadXML(bytes, XmlSourceKind::Outside); }).code, 0u) << "the sitemap parses";
    EXPECT_EQ(bytes.find("o.test"), std::string::npos) << "no page of another site";
    EXPECT_NE(bytes.find("<loc>http://h.test/</loc>"), std::string::npos) << bytes;
}

// Runs the qcrawl program on its fixture with stdout and stderr sent to out.txt. A good run exits
// 0, lists each written file after "[xsl] " and leaves no temporary export. An unknown template
// exits 2, its output mentions Outline.htm.xsl, and no page is written.
TEST(XslCommandTest, QcrawlWritesMapsAndExports)
{
    TempDir dir;
    const std::string qcrawl = QV_QCRAWL;
    auto run = [&](const std::string& args) {
        std::string command = qcrawl + " --fixture " + args + " > " + (dir / "out.txt") + " 2>&1";
        int status = std::system(command.c_str());
        // -1 when the process did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run("--xsl Outline.htm.xsl " + (dir / "o.htm") + " --export Issues.csv.xsl " + (dir / "i.csv")), 0)
        << ReadFileBytes(dir / "out.txt");
    std::string listing = ReadFileBytes(dir / "out.txt");
    EXPECT_NE(listing.find("[xsl] " + (dir / "o.htm")), std::string::npos) << listing;
    EXPECT_NE(listing.find("[xsl] " + (dir / "i.csv")), std::string::npos) << listing;
    EXPECT_TRUE(ReadPage(ReadFileBytes(dir / "o.htm")).parsed);
    std::vector<std::vector<std::string>> records;
    EXPECT_TRUE(ReadCsv(ReadFileBytes(dir / "i.csv"), records));
    EXPECT_FALSE(fs::exists(dir / "i.csv.tmp.xml"));

    EXPECT_EQ(run("--xsl Nope.xsl " + (dir / "n.htm")), 2);
    EXPECT_NE(ReadFileBytes(dir / "out.txt").find("Outline.htm.xsl"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "n.htm"));
}
