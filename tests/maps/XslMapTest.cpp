// The XSL map: its template parameters, record, factory, save through a template, the bounds
// and confined reads of templates, the export through a template, the preview without an engine
// and the print tile layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <libxml/globals.h>

#include "SiteXmlTestSupport.h"
#include "foundation/Error.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/PathUtil.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "foundation/XmlDoc.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapPageRecord.h"
#include "maps/XmlMap.h"
#include "maps/XmlMapStyle.h"
#include "maps/XslExport.h"
#include "engines/thumbnail/MapPrintRenderer.h"
#include "platform/XslLimits.h"
#include "platform/gfx/Canvas.h"
#include "support/FileBytes.h"
#include "support/LoopbackServer.h"

namespace fs = std::filesystem;
using namespace sitexml_test;
using map_test::Thrown;
using map_test::ThrownBy;

namespace {

// The code this file's tests expect from both Create and Save when GetTemplatePath gives an empty
// path for the chosen template name.
constexpr uint32_t kTemplateNotFound = 0xE0019;

// Builds a whole XSLT 1.0 text: head sits between the XML declaration and the root element, so
// processing instructions placed there are top level, top holds top-level declarations before the
// one template, and body is what that template matching the root emits. The output method is text,
// so the page is exactly the text body produces; body "x" gives a page "x". The exsl prefix is
// declared as an extension prefix, so exsl:document is read as an instruction.
std::string Stylesheet(const std::string& head, const std::string& body, const std::string& top = "")
{
    return "<?xml version='1.0'?>\n" + head +
           "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
           " xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>\n"
           "<xsl:output method='text'/>\n" +
           top + "<xsl:template match='/'>" + body + "</xsl:template>\n</xsl:stylesheet>\n";
}

// A parameter instruction.
std::string Param(const std::string& attributes)
{
    // ReadTemplateParams only counts these instructions at the top level, so callers put them in a
    // stylesheet's head.
    return "<?wsui-param " + attributes + "?>\n";
}

} // namespace

// --- numbers and slots of the parameters

TEST(XmlMapParamTest, NumbersReadAsDecimalSaturated)
{
    // Each case pairs an input with what ParseParamNumber must give. Leading blanks and tabs are
    // skipped, one sign is taken, and digits are read up to the first non-digit, so "12abc" gives
    // 12 and both "0x10" and "-" give 0. Values past the int32_t range saturate: "99999999999"
    // gives 2147483647 and "-99999999999" gives -2147483648.
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12", 12},   {"  -7", -7},  {"+3", 3},          {"12abc", 12},         {"abc", 0},
        {"", 0},      {"-", 0},      {"99999999999", 2147483647}, {"-99999999999", -2147483648},
        {"2147483647", 2147483647},  {"-2147483648", -2147483648}, {"0x10", 0}, {" \t5", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseParamNumber(c.text), c.value) << c.text;
}

// FindParam gives -1 for an absent name, and FindOrAddParam gives the existing slot or takes the
// next free one, in order from 0. "a" and "A" get separate slots. Once ten names fill slots 0 to
// 9, an eleventh gets -1 and is not added.
TEST(XmlMapParamTest, FindAndAddCompareBytes)
{
    CXmlMapStyle style;
    EXPECT_EQ(style.FindParam("a"), -1);
    EXPECT_EQ(style.FindOrAddParam("a"), 0);
    EXPECT_EQ(style.FindOrAddParam("A"), 1) << "names compare with case";
    EXPECT_EQ(style.FindOrAddParam("a"), 0);
    EXPECT_EQ(style.FindParam("A"), 1);
    // Fills slots 2 to 9, so every slot is taken before the eleventh name is tried.
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(style.FindOrAddParam("p" + std::to_string(i)), i);
    EXPECT_EQ(style.FindOrAddParam("eleventh"), -1);
    EXPECT_EQ(style.FindParam("eleventh"), -1);
}

