// The site XML writer: the golden documents of the model M under each option, the layout's edge
// cases, escaping of hostile values, markup fragments, the report parameters, write failures
// and deep trees.
//
// M: classes ACC (on; categories ACC-A limit 6 and ACC-B off) and SEO (off); rules R1 (ACC-A and
// ACC-B, two pages), R2 (ACC-A, no page, state 0), R3 (ACC-A, ignored always), R4 (SEO,
// filtered out); statistics record S1; one benchmark record. Pages: 1 home (meta entries, a
// last-modified time), 2 child with an issue of seven positions and two details (and issues of
// a stray rule and of none, never written), 3 a 404 page with an issue of no positions naming a
// link of page 2, 4 outside the site with the picture 5 below it, 6 not on the map.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/RegularFile.h"
#include "support/FileSizeLimit.h"
#include "../../fuzz/SiteXmlFuzz.h"
#include "SiteXmlTestSupport.h"
#include "checking/RuleSet.h"
#include "crawl/Site.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "maps/MapStyle.h"
#include "maps/MapTree.h"
#include "support/FileBytes.h"
#include "support/ObjStreamDocs.h"

using namespace sitexml_test;
using map_test::ThrownBy;
using objstream_test::ExpectCheckedInFile;

namespace {

TEST_F(SiteXmlTest, GoldenDocumentsOfTheModel)
{
    BuildModel();
    const struct {
        uint32_t flags;
        const char* golden;
    } cases[] = {
        {0, "m.xml"},
        {0x400, "m.export.xml"},
        {0x8400, "m.export-all.xml"},
        {0x1000 | 0x4000 | 0x80000, "m.full.xml"},
        {0x10000, "m.nopages.xml"},
        {0x20000, "m.norules.xml"},
        {0x40000, "m.ascii.xml"},
    };
    // Each flag set is saved, compared with its golden file, and then parsed back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        std::string text = Save(c.flags, c.golden);
        ExpectCheckedInFile(GoldenPath(c.golden), text);
        ParseSiteXml(text);
    }
}

TEST_F(SiteXmlTest, AsciiDocumentIsPureAsciiWithTheSameValues)
{
    BuildModel();
    // Letters beyond ASCII everywhere a value can hold one.
    m_child->SetShortTitle("Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
    m_home->GetMetaMap()[PooledString("k\xC3\xA9y")] = PooledString("v\xC3\xA4lue");
    GetRuleSet().FindRule("R1")->description = "\xC3\x9C" "ber";
    GetRuleSet().FindRule("R1")->help = "<p>\xC3\xA9t\xC3\xA9</p>";
    m_child->GetIssues()[0].details.push_back("<em>\xE2\x82\xAC</em>");
    const std::string plain = Save(0x80000);
    const std::string ascii = Save(0x80000 | 0x40000);
    // ASSERT stops the test at the first byte at or above 0x80.
    for (char c : ascii)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    // Letters beyond ASCII are written as decimal character references, and one such reference
    // must appear.
    EXPECT_NE(ascii.find("&#128512;"), std::string::npos);
    // Both documents flatten to the same values, so the option changes only how they are spelled.
    EXPECT_EQ(Flatten(ParseSiteXml(ascii)), Flatten(ParseSiteXml(plain)));
}

TEST_F(SiteXmlTest, IdsAbove500AreLeftOutOfAPreview)
{
    CPage* home = Start("http://h.test/");
    CPage* second = Found(home, "b.html");
    CPage* big = Found(home, "c.html");
    CPage* below = Found(big, "d.html");
    for (CPage* page : {home, second, big, below})
        page->SetStatus(HttpOk);
    // Ids 501 and 502 are past the preview's limit, so only home and second remain, which makes
    // two page elements.
    big->SetPageId(501);
    below->SetPageId(502);
    BuildTree();
    // below hangs under big, so it would go with big even without its own id.
    ASSERT_EQ(CTreePageStruct::GetFirstShownChild(*GetPageNode(*big))->GetPage(), below);
    std::string text = Save(0x200);
    ExpectCheckedInFile(GoldenPath("ids.xml"), text);
    CXmlDoc doc = ParseSiteXml(text);
    EXPECT_EQ(CountNodes(doc, "//page"), 2u);
}

TEST_F(SiteXmlTest, ACheckWithoutMainSiteHasHeadStatsAndRulesOnly)
{
    AddRule("R1", "ACC", {"ACC-A"}, 1);
    // Without a start page, the document holds only the head, stats and the one rule.
    GetRuleSet().BuildClassTemplate();
    std::string text = Save(0);
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Quorvale 3.0 -->\n\n"
                                 "<sitemap name=\"\">\n<stats>\n<benchmarks>"))
        << text;
    EXPECT_TRUE(text.ends_with("</rules>\n</sitemap>\n")) << text;
    CXmlDoc doc = ParseSiteXml(text);
    EXPECT_EQ(CountNodes(doc, "//page"), 0u);
    EXPECT_EQ(CountNodes(doc, "/sitemap/rules/rule"), 1u);
}

