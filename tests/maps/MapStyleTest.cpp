// The map styles apart from documents: clones, the registry form, the application's default
// style, the template path, the map font and the binding to the installed templates.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <typeinfo>

#include "StyleTestSupport.h"
#include "foundation/Prefs.h"
#include "foundation/PrefsKey.h"
#include "support/SettingsSandbox.h"

using namespace style_test;

namespace {

// The path of the settings key, which the other process's store creates and reads.
const std::string kKey(kSettingsKeyPath);

// Each test gets its own settings sandbox; Other() is the second view of it that seeds values
// before a style reads them and inspects what a style wrote.
class MapStyleTest : public ::testing::Test {
protected:
    SettingsStore& Other() { return m_sandbox.Other(); }
    // The names and values of the settings key as another process sees them.
    std::map<std::string, std::string> StoredValues()
    {
        std::map<std::string, std::string> values;
        std::optional<SettingsKeyId> key = Other().FindKey(kKey);
        // With no key yet the map is empty rather than a failure.
        if (!key)
            return values;
        for (const std::string& name : Other().ListValueNames(*key)) {
            StoredValue value = *Other().QueryValue(*key, name);
            // A value that reads as a DWORD becomes its decimal text and any other value keeps its
            // raw bytes, so numbers and strings compare in one map.
            values[name] = value.AsDword() ? std::to_string(*value.AsDword()) : value.bytes;
        }
        return values;
    }
    // Keeps the settings key open for writing while use runs, so LoadFromRegistry and
    // SaveToRegistry inside it have a key to work on; closing must report 0.
    template <typename F> void InOpenKey(F use)
    {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        use();
        EXPECT_EQ(scope.Close(), 0u);
    }

    SettingsSandbox m_sandbox;
};

// Moves every field shown here off its fresh value, so Describe tells a changed style from a fresh
// one and a clone from its source.
void ChangeEveryField(CMapStyle& style)
{
    style.SetTitleStyle(4);
    style.SetUrlStyle(1);
    style.SetShowWhatsNew(1);
    style.SetShowErrors(0);
    style.SetFontName("Serif");
    style.SetFontPointSize(14);
    style.SetFontStyle(3);
    style.SetTemplatePath("/x/t.htm");
    if (auto* sim = dynamic_cast<CSimMapStyle*>(&style)) {
        sim->SetColorScheme(2);
        sim->SetSpacing(5);
        sim->SetDropHeight(6);
        sim->SetDropSize(7);
        sim->SetDepth(4);
        // Each slot gets its own colour: slot 0 is 0x00010101, slot 1 is 0x00020202, and so on.
        for (size_t n = 0; n < kSimDepthColourCount; ++n)
            sim->SetDepthColour(n, 0x00010101 * static_cast<uint32_t>(n + 1));
    }
    if (auto* xml = dynamic_cast<CXmlMapStyle*>(&style)) {
        // Kind 103 is what the kind check at the end of the clone test expects.
        xml->SetTemplate(103, "Grid.xsl");
        // Only the first and last parameter slots change, which covers both ends of the array;
        // param = {} clears each slot before it is filled.
        for (size_t n : {size_t{0}, CXmlMapStyle::kParamCount - 1}) {
            CXmlMapParam& param = xml->GetParam(n);
            param = {};
            param.label = "Label";
            param.minLabel = "few";
            param.maxLabel = "many";
            param.minimum = 1;
            param.maximum = 9;
            param.type = CXmlMapParam::kTypeCheckbox;
            param.name = "p" + std::to_string(n);
            param.value = 5;
        }
    }
}

} // namespace