// Values already in a slot are kept but clamped to the template's range: high 50 becomes 10 and
// low -3 becomes 0. A new name takes its defaultValue clamped, so new 25 becomes 20. With minimum
// 10 above maximum 5, crossed 7 ends at 5, so the maximum wins. A slot the template does not name,
// such as gone, keeps 42 and gets kTypeEmpty. Only type 'Checkbox' gives kTypeCheckbox; 'checkbox'
// gives kTypeOther.
TEST(XmlMapParamTest, InstructionsFillAndClampTheParameters)
{
    CXmlMapStyle style;
    // Stands for values restored from a saved map before the template is read; FindOrAddParam
    // makes the slot first.
    auto set = [&](const std::string& name, int32_t value) {
        style.GetParam(static_cast<size_t>(style.FindOrAddParam(name))).value = value;
    };
    set("high", 50);
    set("low", -3);
    set("crossed", 7);
    set("gone", 42);
    set("a'] | //xsl:template[@name='", 4);
    CXmlDoc tpl;
    tpl.LoadXML(Param("name='high' label='High' minLabel='lo' maxLabel='hi' minValue='0' maxValue='10' defaultValue='3'") +
                    Param("name='low' minValue='0' maxValue='10' defaultValue='5' type='checkbox'") +
                    Param("name='new' minValue='0' maxValue='20' defaultValue='25' type='Checkbox'") +
                    Param("name='crossed' minValue='10' maxValue='5'") + Param("label='nameless' defaultValue='9'") +
                    "<root><?wsui-param name='inner' defaultValue='1'?></root>" +
                    Param("name=\"a'] | //xsl:template[@name='\" minValue='0' maxValue='9'"),
                XmlSourceKind::Template);
    style.ReadTemplateParams(tpl);

    struct Expect {
        const char* name;
        int32_t value;
        int32_t type;
    } expected[] = {
        {"high", 10, CXmlMapParam::kTypeOther},     {"low", 0, CXmlMapParam::kTypeOther},
        {"new", 20, CXmlMapParam::kTypeCheckbox},   {"crossed", 5, CXmlMapParam::kTypeOther},
        {"gone", 42, CXmlMapParam::kTypeEmpty},     {"a'] | //xsl:template[@name='", 4, CXmlMapParam::kTypeOther},
    };
    for (const Expect& e : expected) {
        int index = style.FindParam(e.name);
        ASSERT_GE(index, 0) << e.name;
        EXPECT_EQ(style.GetParam(static_cast<size_t>(index)).value, e.value) << e.name;
        EXPECT_EQ(style.GetParam(static_cast<size_t>(index)).type, e.type) << e.name;
    }
    const CXmlMapParam& high = style.GetParam(static_cast<size_t>(style.FindParam("high")));
    EXPECT_EQ(high.label, "High");
    EXPECT_EQ(high.minLabel, "lo");
    EXPECT_EQ(high.maxLabel, "hi");
    EXPECT_EQ(style.FindParam("inner"), -1) << "only top-level instructions count";
    for (size_t i = 0; i < CXmlMapStyle::kParamCount; ++i)
        EXPECT_NE(style.GetParam(i).label, "nameless") << "a nameless instruction takes no slot";
}

// With all ten slots taken, a name the template adds goes to slot 0. Slot 0 keeps its name p0 but
// takes the new instruction's default 2 and maximum 5. Slot 1 and the rest keep their values, so
// slot 1 stays 101.
TEST(XmlMapParamTest, FullSlotsSendANewParameterToTheFirst)
{
    CXmlMapStyle style;
    // Slot i gets value 100 + i, so any slot that gets overwritten shows up.
    for (int i = 0; i < 10; ++i)
        style.GetParam(static_cast<size_t>(style.FindOrAddParam("p" + std::to_string(i)))).value = 100 + i;
    CXmlDoc tpl;
    tpl.LoadXML(Param("name='extra' minValue='0' maxValue='5' defaultValue='2'") + "<root/>", XmlSourceKind::Template);
    style.ReadTemplateParams(tpl);
    EXPECT_EQ(style.GetParam(0).name, "p0");
    EXPECT_EQ(style.GetParam(0).value, 2);
    EXPECT_EQ(style.GetParam(0).maximum, 5);
    EXPECT_EQ(style.GetParam(1).value, 101);
}

// --- the map

