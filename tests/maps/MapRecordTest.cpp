// The records of a site-check document: golden documents byte by byte (a dashboard and an XSL
// map), the older layouts of the map and the page setup, a document of the older stream format,
// and the page setup's blocks.
#include <gtest/gtest.h>

#include "SiteMapTestSupport.h"
#include "StyleTestSupport.h"
#include "crawl/CrawlHooks.h"
#include "foundation/Prefs.h"
#include "maps/MapStyle.h"
#include "maps/XmlMap.h"
#include "maps/XmlMapStyle.h"
#include "support/ObjStreamDocs.h"

using namespace map_test;
using namespace objstream_test;

namespace {

std::string MapDataPath(const std::string& name)
{
    return std::string(QV_TEST_DATA_DIR) + "/maps/" + name;
}

std::string SeedPath(const std::string& name)
{
    return std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_map_document/" + name;
}

class MapRecordTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        // Golden documents hold no rule set.
        SetRulesHooks({});
        Web().SetDepthLimit(3);
        m_style = NewErrMapStyle();
    }

    // Writes bytes as a document file and opens it; the error code.
    uint32_t OpenBytes(const std::string& bytes)
    {
        std::string path = m_dir / "doc.qchk";
        WriteFileBytes(path, bytes);
        return OpenPath(path).code;
    }

    // Our own map templates, Outline.htm.xsl second in the installed list (kind 101).
    static void InstallMapTemplates()
    {
        CPrefs& prefs = GetGlobalPrefs();
        prefs.mapTemplatesFolder = std::string(QV_BUILD_INSTALL_FOLDER) + "Templates/Maps/";
        prefs.xslTemplates.SetItems({"Another.xsl", "Outline.htm.xsl"});
    }

    // An XSL style of Outline.htm.xsl with the template's three parameters at their defaults.
    static std::unique_ptr<CXmlMapStyle> NewOutlineStyle()
    {
        auto style = std::make_unique<CXmlMapStyle>();
        style->SetTemplate(kXmlMapStyleKindBase + 1, "Outline.htm.xsl");
        const std::pair<const char*, int32_t> params[] = {{"mapDepth", 6}, {"mapShowIssues", 1}, {"mapShowOffsite", 0}};
        for (const auto& [name, value] : params)
            style->GetParam(static_cast<size_t>(style->FindOrAddParam(name))).value = value;
        return style;
    }

    // A map record in the layout of a version, over the process web and a style (a new dashboard
    // style when none is given).
    void WriteMapRecord(CObjOStream& os, uint16_t version, const CPersistentObj* pageSetup,
                        const CPersistentObj* style = nullptr)
    {
        os.WriteObject(&GetWeb());
        os.WriteByte(7); // kept as read
        os.WriteByte(1);
        os.WriteObject(style != nullptr ? style : m_style.get());
        if (version >= 3)
            os.WriteObject(pageSetup);
    }

    std::unique_ptr<CErrMapStyle> m_style;
};

} // namespace

