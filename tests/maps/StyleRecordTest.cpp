// The records of the map styles in documents: golden bodies derived by hand, every older record
// version, the binding of XSL map styles read from a document, and damaged records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "StyleTestSupport.h"
#include "crawl/Link.h"
#include "foundation/Prefs.h"
#include "support/SettingsSandbox.h"

using namespace objstream_test;
using namespace style_test;

namespace {

// These are four bytes per parameter reference, at the end of an XML style's body. With ten
// parameters that is 40, and the tests cut them off to get the style's own part.
constexpr size_t kReferencesSize = 4 * CXmlMapStyle::kParamCount;

class StyleRecordTest : public ::testing::Test {
protected:
    // Global settings over the sandbox; seeded: the map font "Mono" at 10 points. Two map
    // templates are installed: "List.xsl" (index 0) and "Tree.xsl" (index 1).
    void StartSettings(bool seeded)
    {
        // Two stub stylesheets go under the install folder's Templates/Maps. The tests bind kind
        // 100 to List.xsl and 101 to Tree.xsl.
        std::filesystem::path maps = m_sandbox.InstallFolder() + "Templates/Maps";
        std::filesystem::create_directories(maps);
        for (const char* name : {"List.xsl", "Tree.xsl"})
            std::ofstream(maps / name) << "<xsl:stylesheet/>";
        if (seeded) {
            // The font values are written and the other settings handle is closed before
            // CreateGlobalPrefs runs.
            SettingsKeyId key = m_sandbox.Other().CreateKey(kSettingsKeyPath);
            m_sandbox.Other().SetString(key, "MapFontName", "Mono");
            m_sandbox.Other().SetDword(key, "MapFontPointSize", 10);
            m_sandbox.CloseOther();
        }
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
    }
    // Every test calls StartSettings first, and the global prefs it creates are destroyed here.
    void TearDown() override { DestroyGlobalPrefs(); }

    SettingsSandbox m_sandbox;
};

// The ten parameter records of the listings: "depth", "showTitles", then eight empty ones.
struct RawParams {
    explicit RawParams(const std::map<std::string, std::string>& listing)
    {
        // listing.at throws when a section is missing from the listing.
        records.push_back(RawParam(listing.at("param-depth")));
        records.push_back(RawParam(listing.at("param-titles")));
        while (records.size() < CXmlMapStyle::kParamCount)
            records.push_back(RawParam(listing.at("param-empty")));
    }
    std::vector<const CPersistentObj*> References() const
    {
        // The pointers point into records. They stay valid only while this object lives and
        // records is not resized.
        std::vector<const CPersistentObj*> references;
        for (const RawRecord& record : records)
            references.push_back(&record);
        return references;
    }
    std::vector<RawRecord> records;
};

// The golden documents are seeds of the record fuzz target.
std::string SeedPath(const std::string& name)
{
    // Each golden document is also checked against its checked-in seed file.
    return std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_crawl_records/" + name;
}

std::string WriteBack(const CMapStyle& style)
{
    // The style is written alone, and the body of record 1, the style itself, is returned.
    return BodyOf(WriteDocument(&style), 1);
}

} // namespace