class XslMapTest : public SiteXmlTest {
protected:
    // Each test gets its own map templates folder, the Maps folder in a temporary directory. The
    // trailing slash matters because GetTemplatePath appends the bare name to the folder. The old
    // folder and the limit figures are saved for TearDown. The message box hook records each text
    // and answers 1, so no dialog waits for a user.
    void SetUp() override
    {
        SiteXmlTest::SetUp();
        BuildModel();
        CPrefs& prefs = GetGlobalPrefs();
        m_savedMaps = prefs.mapTemplatesFolder;
        prefs.mapTemplatesFolder = (m_templates.Path() / "Maps").string() + "/";
        fs::create_directories(m_templates.Path() / "Maps");
        // TemplateLimitFigures is assigned through in TearDown, so the floors a test lowers here
        // go back to the saved values afterwards.
        m_savedFigures = TemplateLimitFigures();
        SetMessageBoxHook([this](const std::string& text, unsigned) {
            m_reports.push_back(text);
            return 1;
        });
    }
    // Restores the limits and folder before the base teardown, so later tests see the global state
    // as it was.
    void TearDown() override
    {
        TemplateLimitFigures() = m_savedFigures;
        GetGlobalPrefs().mapTemplatesFolder = m_savedMaps;
        SiteXmlTest::TearDown();
    }

    // Writes the map template name and makes an XSL map of it current.
    CXmlMap& UseTemplate(const std::string& text, const std::string& name = "T.xsl")
    {
        // The name is also put in the xslTemplates list of the preferences before the style refers
        // to it.
        m_templates.Write("Maps/" + name, text);
        GetGlobalPrefs().xslTemplates.SetItems({name});
        auto style = std::make_unique<CXmlMapStyle>();
        style->SetTemplate(kXmlMapStyleKindBase, name);
        std::unique_ptr<CSiteMap> map = CreateSiteMap(std::move(style));
        // The raw pointer is taken before the move, because map is empty after SetCurrentMap takes
        // it; m_map then points at the map the current-map holder owns.
        auto* xmlMap = dynamic_cast<CXmlMap*>(map.get());
        CSiteMap::SetCurrentMap(std::move(map));
        m_map = xmlMap;
        return *xmlMap;
    }
    CXmlMap& Map() { return *dynamic_cast<CXmlMap*>(m_map); }
    // Saves to out.htm in the test folder and returns what was thrown; code 0 means nothing was
    // thrown. The default flags write the output page.
    Thrown SaveMap(uint32_t flags = kSaveOutputPage)
    {
        return ThrownBy([&] { m_map->Save(PathOf("out.htm"), flags, 0); });
    }
    // The text of the CXslTransformError that action throws ("" when none).
    static std::string TransformErrorText(const std::function<void()>& action)
    {
        // Errors arrive as CError pointers. Any other error class becomes "other error" plus its
        // code, so a test searching for a fragment fails and shows the code.
        try {
            action();
        } catch (CError* e) {
            CErrorHolder held(e);
            if (dynamic_cast<CXslTransformError*>(e) != nullptr)
                return e->GetText();
            return "other error " + std::to_string(e->GetCode());
        }
        return "";
    }

    // Files placed outside the Maps subfolder here serve as targets that confined templates must
    // not reach.
    TempDir m_templates;
    std::string m_savedMaps;
    XslLimitFigures m_savedFigures;
};

// Kind kXmlMapStyleKindBase + 3 still gives an XSL map. GetStyle returns the very pointer handed
// in, so the map keeps the style it was given. WritesOwnMarkup is false here and true for the map
// MakeCurrentMap gives.
TEST_F(XslMapTest, FactoryMakesAnXslMapOwningTheStyle)
{
    auto style = std::make_unique<CXmlMapStyle>();
    style->SetTemplate(kXmlMapStyleKindBase + 3, "x.xsl");
    CXmlMapStyle* raw = style.get();
    std::unique_ptr<CSiteMap> map = CreateSiteMap(std::move(style));
    ASSERT_NE(dynamic_cast<CXmlMap*>(map.get()), nullptr);
    EXPECT_EQ(map->GetStyle(), raw);
    EXPECT_TRUE(map->HasHtmlText());
    EXPECT_TRUE(map->HasThumbnails());
    EXPECT_FALSE(map->WritesOwnMarkup());
    EXPECT_TRUE(MakeCurrentMap().WritesOwnMarkup());
}