TEST_F(MapRecordTest, GoldenDocuments)
{
    struct Case {
        const char* listing;
        const char* seed;
        bool twoPages;
        std::vector<std::string> tree;
    } cases[] = {
        {"map_empty.hex", "map_empty.qchk", false, {}},
        {"map_two_pages.hex", "map_two_pages.qchk", true, {"http://h.test/", "  http://h.test/b.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        Web().Clear();
        Web().SetDepthLimit(3);
        if (c.twoPages) {
            BuildGoldenCheck();
            BuildTree();
        }
        std::string golden = ParseHexListing(MapDataPath(c.listing));
        ExpectCheckedInFile(SeedPath(c.seed), golden);
        std::unique_ptr<CSiteMap> map = NewMap();
        EXPECT_EQ(WriteDocument(map.get()), golden);
        map.reset();

        Web().Clear();
        ASSERT_EQ(OpenBytes(golden), 0u);
        CSiteMap* opened = CSiteMap::GetCurrentMap();
        ASSERT_NE(opened, nullptr);
        EXPECT_NE(dynamic_cast<CErrMap*>(opened), nullptr);
        EXPECT_EQ(style_test::Describe(*opened->GetStyle()), style_test::Describe(*m_style));
        EXPECT_EQ(opened->GetPageSetup().GetExtent(), Rect32{}) << "present and empty after a read";
        EXPECT_EQ(opened->GetPageSetup().scale, CPageSetup::kScaleToFit);
        EXPECT_EQ(Web().CountPages(), c.twoPages ? 2 : 0);
        EXPECT_EQ(Web().GetDepthLimit(), 3);
        EXPECT_EQ(TreeLines(Web()), c.tree);
        EXPECT_EQ(opened->GetStartPage(), c.twoPages ? Web().GetMainSite()->GetFirstPage() : nullptr);
    }
}

TEST_F(MapRecordTest, AMapCountsTheCheckItsPageSetupAndStyle)
{
    BuildGoldenCheck();
    BuildTree();
    std::unique_ptr<CSiteMap> map = NewMap();
    EXPECT_EQ(map->CountObjects(), Web().CountObjects() + 3);
}

TEST_F(MapRecordTest, XslMapGoldenDocument)
{
    InstallMapTemplates();
    std::string golden = ParseHexListing(MapDataPath("map_xsl.hex"));
    std::unique_ptr<CSiteMap> map = CreateSiteMap(NewOutlineStyle());
    ASSERT_NE(dynamic_cast<CXmlMap*>(map.get()), nullptr);
    EXPECT_EQ(WriteDocument(map.get()), golden);
    map.reset();

    // Its records read back write the same bytes again.
    Loaded<CSiteMap> loaded = LoadDocument<CSiteMap>(golden);
    ASSERT_EQ(loaded.error, 0u);
    ASSERT_NE(dynamic_cast<CXmlMap*>(loaded.root.get()), nullptr);
    EXPECT_TRUE(loaded.untaken.empty());
    EXPECT_EQ(WriteDocument(loaded.root.get()), golden);
    loaded.root.reset();

    // Opened as a check, it is the map that was written.
    ASSERT_EQ(OpenBytes(golden), 0u);
    auto* opened = dynamic_cast<CXmlMap*>(CSiteMap::GetCurrentMap());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetReserved(), 0);
    EXPECT_EQ(opened->GetReservedFlag(), 0);
    EXPECT_EQ(opened->GetClippedFlag(), 0);
    const CXmlMapStyle& style = *opened->GetXmlStyle();
    EXPECT_EQ(style.GetKind(), kXmlMapStyleKindBase + 1);
    EXPECT_EQ(style.GetTemplateName(), "Outline.htm.xsl");
    // The open builds the map, which reads the template's instructions into the slots.
    struct Slot {
        const char* name;
        int32_t value;
        int32_t type;
    } slots[] = {{"mapDepth", 6, CXmlMapParam::kTypeOther},
                 {"mapShowIssues", 1, CXmlMapParam::kTypeCheckbox},
                 {"mapShowOffsite", 0, CXmlMapParam::kTypeCheckbox}};
    for (size_t i = 0; i < CXmlMapStyle::kParamCount; ++i) {
        const CXmlMapParam& param = style.GetParam(i);
        const Slot expected = i < std::size(slots) ? slots[i] : Slot{"", 0, CXmlMapParam::kTypeEmpty};
        EXPECT_EQ(param.name, expected.name) << i;
        EXPECT_EQ(param.value, expected.value) << i;
        EXPECT_EQ(param.type, expected.type) << i;
    }
    EXPECT_EQ(opened->GetPageSetup().GetExtent(), Rect32{}) << "present and empty after a read";
    EXPECT_EQ(opened->GetPageSetup().scale, CPageSetup::kScaleToFit);
}

TEST_F(MapRecordTest, AnOlderMapRecordHasNoPageSetupUntilOneIsAskedFor)
{
    InstallMapTemplates();
    std::unique_ptr<CXmlMapStyle> outline = NewOutlineStyle();
    RawRecord dashboard(CErrMap::kClassTag, 2, [this](CObjOStream& os) { WriteMapRecord(os, 2, nullptr); });
    // The XSL map's record ends with its reserved integer, kept as read.
    RawRecord xsl(CXmlMap::kClassTag, 2, [&](CObjOStream& os) {
        WriteMapRecord(os, 2, nullptr, outline.get());
        os.WriteInt32(9);
    });
    for (const RawRecord* root : {&dashboard, &xsl}) {
        SCOPED_TRACE(root == &xsl ? "XSL map" : "dashboard");
        ASSERT_EQ(OpenBytes(WriteDocument(root)), 0u);
        CSiteMap& map = *CSiteMap::GetCurrentMap();
        EXPECT_EQ(map.GetReservedFlag(), 7);
        EXPECT_EQ(map.GetClippedFlag(), 1);
        if (root == &xsl) {
            auto* xmlMap = dynamic_cast<CXmlMap*>(&map);
            ASSERT_NE(xmlMap, nullptr);
            EXPECT_EQ(xmlMap->GetReserved(), 9);
            EXPECT_EQ(xmlMap->GetXmlStyle()->GetTemplateName(), "Outline.htm.xsl");
            EXPECT_EQ(xmlMap->GetXmlStyle()->GetParam(0).value, 6);
        }
        EXPECT_EQ(map.FindOwnPageSetup(), nullptr);
        CPageSetup& made = map.GetPageSetup();
        EXPECT_EQ(&map.GetPageSetup(), &made) << "made once and kept";
        EXPECT_EQ(map.FindOwnPageSetup(), &made);
        EXPECT_EQ(made.horizontalAlignment, 1);
        EXPECT_EQ(made.headerFields, (std::array<int32_t, 3>{1, 0, 5}));
        EXPECT_EQ(made.footerFields, (std::array<int32_t, 3>{2, 0, 4}));
        EXPECT_FALSE(made.HasExtent());
    }
}

TEST_F(MapRecordTest, PageSetupRecordsOfBothVersions)
{
    RawRecord olderSetup(CPageSetup::kClassTag, 1, WriteOlderPageSetupRecord);
    RawRecord root(CErrMap::kClassTag, 3, [&](CObjOStream& os) { WriteMapRecord(os, 3, &olderSetup); });
    ASSERT_EQ(OpenBytes(WriteDocument(&root)), 0u);
    const CPageSetup& read = CSiteMap::GetCurrentMap()->GetPageSetup();
    EXPECT_EQ(read.horizontalAlignment, CPageSetup::kAlignStart);
    EXPECT_EQ(read.verticalAlignment, CPageSetup::kAlignEnd);
    EXPECT_EQ(read.scale, 150);
    EXPECT_EQ(read.headerFields, (std::array<int32_t, 3>{3, 4, 5}));
    EXPECT_EQ(read.footerFields, (std::array<int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(read.GetExtent(), (Rect32{1, 2, 300, 400}));
    EXPECT_TRUE(read.deviceMode.empty());
    EXPECT_TRUE(read.deviceNames.empty());

    // Version 2: the printer's blocks come back byte for byte; four zeros are an empty extent.
    CSiteMap& map = MakeCurrentMap();
    CPageSetup& setup = map.GetPageSetup();
    setup.deviceMode = {0, 1, 2, 0xFF, 0};
    setup.deviceNames = {'l', 'p', 0};
    setup.SetExtent(Rect32{});
    std::string bytes = WriteDocument(&map);
    std::string body = style_test::BodyOf(bytes, 4);
    EXPECT_EQ(body.substr(20, 16), std::string(16, '\0'));
    ASSERT_EQ(OpenBytes(bytes), 0u);
    const CPageSetup& again = CSiteMap::GetCurrentMap()->GetPageSetup();
    EXPECT_EQ(again.deviceMode, (std::vector<uint8_t>{0, 1, 2, 0xFF, 0}));
    EXPECT_EQ(again.deviceNames, (std::vector<uint8_t>{'l', 'p', 0}));
    EXPECT_EQ(again.GetExtent(), Rect32{});
    EXPECT_EQ(style_test::BodyOf(WriteDocument(CSiteMap::GetCurrentMap()), 4), body);
}

TEST_F(MapRecordTest, TheTreeRootIsBoundToTheProcessWeb)
{
    BuildGoldenCheck();
    BuildTree();
    std::vector<std::string> tree = TreeLines(Web());
    std::unique_ptr<CSiteMap> map = NewMap();
    // The older stream format: every body follows the reference that first names it.
    std::string older = WriteDocument(map.get(), WriteFormat{1, false});
    std::string otherOrder = WriteDocument(map.get(), WriteFormat{2, true});
    map.reset();
    for (const std::string* bytes : {&older, &otherOrder}) {
        Web().Clear();
        ASSERT_EQ(OpenBytes(*bytes), 0u);
        auto* root = dynamic_cast<CTreeWebStruct*>(Web().GetTreeRoot());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetWeb(), &Web());
        EXPECT_EQ(TreeLines(Web()), tree);
    }

    // In the current format the root's stored reference is not read: any entry will do.
    RawRecord strayRoot(CTreeWebStruct::kClassTag, 1, [this](CObjOStream& os) { os.WriteObject(m_style.get()); });
    EXPECT_EQ(LoadDocument<CTreeWebStruct>(WriteDocument(&strayRoot)).error, 0u);
    // In the older one it is read and must name a web.
    EXPECT_EQ(LoadDocument<CTreeWebStruct>(WriteDocument(&strayRoot, WriteFormat{1, false})).error, 0xE000Du);
}