TEST_F(StyleRecordTest, GoldenBodies)
{
    StartSettings(false);
    const CPrefs& prefs = GetGlobalPrefs();

    auto err = NewErrMapStyle();
    std::string errDoc = WriteDocument(err.get());
    EXPECT_EQ(BodyOf(errDoc, 1), ReadListingSections("err_style.hex").at("golden"));
    EXPECT_EQ(GetUInt32(errDoc, TocFieldAt(errDoc, 1, kFieldTag)), MakeTag("ErrS"));
    ExpectCheckedInFile(SeedPath("err_style.qchk"), errDoc);

    CSimErrMapStyle sim(prefs);
    // Non-default values make the body differ from a default style's body.
    sim.SetSpacing(3);
    sim.SetDropHeight(4);
    sim.SetShowWhatsNew(0);
    std::string simDoc = WriteDocument(&sim);
    std::string simGolden = ReadListingSections("sim_style.hex").at("golden");
    EXPECT_EQ(BodyOf(simDoc, 1), simGolden);
    EXPECT_EQ(GetUInt32(simDoc, TocFieldAt(simDoc, 1, kFieldTag)), MakeTag("SimS"));
    ExpectCheckedInFile(SeedPath("sim_style.qchk"), simDoc);
    // The issue map's style comes back as a tower map style.
    auto simRead = LoadDocument<CMapStyle>(simDoc);
    ASSERT_EQ(simRead.error, 0u);
    EXPECT_EQ(simRead.root->GetKind(), kSimMapStyleKind);
    // Writing the loaded style again gives the golden bytes once more.
    EXPECT_EQ(WriteBack(*simRead.root), simGolden);

    auto xmlListing = ReadListingSections("xml_style.hex");
    CXmlMapStyle xml(prefs);
    // A new XML style starts at kind 100, bound to List.xsl, the first installed template.
    EXPECT_EQ(xml.GetKind(), 100);
    EXPECT_EQ(xml.GetTemplateName(), "List.xsl");
    xml.SetTemplate(101, "Tree.xsl");
    xml.GetParam(0).name = "depth";
    xml.GetParam(0).value = 3;
    xml.GetParam(0).label = "Depth"; // not stored
    xml.GetParam(1).name = "showTitles";
    xml.GetParam(1).value = 1;
    std::string xmlDoc = WriteDocument(&xml);
    EXPECT_EQ(BodyOf(xmlDoc, 1), xmlListing.at("golden"));
    ExpectCheckedInFile(SeedPath("xml_style.qchk"), xmlDoc);
    // Record 1 is the style. Records 2 and 3 hold the two parameters that were set, and records 4
    // to 11 hold the eight empty ones, each tagged "XmlP".
    EXPECT_EQ(BodyOf(xmlDoc, 2), xmlListing.at("param-depth"));
    EXPECT_EQ(BodyOf(xmlDoc, 3), xmlListing.at("param-titles"));
    for (uint32_t id = 4; id <= 11; ++id) {
        EXPECT_EQ(BodyOf(xmlDoc, id), xmlListing.at("param-empty")) << id;
        EXPECT_EQ(GetUInt32(xmlDoc, TocFieldAt(xmlDoc, id, kFieldTag)), MakeTag("XmlP"));
    }
    auto xmlRead = LoadDocument<CXmlMapStyle>(xmlDoc);
    ASSERT_EQ(xmlRead.error, 0u);
    // Nothing in the document was left unread.
    EXPECT_TRUE(xmlRead.untaken.empty());
    // The label is cleared because it is not stored, so the two descriptions can match.
    xml.GetParam(0).label.clear();
    EXPECT_EQ(Describe(*xmlRead.root), Describe(xml));
    // Parameters read in place where the stream stands (format 1) and in the other byte order.
    for (WriteFormat format : {WriteFormat{1, false}, WriteFormat{2, true}}) {
        auto other = LoadDocument<CXmlMapStyle>(WriteDocument(&xml, format));
        ASSERT_EQ(other.error, 0u);
        EXPECT_EQ(Describe(*other.root), Describe(xml));
    }
}