TEST_F(SiteXmlTest, APreviewOf600PagesStopsAtId500)
{
    CPage* home = Start("http://h.test/");
    home->SetStatus(HttpOk);
    std::vector<CPage*> pages{home};
    for (int i = 2; i <= 600; ++i)
        pages.push_back(Found(home, "p" + std::to_string(i) + ".html"));
    BuildTree();
    // Page 40 hangs below page 550: it goes with it.
    CTreePageStruct& moved = *GetPageNode(*pages[39]);
    CTreePageStruct::Unlink(moved);
    CTreePageStruct::InsertAfter(moved, nullptr, *GetPageNode(*pages[549]));
    ASSERT_EQ(pages[549]->GetPageId(), 550);
    CXmlDoc doc = ParseSiteXml(Save(0x200));
    // Of the 600 pages, ids 501 to 600 drop 100, and page 40 goes with page 550, so 600 − 100 − 1
    // = 499 remain.
    EXPECT_EQ(CountNodes(doc, "//page"), 499u);
    EXPECT_EQ(CountNodes(doc, "//page[@pageid > 500]"), 0u);
    EXPECT_EQ(CountNodes(doc, "//page[@pageid = 40]"), 0u);
    // A save without the preview flag keeps all 600 pages.
    EXPECT_EQ(CountNodes(ParseSiteXml(Save(0)), "//page"), 600u);
}

TEST_F(SiteXmlTest, TitlesAreEscapedInEveryLabelStyle)
{
    BuildModel();
    const std::string title = "A \"B\" & C";
    m_child->SetTitle(title);
    m_child->SetShortTitle(title);
    for (int32_t style : {kTitleShort, kTitleFull, kTitleShortName, kTitleShortAndName, kTitleAbsoluteUrl}) {
        SCOPED_TRACE(style);
        m_map->GetStyle()->SetTitleStyle(style);
        std::string text = Save(0);
        CXmlDoc doc = ParseSiteXml(text);
        std::string label = ValueOf(doc, "//page[@pageid=2]/@title");
        // The title attribute must equal the map's own label for the page in every style.
        EXPECT_EQ(label, m_map->GetPageLabel(m_child));
        // Some styles do not show the title, so the escape checks apply only when the label holds
        // the character.
        if (label.find('"') != std::string::npos) {
            EXPECT_NE(text.find("&#34;"), std::string::npos);
        }
        if (label.find('&') != std::string::npos) {
            EXPECT_NE(text.find("&#38;"), std::string::npos);
        }
    }
}

TEST_F(SiteXmlTest, ALongHostileSiteNameKeepsTheHeadWhole)
{
    BuildModel();
    std::string name;
    // Pieces are repeated until the name reaches at least 250 bytes.
    while (name.size() < 250)
        name += "\"&<\xE6\x97\xA5";
    m_home->SetShortTitle(name);
    // The page may not keep the whole value, so the document is compared with what it stored.
    const std::string stored = m_home->GetShortTitle().str();
    ASSERT_GE(stored.size(), 240u);
    std::string text = Save(0);
    CXmlDoc doc = ParseSiteXml(text);
    EXPECT_EQ(ValueOf(doc, "/sitemap/@name"), stored);
    // Exactly one stats element follows the head, so the long name has not cut the head short.
    EXPECT_EQ(CountNodes(doc, "/sitemap/stats"), 1u);
}