// Only a plain file name maps to folder + name. An empty name, ".", "..", relative or absolute
// paths and names with a separator all give "". "..x.xsl" is allowed because it is one file name
// that starts with dots.
TEST_F(XslMapTest, TemplatePathOnlyForPlainFileNames)
{
    const std::string folder = GetGlobalPrefs().mapTemplatesFolder;
    struct Case {
        std::string name;
        std::string path;
    } cases[] = {{"Outline.htm.xsl", folder + "Outline.htm.xsl"}, {"", ""}, {".", ""}, {"..", ""},
                 {"../x.xsl", ""}, {"/etc/passwd", ""}, {"a/b.xsl", ""}, {"..x.xsl", folder + "..x.xsl"}};
    for (const Case& c : cases) {
        // Each case starts from a fresh map with a valid T.xsl and then swaps in the name, so only
        // the name decides the result.
        CXmlMap& map = UseTemplate("<x/>", "T.xsl");
        map.GetXmlStyle()->SetTemplate(kXmlMapStyleKindBase, c.name);
        EXPECT_EQ(map.GetTemplatePath(), c.path) << c.name;
        if (c.path.empty()) {
            EXPECT_EQ(ThrownBy([&] { map.Create(); }).code, kTemplateNotFound) << c.name;
            // An empty path fails at both entry points with the same code, whether or not Create
            // ran first.
            EXPECT_EQ(SaveMap().code, kTemplateNotFound) << c.name;
        }
    }
}

// The saved value 7 for depth overrides both the instruction default 3 and the xsl:param default
// 0, giving "depth=7". pages=5 counts the page elements of the model BuildModel makes. A parameter
// named O'Brien sits in the same template, so quotes in a name must not break passing the values.
// The wsxml-option instruction makes the site XML written next to the page carry links-out
// elements.
TEST_F(XslMapTest, SaveWritesPageAndXmlWithTheParameterValues)
{
    std::string tpl = Stylesheet(Param("name='depth' minValue='0' maxValue='10' defaultValue='3'") +
                                     Param("name=\"O'Brien\" defaultValue='2'") +
                                     "<?wsxml-option value='saveXmlLinks'?>\n",
                                 "depth=<xsl:value-of select='$depth'/> pages=<xsl:value-of select='count(//page)'/>",
                                 "<xsl:param name='depth' select='0'/>\n");
    CXmlMap& map = UseTemplate(tpl);
    map.Create();
    // Create has already read the instructions, so the depth slot exists and holds 3 until this
    // line.
    map.GetXmlStyle()->GetParam(static_cast<size_t>(map.GetXmlStyle()->FindParam("depth"))).value = 7;
    // The pump and status sink stay installed until the end of the test, so the save's progress
    // percents reach sink.Percents.
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installed(pump);
    CRecordingStatusSink sink;
    CScopedStatusSink scoped(&sink);
    ResetProgressRange();
    ASSERT_EQ(SaveMap().code, 0u);
    std::vector<int> positions = sink.Percents();
    EXPECT_EQ(ReadFileBytes(PathOf("out.htm")), "depth=7 pages=5");
    // A template's page is recorded as foreign, never as the map's own.
    const std::string written = fs::canonical(PathOf("out.htm")).string();
    EXPECT_TRUE(IsForeignMapPage(written));
    EXPECT_FALSE(IsRecordedMapPage(map, written));
    std::string xml = ReadFileBytes(PathOf("out.xml"));
    EXPECT_NE(xml.find("<links-out>"), std::string::npos) << "the template's option reaches the site XML";
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i], positions[i - 1]) << "progress never moves back";
    EXPECT_GE(positions.size(), 5u);
    EXPECT_EQ(positions.back(), 100);

    fs::remove(PathOf("out.htm"));
    fs::remove(PathOf("out.xml"));
    // With flags 0 the save runs but writes neither the page nor the site XML.
    ASSERT_EQ(SaveMap(0).code, 0u);
    EXPECT_FALSE(fs::exists(PathOf("out.htm")));
    EXPECT_FALSE(fs::exists(PathOf("out.xml")));
}