TEST_F(StyleRecordTest, EveryVersionReadsAndWritesTheCurrentLayout)
{
    StartSettings(true);
    struct Case {
        const char* file;
        uint32_t tag;
        uint16_t version;
        const char* input;
        const char* written;
    };
    // Some versions share one input listing, such as ErrS 1 and 2. "written" is what the current
    // writer emits, which equals the input from ErrS 7 and SimS or XmlS 8 on.
    const Case cases[] = {
        {"err_style.hex", MakeTag("ErrS"), 1, "v1", "v1-written"},
        {"err_style.hex", MakeTag("ErrS"), 2, "v1", "v1-written"},
        {"err_style.hex", MakeTag("ErrS"), 3, "v3", "v3-written"},
        {"err_style.hex", MakeTag("ErrS"), 4, "v3", "v3-written"},
        {"err_style.hex", MakeTag("ErrS"), 5, "v5", "v5-written"},
        {"err_style.hex", MakeTag("ErrS"), 6, "v5", "v5-written"},
        {"err_style.hex", MakeTag("ErrS"), 7, "v7", "v7"},
        {"err_style.hex", MakeTag("ErrS"), 8, "v7", "v7"},
        {"sim_style.hex", MakeTag("SimS"), 4, "v4", "v4-written"},
        {"sim_style.hex", MakeTag("SimS"), 5, "v5", "v5-written"},
        {"sim_style.hex", MakeTag("SimS"), 6, "v6", "v6-written"},
        {"sim_style.hex", MakeTag("SimS"), 7, "v7", "v7-written"},
        {"sim_style.hex", MakeTag("SimS"), 8, "v8", "v8"},
        {"xml_style.hex", MakeTag("XmlS"), 5, "v5", "v5-written"},
        {"xml_style.hex", MakeTag("XmlS"), 8, "v8", "v8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " version " + std::to_string(c.version));
        auto listing = ReadListingSections(c.file);
        std::string input = listing.at(c.input);
        bool xml = c.tag == MakeTag("XmlS");
        // The parameter records are used only for XML styles.
        RawParams params(ReadListingSections("xml_style.hex"));
        // The references of a style's own part are written by the stream, which numbers them.
        RawRecord record = BodyRecord(c.tag, c.version, xml ? input.substr(0, input.size() - kReferencesSize) : input,
                                      xml ? params.References() : std::vector<const CPersistentObj*>{});
        std::string document = WriteDocument(&record);
        // The rebuilt body must match the listing byte for byte before loading means anything.
        ASSERT_EQ(BodyOf(document, 1), input);

        auto loaded = LoadDocument<CMapStyle>(document);
        ASSERT_EQ(loaded.error, 0u);
        ASSERT_TRUE(loaded.root);
        EXPECT_EQ(loaded.root->GetClassTag(), c.tag);
        std::string again = WriteDocument(loaded.root.get());
        EXPECT_EQ(BodyOf(again, 1), listing.at(c.written));
        if (xml) {
            // The loaded XML style is bound to kind 101.
            EXPECT_EQ(loaded.root->GetKind(), 101);
            EXPECT_EQ(BodyOf(again, 2), listing.at("param-depth"));
            EXPECT_EQ(BodyOf(again, 3), listing.at("param-titles"));
            EXPECT_EQ(BodyOf(again, 11), listing.at("param-empty"));
        }
        // Only ErrS version 2 is checked for defaults: the Template.htm path under the install
        // folder, and the seeded font "Mono" at 10 points.
        if (c.tag == MakeTag("ErrS") && c.version == 2) {
            EXPECT_EQ(loaded.root->GetShowErrors(), 1);
            EXPECT_EQ(loaded.root->GetTemplatePath(), m_sandbox.InstallFolder() + "Templates/Template.htm");
            EXPECT_EQ(loaded.root->GetFontName(), "Mono");
            EXPECT_EQ(loaded.root->GetFontPointSize(), 10);
        }
        // For sim styles up to version 7, the depth is 3 and the spacing is 4 for version 4 and 7
        // otherwise.
        if (auto* sim = dynamic_cast<CSimMapStyle*>(loaded.root.get()); sim != nullptr && c.version <= 7) {
            EXPECT_EQ(sim->GetDepth(), 3);
            EXPECT_EQ(sim->GetSpacing(), c.version == 4 ? 4 : 7);
        }
    }
}

TEST_F(StyleRecordTest, ReadStylesNameOnlyInstalledTemplates)
{
    StartSettings(false);
    struct Case {
        std::vector<std::string> installed;
        int32_t kind;
        const char* name;
        int32_t boundKind;
        const char* boundName;
    };
    // The stored name decides the binding. Tree.xsl gives 101 even when stored as kind 100, and a
    // name that is not installed falls back to List.xsl at 100. With nothing installed, the style
    // gets kind 100 and an empty name.
    const Case cases[] = {
        {{"List.xsl", "Tree.xsl"}, 100, "Tree.xsl", 101, "Tree.xsl"},
        {{"List.xsl", "Tree.xsl"}, 150, "Gone.xsl", 100, "List.xsl"},
        {{"List.xsl", "Tree.xsl"}, 50, "../evil.xsl", 100, "List.xsl"},
        {{}, 101, "../evil.xsl", 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The style is made without prefs and written before the installed list is set.
        CXmlMapStyle style;
        style.SetTemplate(c.kind, c.name);
        std::string document = WriteDocument(&style);
        // The installed list changes between writing and loading, so only what is installed at
        // read time counts.
        GetGlobalPrefs().xslTemplates.SetItems(c.installed);
        auto loaded = LoadDocument<CXmlMapStyle>(document);
        ASSERT_EQ(loaded.error, 0u);
        EXPECT_EQ(loaded.root->GetKind(), c.boundKind);
        EXPECT_EQ(loaded.root->GetTemplateName(), c.boundName);
    }
}

TEST_F(StyleRecordTest, DamagedRecordsGiveClearErrors)
{
    StartSettings(false);
    auto xmlListing = ReadListingSections("xml_style.hex");
    // This is the own part of the v8 listing, with its references cut off.
    std::string xmlOwnPart = xmlListing.at("v8").substr(0, xmlListing.at("v8").size() - kReferencesSize);
    RawRecord param = RawParam(xmlListing.at("param-depth"));
    CLink link(LinkNormal, "http://h.test/", nullptr);

    // A link object stands where the first parameter record belongs.
    RawRecord linkParam =
        BodyRecord(MakeTag("XmlS"), 8, xmlOwnPart,
                   {&link, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    // Both references name one record.
    RawRecord sameParamTwice =
        BodyRecord(MakeTag("XmlS"), 8, xmlOwnPart,
                   {&param, &param, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    // Four numbers, then a template path of 255 bytes of which the body holds two.
    std::string cut =
        ReadListingSections("err_style.hex").at("v1") + std::string(8, '\0') + std::string("\xFF\0\0\0ab", 6);
    // It is written as version 8.
    RawRecord cutText = BodyRecord(MakeTag("ErrS"), 8, cut);
    std::string newer = WriteDocument(NewErrMapStyle().get());
    // The version field in the table of contents is raised to 9 after writing.
    PutUInt16(newer, TocFieldAt(newer, 1, kFieldVersion), 9);

    struct Case {
        const char* what;
        std::string document;
        uint32_t error;
    };
    // The three broken bodies share one error code, and the too-new version has its own.
    const Case cases[] = {
        {"a parameter that is a link", WriteDocument(&linkParam), 0xE000D},
        {"one parameter read twice", WriteDocument(&sameParamTwice), 0xE000D},
        {"a style of version 9", newer, 0xE000F},
        {"a text beyond the body", WriteDocument(&cutText), 0xE000D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This guards against a case whose document was never built.
        ASSERT_FALSE(c.document.empty());
        EXPECT_EQ(LoadDocument<CMapStyle>(c.document).error, c.error);
    }
}