// Hostile values of every kind, each in every place the model lets it reach; what the parser
// reads back is the value with control bytes dropped and invalid UTF-8 replaced.
TEST_F(SiteXmlTest, HostileValuesAlwaysParseBack)
{
    const std::string values[] = {
        "quote \" and ' apostrophe",
        "a & b &amp; &#0; &nbsp;",
        "<tag attr='x'>text</tag>",
        "end ]]> of CDATA",
        "comment -- end -->",
        std::string("nul \0 and \x01\x07\x1B\x7F bytes\ttab\r\n", 26),
        "bad \xC3 utf \xFF\xFE and \xED\xA0\x80 surrogate",
        "nonchar \xEF\xBF\xBE \xEF\xBF\xBF",
        std::string(20000, '&') + std::string(20000, '<'),
    };
    BuildModel();
    // Rounds build on each other: details, rules, stats records and links added by earlier values
    // stay in the model.
    for (const std::string& value : values) {
        SCOPED_TRACE(value.substr(0, 40));
        m_child->SetShortTitle(value);
        m_child->GetHeaders().mimeType = value;
        m_child->GetMetaMap()[PooledString(value)] = PooledString(value);
        m_child->GetIssues()[0].details.push_back(value);
        CRule& rule = AddRule(value, value, {value}, 1);
        rule.help = value;
        rule.description = value;
        rule.categoryRefs[0]->categoryName = value;
        rule.categoryRefs[0]->bookmark = value;
        rule.categoryRefs[0]->version = value;
        GetRuleSet().GetRuleClass(value).GetCategory(value);
        AddStatsRecord(value);
        Found(m_child, value);
        const std::string expected = XmlSafeText(value);
        // The 0x4000 and 0x80000 bits decide below whether the mime type and the meta entries are
        // checked.
        for (uint32_t flags : {0x85000u, 0x40000u | 0x85000u, 0x8400u | 0x1000u}) {
            SCOPED_TRACE(flags);
            CXmlDoc doc = ParseSiteXml(Save(flags));
            // The title is compared with what the page kept, which may differ from the value that
            // was set.
            EXPECT_EQ(ValueOf(doc, "//page[@pageid=2]/@title"), XmlSafeText(m_child->GetShortTitle().view()));
            if ((flags & 0x4000) != 0) {
                EXPECT_EQ(ValueOf(doc, "//page[@pageid=2]/@mime-type"), expected);
            }
            if ((flags & 0x80000) != 0) {
                bool meta = false;
                for (XmlNode node : doc.SelectNodes("//page[@pageid=2]/meta"))
                    meta = meta || (GetAttr(node, "name") == expected && GetAttr(node, "value") == expected);
                EXPECT_TRUE(meta);
            }
            EXPECT_EQ(ValueOf(doc, "//page[@pageid=2]/issue[1]/detail[last()]"), expected);
            EXPECT_EQ(ValueOf(doc, "//stat[last()]/@name"), expected);
            // listed points into rules, which stays alive until the end of the loop body.
            const XmlNode* listed = nullptr;
            std::vector<XmlNode> rules = doc.SelectNodes("//rule");
            for (const XmlNode& node : rules)
                if (GetAttr(node, "ruleid") == expected && GetAttr(node, "class") == expected)
                    listed = &node;
            ASSERT_NE(listed, nullptr) << Save(flags);
            XmlNode reference = FirstChild(*listed);
            // Non-element nodes, such as whitespace text, are skipped to reach the first child
            // element.
            while (reference && Type(reference) != XmlNodeType::Element)
                reference = NextSibling(reference);
            EXPECT_EQ(Name(reference), "categoryref");
            // refurl comes from the reference field, which this test never sets, so it is compared
            // with that field's safe text.
            for (const char* attribute : {"refurl", "refname", "refsect", "version"})
                EXPECT_EQ(GetAttr(reference, attribute), attribute == std::string("refurl")
                                                             ? XmlSafeText(rule.categoryRefs[0]->reference)
                                                             : expected);
            EXPECT_EQ(TextContent(reference), expected);
            bool named = false;
            for (XmlNode node : doc.SelectNodes("//class"))
                named = named || GetAttr(node, "name") == expected;
            EXPECT_TRUE(named);
        }
        // Stops at the first value with any failure, so later values don't repeat it.
        ASSERT_FALSE(HasFailure());
    }
}

TEST_F(SiteXmlTest, TheUriIsTheCanonicalAddressParsedBack)
{
    CPage* home = Start("http://h/p?a=1&b=2");
    home->SetStatus(HttpOk);
    BuildTree();
    for (uint32_t flags : {0u, 0x400u}) {
        CXmlDoc doc = ParseSiteXml(Save(flags));
        // The uri attribute must read back as the address that was set, with its query, under both
        // flag sets.
        EXPECT_EQ(ValueOf(doc, "//page/@uri"), "http://h/p?a=1&b=2") << flags;
    }
}