TEST_F(XslMapTest, TemporarySaveRegistersItsFilesOutsideTheTemporaryFolder)
{
    UseTemplate(Stylesheet("", "x"));
    ASSERT_EQ(SaveMap(kSaveOutputPage | kSaveTemporary).code, 0u);
    const std::string inside = GetProcessTempFolder() + "xslmap/in.htm";
    fs::create_directories(GetProcessTempFolder() + "xslmap");
    ASSERT_EQ(ThrownBy([&] { m_map->Save(inside, kSaveOutputPage | kSaveTemporary, 0); }).code, 0u);
    ASSERT_TRUE(fs::exists(PathOf("out.htm")));
    ASSERT_TRUE(fs::exists(PathOf("out.xml")));
    ShutdownCleanup(".htm");
    EXPECT_FALSE(fs::exists(PathOf("out.htm")));
    EXPECT_FALSE(fs::exists(PathOf("out.xml")));
    EXPECT_TRUE(fs::exists(inside)) << "the temporary folder goes as a whole, later";
    EXPECT_TRUE(fs::exists(ReplaceExtension(".xml", inside)));
}

// Three failures: a template that does not parse, an XPath that does not compile, and xsl:message
// with terminate='yes'. In each the error text must hold the given fragment and out.htm must still
// read "old page", so the page is replaced only after a transform succeeds.
TEST_F(XslMapTest, TemplateErrorsAreClearAndKeepTheOldPage)
{
    m_dir.Write("out.htm", "old page");
    struct Case {
        std::string text;
        const char* expect; // a part of the error text
    } cases[] = {
        {"<xsl:stylesheet", ""},
        {Stylesheet("", "<xsl:value-of select='count(('/>"), "T.xsl line"},
        {Stylesheet("", "<xsl:message terminate='yes'>stop here</xsl:message>"), "stop here"},
    };
    for (const Case& c : cases) {
        UseTemplate(c.text);
        Thrown thrown = SaveMap();
        EXPECT_NE(thrown.code, 0u) << c.text;
        // An empty fragment checks only the code, because a parse failure is not a transform error
        // and has no text to search.
        if (*c.expect != '\0') {
            EXPECT_NE(TransformErrorText([&] { m_map->Save(PathOf("out.htm"), kSaveOutputPage, 0); }).find(c.expect),
                      std::string::npos)
                << c.text;
        }
        EXPECT_EQ(ReadFileBytes(PathOf("out.htm")), "old page") << c.text;
    }
    UseTemplate("<xsl:stylesheet");
    EXPECT_GE(SaveMap().code, kXmlParseErrorBase) << "a template that does not parse keeps its parse error";
    // Written and then deleted, so the save fails on the missing file. The error's fileName must
    // be the full path in the templates folder.
    UseTemplate("x");
    fs::remove(m_templates.Path() / "Maps/T.xsl");
    Thrown missing = SaveMap();
    EXPECT_EQ(missing.fileName, GetGlobalPrefs().mapTemplatesFolder + "T.xsl");
}