TEST_F(MapStyleTest, ClonesCopyEveryFieldAndStandAlone)
{
    CErrMapStyle err;
    CSimMapStyle sim;
    CSimErrMapStyle simErr;
    CXmlMapStyle xml;
    for (CMapStyle* style : std::initializer_list<CMapStyle*>{&err, &sim, &simErr, &xml}) {
        // Evaluated through the reference, typeid gives the dynamic type, so the clone must be of
        // the same subclass and not just a CMapStyle.
        const std::type_info& type = typeid(*static_cast<const CMapStyle*>(style));
        SCOPED_TRACE(type.name());
        std::string fresh = Describe(*style);
        ChangeEveryField(*style);
        std::string changed = Describe(*style);
        // Without a real change, an equal Describe on the clone would prove nothing.
        ASSERT_NE(changed, fresh);

        std::unique_ptr<CMapStyle> clone = style->Clone();
        const CMapStyle& cloned = *clone;
        EXPECT_EQ(typeid(cloned), type);
        EXPECT_EQ(clone->GetKind(), style->GetKind());
        EXPECT_EQ(clone->GetClassTag(), style->GetClassTag());
        EXPECT_EQ(Describe(*clone), changed);

        // These changes touch base, tower and XSL fields of the clone, and the source still
        // describing as changed shows that the two share no storage.
        clone->SetTitleStyle(0);
        clone->SetFontName("Other");
        clone->SetTemplatePath("/y.htm");
        if (auto* simClone = dynamic_cast<CSimMapStyle*>(clone.get()))
            simClone->SetDepthColour(0, 0);
        if (auto* xmlClone = dynamic_cast<CXmlMapStyle*>(clone.get())) {
            xmlClone->GetParam(0).name = "other";
            xmlClone->SetTemplate(100, "List.xsl");
        }
        EXPECT_NE(Describe(*clone), changed);
        EXPECT_EQ(Describe(*style), changed);
    }
    // Fixed kinds: dashboard -1, tower 6, dashboard-tower -2, and the XSL style takes the kind set
    // by SetTemplate.
    EXPECT_EQ(err.GetKind(), -1);
    EXPECT_EQ(sim.GetKind(), 6);
    EXPECT_EQ(simErr.GetKind(), -2);
    EXPECT_EQ(simErr.GetClassTag(), MakeTag("SimS"));
    EXPECT_EQ(xml.GetKind(), 103);
}

TEST_F(MapStyleTest, RegistryFormSharesTheSettingsNamesWithoutCase)
{
    SettingsKeyId key = Other().CreateKey(kKey);
    // Names are written in mixed letter case to show that the style matches them without regard to
    // case.
    Other().SetDword(key, "TITLESTYLE", 2);
    Other().SetDword(key, "UrlStyle", 1);
    Other().SetDword(key, "SHOWWHATSNEW", 1);
    Other().SetDword(key, "showerrors", 0);
    Other().SetString(key, "MAPFONTNAME", "DejaVu Serif");
    Other().SetDword(key, "mapfontpointsize", 11);
    Other().SetDword(key, "MapFontStyle", 2);
    Other().SetString(key, "TemplatePath", "/elsewhere.htm");
    std::map<std::string, std::string> before = StoredValues();
    ASSERT_EQ(before.size(), 8u);

    // Without a key open nothing is read or written.
    CErrMapStyle style;
    std::string fresh = Describe(style);
    // The value is changed before the save and put back after it, so a save that did write would
    // show in StoredValues as showErrors 0.
    style.LoadFromRegistry();
    style.SetShowErrors(0);
    style.SaveToRegistry();
    style.SetShowErrors(1);
    EXPECT_EQ(Describe(style), fresh);
    EXPECT_EQ(StoredValues(), before);

    InOpenKey([&] {
        style.LoadFromRegistry();
        EXPECT_EQ(style.GetTitleStyle(), 2);
        EXPECT_EQ(style.GetUrlStyle(), 1);
        EXPECT_EQ(style.GetShowWhatsNew(), 1);
        EXPECT_EQ(style.GetShowErrors(), 0);
        EXPECT_EQ(style.GetFontName(), "DejaVu Serif");
        EXPECT_EQ(style.GetFontPointSize(), 11);
        EXPECT_EQ(style.GetFontStyle(), 2);
        // The stored TemplatePath is not taken from the key: the setting stays at the keyword.
        EXPECT_EQ(style.GetTemplatePathSetting(), "default");
        style.SetTitleStyle(4);
        style.SaveToRegistry();
    });
    std::map<std::string, std::string> after = before;
    after["TITLESTYLE"] = "4";
    // The save rewrites under the name already stored (TITLESTYLE, upper case) and leaves the
    // other seven entries, TemplatePath included, as they were.
    EXPECT_EQ(StoredValues(), after);
}