TEST(SiteXmlFragmentTest, OnlyHarmlessMarkupIsKept)
{
    const struct {
        std::string text;
        bool kept;
    } cases[] = {
        {"<p>ok <code>x</code></p>", true},
        {"<a href='#' onkeypress='this.click()' onclick='viewSource( 12, 0, 0 )' class='viewsource'>a.html</a>"
         "<span class='accessible'>,</span>",
         true},
        {"<a href='https://x'>x</a>", true},
        {"<ul><li><em>a</em> &amp; <strong>b</strong><br/></li></ul><ol class='n'><li>c</li></ol>", true},
        {"<script>alert(1)</script>", false},
        {"<p onclick='x'>x</p>", false},
        {"<a href='javascript:x'>x</a>", false},
        {"<a href='#' onclick='viewSource( 1, 0, 0 ); steal()'>x</a>", false},
        {"<p>unclosed", false},
        {"a&nbsp;b", false},
        {"<p><!-- c --></p>", false},
        {"<p><![CDATA[x]]></p>", false},
        {"<?pi x?>", false},
        {"<p xmlns='urn:x'>x</p>", false},
        {"<x:p xmlns:x='urn:x'>x</x:p>", false},
        {"</x><x>", false},
        {"<p style='color:red'>x</p>", false},
        {"<span href='https://x'>x</span>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeMarkupFragment(c.text), c.kept) << c.text;
}

TEST_F(SiteXmlTest, KeptAndEscapedMarkupInTheDocument)
{
    BuildModel();
    std::vector<std::string>& details = m_child->GetIssues()[0].details;
    // The details, in order, are kept markup, a script, an unclosed tag, an entity, a megabyte
    // paragraph and a javascript link; detail 1 and detail 5 stay markup, while the rest become
    // text.
    details = {"<p>ok <code>x</code></p>", "<script>alert(1)</script>", "<p>unclosed", "a&nbsp;b",
               "<p>" + std::string(1 << 20, 'x') + "</p>", "<a href='javascript:x'>x</a>"};
    GetRuleSet().FindRule("R1")->help = "<p onclick='x'>help</p>";
    CXmlDoc doc = ParseSiteXml(Save(0));
    EXPECT_EQ(CountNodes(doc, "//page[@pageid=2]/issue/detail[1]/p/code"), 1u);
    EXPECT_EQ(CountNodes(doc, "//page[@pageid=2]/issue/detail[5]/p"), 1u);
    // None of the refused fragments turns into elements, and R1's help with onclick stays text.
    EXPECT_EQ(CountNodes(doc, "//detail/script | //detail/a | //rule[@ruleid='R1']/help/p"), 0u);
    EXPECT_EQ(ValueOf(doc, "//page[@pageid=2]/issue/detail[2]"), "<script>alert(1)</script>");
    EXPECT_EQ(ValueOf(doc, "//page[@pageid=2]/issue/detail[4]"), "a&nbsp;b");
    // The help text reads back with a leading newline.
    EXPECT_EQ(ValueOf(doc, "//rule[@ruleid='R1']/help"), "\n<p onclick='x'>help</p>");
}

TEST_F(SiteXmlTest, CategoryListAndItsStylesheetParameter)
{
    AddRule("A1", "ACC", {"ACC-A"}, 0);
    AddRule("S1", "SEO", {"SEO-A"}, 0);
    AddRule("Z1", "ZED", {"ZED-A"}, 0);
    AddRule("O1", "O'Brien", {"OB-A"}, 0);
    AddRule("M1", "MAP", {"MAP-A"}, 0);
    GetRuleSet().GetRuleClass("ZED").state = kRuleStateOff;
    GetRuleSet().GetRuleClass("MAP").state = kRuleStateOff;
    GetRuleSet().BuildClassTemplate();

    CXmlDoc style;
    style.LoadXML("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                  "<xsl:output method='text'/><xsl:param name='mapActiveCategories' select=\"''\"/>"
                  "<xsl:template match='/'><xsl:value-of select='$mapActiveCategories'/></xsl:template>"
                  "</xsl:stylesheet>");
    // The stale entry must be gone afterwards, so the map is replaced, not merged.
    std::map<std::string, bool> categories{{"stale", true}};
    SetMapXslParams(style, categories);
    // Every listed category appears with its flag. The stylesheet parameter joins the true keys in
    // key order with commas.
    const std::map<std::string, bool> expected{{"", false},     {"ACC", true},     {"ALL", true},
                                               {"INV", true},   {"MAP", true},     {"O'Brien", true},
                                               {"RULES", false}, {"SEO", true},    {"ZED", false}};
    EXPECT_EQ(categories, expected);
    CXmlDoc source;
    source.LoadXML("<r/>");
    EXPECT_EQ(source.TransformToString(style), "ACC,ALL,INV,MAP,O'Brien,SEO");

    CXmlDoc plain;
    plain.LoadXML("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                  "<xsl:output method='text'/><xsl:template match='/'>same</xsl:template></xsl:stylesheet>");
    // A stylesheet without the parameter still transforms unchanged.
    SetMapXslParams(plain, categories);
    EXPECT_EQ(source.TransformToString(plain), "same");
}

TEST_F(SiteXmlTest, WriteFailuresAreWriteErrors)
{
    BuildModel();
    EnableLogging(LOG_ERRORS);
    // A full disk (a size limit stands in for one): the buffered writes fail at the close.
    int full = RunWithFileSizeLimit(1000, [&] {
        map_test::Thrown thrown = ThrownBy([&] { m_map->SaveXml(PathOf("full.xml"), 0); });
        bool named = thrown.code == ErrnoToSystemError(EFBIG) && thrown.fileName == PathOf("full.xml");
        return named && ReadLog().find("CXmlMap::CloseXml failed") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(full, 0);
    // A device is never written to.
    map_test::Thrown device = ThrownBy([&] { m_map->SaveXml("/dev/full", 0); });
    EXPECT_EQ(device.code, ErrnoToSystemError(kNotRegularFileErrno));
    EXPECT_EQ(device.fileName, "/dev/full");
    map_test::Thrown folder = ThrownBy([&] { m_map->SaveXml(m_dir.Path().string(), 0); });
    EXPECT_NE(folder.code, 0u);
    EXPECT_EQ(folder.fileName, m_dir.Path().string());
    map_test::Thrown missing = ThrownBy([&] { m_map->SaveXml(PathOf("no/such/folder.xml"), 0); });
    // A path in a missing folder gives code 2.
    EXPECT_EQ(missing.code, 2u);
}

TEST_F(SiteXmlTest, APageTreeRenderedAloneIsItsPartOfTheDocument)
{
    BuildModel();
    const std::string whole = Save(0);
    std::string text;
    CXmlOutput out(text);
    // Page 4 is written alone with the picture below it, so the text ends with two closing tags
    // and appears verbatim in the whole document.
    CXmlMap::WritePage(*m_map, &out, m_outside, m_home, 0, 1);
    ASSERT_TRUE(text.starts_with("<page pageid=\"4\"")) << text;
    EXPECT_NE(whole.find(text), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("</page>\n</page>\n"));

    std::string none;
    CXmlOutput empty(none);
    // A null output or a null page writes nothing and does not throw.
    CXmlMap::WritePage(*m_map, nullptr, m_home, nullptr, 0, 0);
    CXmlMap::WritePage(*m_map, &empty, nullptr, nullptr, 0, 0);
    EXPECT_EQ(none, "");
}

TEST_F(SiteXmlTest, AVeryDeepTreeIsCutWhereTheStackEnds)
{
    constexpr int kDepth = 100000;
    Prefs().maxPageCount = kDepth;
    CPage* home = Start("http://h.test/");
    std::vector<CPage*> pages{home};
    for (int i = 1; i < kDepth; ++i)
        pages.push_back(Found(home, "p" + std::to_string(i)));
    BuildTree();
    // Each page is moved under the one before it, which builds a chain 100000 pages deep.
    for (int i = 1; i < kDepth; ++i) {
        CTreePageStruct& node = *GetPageNode(*pages[i]);
        CTreePageStruct::Unlink(node);
        CTreePageStruct::InsertAfter(node, nullptr, *GetPageNode(*pages[i - 1]));
    }
    std::string text = Save(0);
    CXmlDoc doc = ParseSiteXml(text);
    size_t written = CountNodes(doc, "//page");
    // The writer stops somewhere along the chain, yet the document still parses and keeps more
    // than 10 pages.
    EXPECT_GT(written, 10u);
    EXPECT_LE(written, static_cast<size_t>(kDepth));
}

// The fuzz target's seeds (the hostile-value table) through its body in the normal build.
TEST_F(SiteXmlTest, FuzzSeedsReplay)
{
    size_t replayed = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_site_xml")) {
        const std::string bytes = ReadFileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        site_xml_fuzz::FuzzSiteXml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), PathOf("fuzz.xml"));
        ++replayed;
    }
    // The seed folder is expected to hold exactly eight files.
    EXPECT_EQ(replayed, 8u);
}

} // namespace