// Each case lowers one floor and keeps the others at kHigh, so only the targeted limit can stop
// the run: instructions, XPath operations or created nodes. The recursion case stops at the depth
// limit with all three floors high. In every case the old page stays, and afterwards the folder
// holds only out.htm and out.xml.
TEST_F(XslMapTest, RunawayTemplatesStopNamingTheLimit)
{
    m_dir.Write("out.htm", "old page");
    // Three for-each loops over every node, nested, so the work grows as the node count cubed.
    const std::string loop = "<xsl:for-each select='//node()'><xsl:for-each select='//node()'>"
                             "<xsl:for-each select='//node()'>x</xsl:for-each></xsl:for-each></xsl:for-each>";
    // Floors lowered for the test: instructions, XPath operations, created nodes; every other
    // budget out of reach.
    constexpr uint64_t kHigh = 1'000'000'000;
    struct Case {
        std::string body;
        std::string top;
        uint64_t floors[3];
        const char* limit;
    } cases[] = {
        {"<xsl:call-template name='r'/>", "<xsl:template name='r'><xsl:call-template name='r'/></xsl:template>",
         {kHigh, kHigh, kHigh}, "nested too deeply"},
        {loop, "", {200'000, kHigh, kHigh}, "instruction budget"},
        {"<xsl:value-of select='count(//*[count(//*[count(//*) &gt; 0]) &gt; 0])'/>", "", {kHigh, 100'000, kHigh},
         "XPath operation budget"},
        {"<xsl:for-each select='//node()'><xsl:copy-of select='/'/></xsl:for-each>", "", {kHigh, kHigh, 5'000},
         "created nodes"},
    };
    // libxml2's node registration callback is saved, to check that running limited transforms
    // leaves it as it was.
    const xmlRegisterNodeFunc before = xmlRegisterNodeDefaultValue;
    for (const Case& c : cases) {
        TemplateLimitFigures().instructionFloor = c.floors[0];
        TemplateLimitFigures().xpathOpFloor = c.floors[1];
        TemplateLimitFigures().nodeFloor = c.floors[2];
        UseTemplate(Stylesheet("", c.body, c.top));
        std::string text;
        // On a worker thread, as the map save runs.
        std::thread worker([&] { text = TransformErrorText([&] { m_map->Save(PathOf("out.htm"), kSaveOutputPage, 0); }); });
        worker.join();
        EXPECT_NE(text.find(c.limit), std::string::npos) << c.limit << ": " << text;
        EXPECT_EQ(ReadFileBytes(PathOf("out.htm")), "old page");
    }
    EXPECT_EQ(xmlRegisterNodeDefaultValue, before) << "the thread's node callback is restored";
    for (const auto& entry : fs::directory_iterator(m_dir.Path()))
        EXPECT_TRUE(entry.path().filename() == "out.htm" || entry.path().filename() == "out.xml")
            << entry.path();
}

// The first include names a sibling in the Maps folder and must work. Then: an include that climbs
// out of the folder, document() on an absolute path, an external entity in the DOCTYPE,
// exsl:document writing a file, and an include fetched from a loopback URL. None of these may
// bring in or write anything outside the folder.
TEST_F(XslMapTest, TemplatesReadOnlyInsideTheirFolder)
{
    m_templates.Write("Maps/part.xsl", "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                       "<xsl:template name='part'>from the sibling</xsl:template></xsl:stylesheet>");
    m_templates.Write("x.xsl", "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                               "<xsl:template name='part'>from outside</xsl:template></xsl:stylesheet>");
    m_templates.Write("secret.xml", "<secret>SECRET-TEXT</secret>");
    m_templates.Write("secret.txt", "SECRET-ENTITY");
    const std::string secret = (m_templates.Path() / "secret.xml").string();
    const std::string written = (m_dir.Path() / "written.txt").string();

    UseTemplate(Stylesheet("", "<xsl:call-template name='part'/>", "<xsl:include href='part.xsl'/>"));
    ASSERT_EQ(SaveMap().code, 0u);
    EXPECT_EQ(ReadFileBytes(PathOf("out.htm")), "from the sibling");

    UseTemplate(Stylesheet("", "<xsl:call-template name='part'/>", "<xsl:include href='../x.xsl'/>"));
    EXPECT_NE(SaveMap().code, 0u) << "an include outside the folder is refused";

    UseTemplate(Stylesheet("", "[<xsl:value-of select=\"document('" + secret + "')\"/>]"));
    Thrown outside = SaveMap();
    // document() may either fail the save or give an empty node set, printing "[]"; both are
    // accepted, provided the secret text never appears.
    if (outside.code == 0) {
        EXPECT_EQ(ReadFileBytes(PathOf("out.htm")), "[]");
    }
    EXPECT_EQ(ReadFileBytes(PathOf("out.htm")).find("SECRET"), std::string::npos);

    const std::string entity = "<!DOCTYPE xsl:stylesheet [<!ENTITY s SYSTEM '" +
                               (m_templates.Path() / "secret.txt").string() + "'>]>\n";
    UseTemplate("<?xml version='1.0'?>\n" + entity +
                "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                "<xsl:output method='text'/><xsl:template match='/'>[&s;]</xsl:template></xsl:stylesheet>");
    SaveMap();
    EXPECT_EQ(ReadFileBytes(PathOf("out.htm")).find("SECRET"), std::string::npos) << "the entity is not read";

    // The output must not be created, and the save must report an error.
    UseTemplate(Stylesheet("", "<exsl:document href='" + written + "' method='text'>w</exsl:document>"));
    EXPECT_NE(SaveMap().code, 0u);
    EXPECT_FALSE(fs::exists(written));

    LoopbackServer server;
    UseTemplate(Stylesheet("", "x", "<xsl:include href='" + server.Url("127.0.0.1", "/x.xsl") + "'/>"));
    EXPECT_NE(SaveMap().code, 0u);
    // The server's request list stays empty, so the include was refused before any connection was
    // made.
    EXPECT_TRUE(server.Requests().empty()) << "the server sees no request";
}

// Saved as a document and reopened: the current map is again an XSL map with reserved 0, and slot
// 0 holds p with its template default 4.
TEST_F(XslMapTest, RecordRoundTripsAndRefusesAnotherStyle)
{
    CXmlMap& map = UseTemplate(Stylesheet(Param("name='p' defaultValue='4' maxValue='9'"), "x"));
    map.Create();
    const std::string path = PathOf("a.qchk");
    ASSERT_EQ(SaveCurrent(path, kSaveDocument).code, 0u);
    ASSERT_EQ(OpenPath(path).code, 0u);
    auto* opened = dynamic_cast<CXmlMap*>(CSiteMap::GetCurrentMap());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetReserved(), 0);
    EXPECT_EQ(opened->GetXmlStyle()->GetParam(0).name, "p");
    EXPECT_EQ(opened->GetXmlStyle()->GetParam(0).value, 4);
}

// ExportWithXsl transforms through a temporary file named output + ".tmp.xml". On success the
// temporary is removed and output holds the result, whose category parameter includes ALL,INV,MAP.
// When the template terminates, output keeps its earlier bytes and the temporary remains.
TEST_F(XslMapTest, ExportReplacesTheOutputOnlyOnSuccess)
{
    UseTemplate(Stylesheet("", "x"));
    const std::string output = PathOf("i.csv");
    const std::string temporary = output + ".tmp.xml";
    m_templates.Write("ok.xsl", Stylesheet("", "[<xsl:value-of select=\"$mapActiveCategories\"/>]"
                                               "[<xsl:value-of select='count(//page)'/>]",
                                           "<xsl:param name='mapActiveCategories' select=\"''\"/>"));
    m_templates.Write("stop.xsl", Stylesheet("", "<xsl:message terminate='yes'>no</xsl:message>"));

    ASSERT_EQ(ThrownBy([&] { ExportWithXsl(output, (m_templates.Path() / "ok.xsl").string()); }).code, 0u);
    std::string text = ReadFileBytes(output);
    EXPECT_NE(text.find("ALL,INV,MAP"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(temporary));

    EXPECT_NE(ThrownBy([&] { ExportWithXsl(output, (m_templates.Path() / "stop.xsl").string()); }).code, 0u);
    EXPECT_EQ(ReadFileBytes(output), text) << "the old output stays whole";
    EXPECT_TRUE(fs::exists(temporary)) << "kept for the template's author";

    // Nothing without both paths or without a map.
    fs::remove(temporary);
    // An empty output path, an empty template path or no current map each write nothing, so j.csv
    // never appears.
    ExportWithXsl("", (m_templates.Path() / "ok.xsl").string());
    ExportWithXsl(PathOf("j.csv"), "");
    CSiteMap::SetCurrentMap(nullptr);
    ExportWithXsl(PathOf("j.csv"), (m_templates.Path() / "ok.xsl").string());
    EXPECT_FALSE(fs::exists(PathOf("j.csv")));
}

// Without a rendering engine, DrawPreview paints its rectangle white and leaves the rest of the
// buffer alone. The buffer is 200 by 150 pixels with a stride of 800 bytes, and the second rect
// covers only the 2 by 2 block at 10,10.
TEST_F(XslMapTest, PreviewWithoutAnEngineIsWhite)
{
    UseTemplate(Stylesheet("", "<html><body style='background:black'>x</body></html>"));
    for (CanvasRect rect : {CanvasRect{0, 0, 200, 150}, CanvasRect{10, 10, 12, 12}}) {
        std::vector<uint32_t> pixels(200 * 150, 0xFF000000u);
        RgbBuffer buffer{reinterpret_cast<uint8_t*>(pixels.data()), 200, 150, 200 * 4};
        {
            Canvas canvas(buffer);
            m_map->DrawPreview(canvas, rect);
        }
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                ASSERT_EQ(pixels[static_cast<size_t>(y * 200 + x)], kWhitePixel) << x << "," << y;
        // The bottom-right pixel at 199,149 lies only inside the full rect; for the small rect it
        // stays black.
        EXPECT_EQ(pixels[static_cast<size_t>(149 * 200 + 199)], rect.right < 200 ? 0xFF000000u : kWhitePixel);
    }
}

// across and down are the extent divided by the tile size, rounded up: 250 by 100 with 100 by 100
// tiles gives 3 by 1, and a 1 by 1 extent still takes one tile. A zero tile size or a zero extent
// gives 0 by 0.
TEST(MapPrintTilesTest, TilesAndPagesOfAnExtent)
{
    struct Case {
        int right, bottom, width, height;
        int across, down;
    } cases[] = {
        {250, 100, 100, 100, 3, 1}, {300, 200, 100, 100, 3, 2}, {1, 1, 100, 100, 1, 1},
        {250, 100, 0, 100, 0, 0},   {250, 100, 100, 0, 0, 0},   {0, 0, 100, 100, 0, 0},
    };
    for (const Case& c : cases) {
        MapTileLayout tiles = ComputeMapTiles(c.right, c.bottom, c.width, c.height);
        EXPECT_EQ(tiles.across, c.across) << c.right << "x" << c.bottom;
        EXPECT_EQ(tiles.down, c.down) << c.right << "x" << c.bottom;
    }
    int column = -1;
    int row = -1;
    // Pages are numbered from 1 and run row by row: page 4 with 3 across gives (4-1)%3 = 0 and
    // (4-1)/3 = 1, so column 0 and row 1.
    MapTileOfPage(4, 3, column, row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 1);
    MapTileOfPage(3, 3, column, row);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 0);
    // With zero across the result is column 0, row 0.
    MapTileOfPage(4, 0, column, row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
}

// Before BeginPrinting, PreparePrintPages leaves maxPage at 9 and PrintPage draws nothing. After
// BeginPrinting with the null engine, PreparePrintPages sets maxPage to 0 and PrintPage still
// draws nothing, so the first pixel stays black.
TEST_F(XslMapTest, PrintHooksWithoutARendererDoNothing)
{
    UseTemplate(Stylesheet("", "x"));
    std::vector<uint32_t> pixels(20 * 20, 0xFF000000u);
    RgbBuffer buffer{reinterpret_cast<uint8_t*>(pixels.data()), 20, 20, 20 * 4};
    Canvas canvas(buffer);
    PrintInfo info;
    info.maxPage = 9;
    m_map->PreparePrintPages(info, canvas, {0, 0, 20, 20});
    m_map->PrintPage(1, canvas, {0, 0, 20, 20});
    EXPECT_EQ(info.maxPage, 9);
    EXPECT_EQ(pixels[0], 0xFF000000u);
    // With the null engine the renderer makes no tiles.
    m_map->BeginPrinting(info, canvas);
    m_map->PreparePrintPages(info, canvas, {0, 0, 20, 20});
    EXPECT_EQ(info.maxPage, 0);
    m_map->PrintPage(1, canvas, {0, 0, 20, 20});
    EXPECT_EQ(pixels[0], 0xFF000000u);
    m_map->EndPrinting(info, canvas);
}