TEST_F(MapStyleTest, TowerStyleKeepsItsSettingsButNotItsColours)
{
    CSimMapStyle saved;
    ChangeEveryField(saved);
    InOpenKey([&] { saved.SaveToRegistry(); });
    std::map<std::string, std::string> stored = StoredValues();
    // Twelve names: the tower's own settings plus the shared ones, with neither the template path
    // nor any depth colour.
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"Depth", "4"},
                                                          {"DropHeight", "6"},
                                                          {"DropSize", "7"},
                                                          {"Spacing", "5"},
                                                          {"TowerColorScheme", "2"},
                                                          {"mapFontName", "Serif"},
                                                          {"mapFontPointSize", "14"},
                                                          {"mapFontStyle", "3"},
                                                          {"showErrors", "0"},
                                                          {"showWhatsNew", "1"},
                                                          {"titleStyle", "4"},
                                                          {"urlStyle", "1"}}));

    CSimMapStyle loaded;
    InOpenKey([&] { loaded.LoadFromRegistry(); });
    // What a load gives back: the saved style with the template keyword and a fresh style's depth
    // colours.
    CSimMapStyle expected(saved);
    expected.SetTemplatePath("default");
    for (size_t n = 0; n < kSimDepthColourCount; ++n)
        expected.SetDepthColour(n, CSimMapStyle().GetDepthColour(static_cast<int32_t>(n)));
    EXPECT_EQ(Describe(loaded), Describe(expected));
}

TEST_F(MapStyleTest, TheDefaultStyleIsADashboardStyleFromTheSettings)
{
    SettingsKeyId key = Other().CreateKey(kKey);
    Other().SetString(key, "MapFontName", "DejaVu Serif");
    Other().SetDword(key, "MapFontPointSize", 11);
    Other().SetDword(key, "titleStyle", 2);
    // Kind 6 is the tower style's kind from the clone test.
    Other().SetDword(key, "DefaultStyle", 6); // names the tower map: the default style stays a dashboard style
    m_sandbox.CloseOther();

    CreateGlobalPrefs();
    CPrefs& prefs = GetGlobalPrefs();
    prefs.saveAtEnd = false;
    auto* style = dynamic_cast<CErrMapStyle*>(prefs.GetDefaultStyle());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetKind(), kErrMapStyleKind);
    EXPECT_EQ(style->GetFontName(), "DejaVu Serif");
    EXPECT_EQ(style->GetFontPointSize(), 11);
    EXPECT_EQ(style->GetTitleStyle(), 2);
    EXPECT_EQ(style->GetDefaultTemplatePath(), m_sandbox.InstallFolder() + "Templates/Template.htm");
    EXPECT_EQ(style->GetTemplatePath(), style->GetDefaultTemplatePath());
    // The factories without settings take the global ones, but do not read the key.
    for (const std::unique_ptr<CPersistentObj>& made : {std::unique_ptr<CPersistentObj>(NewErrMapStyle()),
                                                        CErrMapStyle::CreateObject(), CSimMapStyle::CreateObject()}) {
        auto* fresh = dynamic_cast<CMapStyle*>(made.get());
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->GetFontName(), "DejaVu Serif");
        EXPECT_EQ(fresh->GetFontPointSize(), 11);
        EXPECT_EQ(fresh->GetDefaultTemplatePath(), style->GetDefaultTemplatePath());
        EXPECT_EQ(fresh->GetTitleStyle(), 0);
    }

    prefs.ValidateMapStyles(); // nothing to replace
    EXPECT_EQ(prefs.GetDefaultStyle(), style);
    // 150 is out of range: validation sets the default style to 2 and builds a new dashboard
    // style, which does read the key (title style 2).
    prefs.defaultStyle = 150;
    prefs.ValidateMapStyles();
    EXPECT_EQ(prefs.defaultStyle, 2);
    auto* remade = dynamic_cast<CErrMapStyle*>(prefs.GetDefaultStyle());
    ASSERT_NE(remade, nullptr);
    EXPECT_NE(remade, style);
    EXPECT_EQ(remade->GetFontName(), "DejaVu Serif");
    EXPECT_EQ(remade->GetTitleStyle(), 2);
    DestroyGlobalPrefs();

    // Without global settings: the settings table's own defaults and no templates folder.
    CErrMapStyle bare;
    EXPECT_EQ(bare.GetFontName(), "Sans");
    EXPECT_EQ(bare.GetFontPointSize(), 8);
    EXPECT_EQ(bare.GetDefaultTemplatePath(), "Template.htm");
    EXPECT_EQ(CXmlMapStyle().GetTemplateName(), "");
}

TEST_F(MapStyleTest, TemplatePathKeywordIgnoresCaseButPathsDoNot)
{
    CErrMapStyle style;
    const std::string defaultPath = style.GetDefaultTemplatePath();
    struct Case {
        std::function<void(CMapStyle&)> set;
        const char* setting;
        std::string path;
    };
    // The keyword is matched in any letter case and kept as typed; setting the default path itself
    // stores the keyword; any other path is kept exactly as given.
    const Case cases[] = {
        {[](CMapStyle& s) { s.SetTemplatePath("default"); }, "default", defaultPath},
        {[](CMapStyle& s) { s.SetTemplatePath("DEFAULT"); }, "DEFAULT", defaultPath},
        {[](CMapStyle& s) { s.SetTemplatePath("/x/t.htm"); }, "/x/t.htm", "/x/t.htm"},
        {[&](CMapStyle& s) { s.SetTemplatePath(defaultPath); }, "default", defaultPath},
        // Another letter case names another file here.
        {[](CMapStyle& s) { s.SetTemplatePath("TEMPLATE.HTM"); }, "TEMPLATE.HTM", "TEMPLATE.HTM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        c.set(style);
        EXPECT_EQ(style.GetTemplatePathSetting(), c.setting);
        EXPECT_EQ(style.GetTemplatePath(), c.path);
    }
}

TEST_F(MapStyleTest, FontFromSizeStyleAndDeviceResolution)
{
    struct Case {
        int32_t points;
        int dpi;
        int32_t style;
        int height;
        int weight;
        bool italic;
    };
    // Height is minus points × dpi / 72, rounded half away from zero; for example 8 × 96 / 72 =
    // 10.67 gives -11, and 9 × 120 / 72 = 15 gives -15. Style bit 1 gives weight 700 and bit 2
    // italic, so style 3 is both. Results beyond int are clamped (INT32_MAX points gives INT_MIN),
    // negative points give a positive height, and dpi 0 gives 0.
    const Case cases[] = {
        {8, 96, 0, -11, 400, false},
        {10, 96, 1, -13, 700, false},
        {12, 96, 2, -16, 400, true},
        {9, 120, 3, -15, 700, true},
        {INT32_MAX, 96, 0, INT_MIN, 400, false},
        {INT32_MIN, 96, 0, INT_MAX, 400, false},
        {-8, 96, 0, 11, 400, false},
        {3, 96, 0, -4, 400, false},  // 4.0
        {3, 108, 0, -5, 400, false}, // 4.5 rounds away from zero
        {-3, 108, 0, 5, 400, false},
        {8, 0, 0, 0, 400, false},
    };
    CErrMapStyle style;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " pt at " + std::to_string(c.dpi));
        style.SetFontPointSize(c.points);
        style.SetFontStyle(c.style);
        FontDesc font = style.GetLogFont(c.dpi);
        EXPECT_EQ(font.height, c.height);
        EXPECT_EQ(font.weight, c.weight);
        EXPECT_EQ(font.italic, c.italic);
        // Antialiasing is on for every case.
        EXPECT_TRUE(font.antialias);
    }

    // Bytes 31 and 32 are one character: the face ends before it.
    std::string name = std::string(30, 'a') + "\xC3\xA9" + std::string(8, 'b');
    ASSERT_EQ(name.size(), 40u);
    style.SetFontName(name);
    EXPECT_EQ(style.GetLogFont(96).face, std::string(30, 'a'));
    style.SetFontName("DejaVu Sans");
    // A name that fits comes through whole.
    EXPECT_EQ(style.GetLogFont(96).face, "DejaVu Sans");
}

TEST_F(MapStyleTest, BindingToTheInstalledTemplates)
{
    const std::vector<std::string> three = {"A.xsl", "B.xsl", "C.xsl"};
    struct Case {
        std::vector<std::string> installed;
        const char* name;
        int32_t kind;
        int32_t boundKind;
        const char* boundName;
    };
    // A name in the installed list sets the kind to 100 plus its index (C.xsl gives 102) whatever
    // kind was given. A name not in the list keeps the given kind only if that kind falls in 100
    // to 100 plus the count minus 1 (101 gives B.xsl); any other kind falls back to 100 and the
    // first name. With an empty list the kind is 100 and the name is empty.
    const Case cases[] = {
        {three, "C.xsl", 100, 102, "C.xsl"},       {three, "X.xsl", 101, 101, "B.xsl"},
        {three, "X.xsl", 150, 100, "A.xsl"},       {three, "X.xsl", 50, 100, "A.xsl"},
        {three, "X.xsl", -1, 100, "A.xsl"},        {three, "X.xsl", INT32_MAX, 100, "A.xsl"},
        {three, "X.xsl", INT32_MIN, 100, "A.xsl"}, {three, "c.xsl", 100, 100, "A.xsl"}, // exact names
        {{}, "../evil.xsl", 101, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.kind));
        CXmlMapStyle style;
        style.SetTemplate(c.kind, c.name);
        style.BindToTemplates(c.installed);
        EXPECT_EQ(style.GetKind(), c.boundKind);
        EXPECT_EQ(style.GetTemplateName(), c.boundName);
    }
}
