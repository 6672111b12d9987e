// The settings object: its keys, its table of settings and their marks, the defaults made at
// construction and load, the services on its settings, its end of life, two processes sharing
// the store, damaged stores and the hooks of later layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/PersistentClass.h"
#include "foundation/Prefs.h"
#include "support/SettingsSandbox.h"

namespace fs = std::filesystem;

namespace {

// Tests the settings object end to end against a sandboxed store. Each test seeds or inspects the
// store through a separate connection (Other), then runs one or more CPrefs lifetimes through Run:
// construction loads the settings and destruction saves them. Stored and StoredList read back what
// a run left, so the checks look at the store after the object is gone, not only at its members.
// Some tests install the process-wide hooks and factories of later layers, and these must be reset
// to null before the test ends because they outlive it.
const std::string kKey(kSettingsKeyPath);
const std::string kOldKey(kPreviousSettingsKeyPath);

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrefsTest : public ::testing::Test {
protected:
    // A separate connection to the sandbox store, used to seed and inspect it independently of the
    // object under test.
    SettingsStore& Other() { return m_sandbox.Other(); }
    // Gives nothing both when the key is missing and when the value is; FindKey rather than
    // CreateKey means a check never creates the key.
    std::optional<StoredValue> Stored(const std::string& keyPath, std::string_view name)
    {
        std::optional<SettingsKeyId> key = Other().FindKey(keyPath);
        return key ? Other().QueryValue(*key, name) : std::nullopt;
    }
    // Renders a list sub-key as name=text pairs, in the order ListValueNames returns them; a
    // missing key gives an empty vector.
    std::vector<std::string> StoredList(const std::string& keyPath)
    {
        std::vector<std::string> items;
        if (std::optional<SettingsKeyId> key = Other().FindKey(keyPath)) {
            for (const std::string& name : Other().ListValueNames(*key))
                items.push_back(name + "=" + *Other().QueryValue(*key, name)->AsString());
        }
        return items;
    }
    // One run of the program as far as the settings go: made, used, destroyed.
    template <typename F>
    void Run(std::string_view site, F use, PrefsRole role = PrefsRole::PerCheck)
    {
        // The object lives only for this call, so its destructor's save has run before Run returns
        // and the store can be checked.
        CPrefs prefs(site, role);
        use(prefs);
    }

    SettingsSandbox m_sandbox;
};

} // namespace

TEST_F(PrefsTest, PerSiteKeysReplaceOnlySeparators)
{
    struct Case {
        std::string url;
        std::string suffix;
    };
    // Only '/', ':' and '\\' become '_'. Query text, '%' and spaces are kept, and an empty address
    // gives no suffix, which means the global key.
    const Case cases[] = {
        {"", ""},
        {"http://h/x", "\\Sites\\http___h_x"},
        {"https://h:8080/x/", "\\Sites\\https___h_8080_x_"},
        {"file:///home/u/s/i.htm", "\\Sites\\file____home_u_s_i.htm"},
        {"http://h/p?a=1&b=%41 c", "\\Sites\\http___h_p?a=1&b=%41 c"},
        {"a\\b", "\\Sites\\a_b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPrefs::MakeSiteSuffix(c.url), c.suffix) << c.url;

    // Hostile addresses are key names like any other: no effect on the store, and no
    // collision but the one the replacement makes.
    const std::string hostile[] = {
        "http://h/a_b", "http://h/x'); DROP TABLE vals;--", "http://h/%_?*[", "http://h/\x01\x1F\x7F",
        "http://h/\xFF\xC3(", "http://h/" + std::string(100 * 1024, 'z'),
    };
    // Each hostile address stores its own timeout, 1000 plus its index, so a mix-up between keys
    // shows as a wrong number.
    for (size_t i = 0; i < std::size(hostile); ++i)
        Run(hostile[i], [&](CPrefs& prefs) { prefs.pageTimeout = static_cast<int32_t>(1000 + i); });
    for (size_t i = 0; i < std::size(hostile); ++i) {
        Run(hostile[i], [&](CPrefs& prefs) { EXPECT_EQ(prefs.pageTimeout, static_cast<int32_t>(1000 + i)) << i; });
        // Each site key also records its address under PrefsSiteUrl.
        EXPECT_TRUE(Stored(kKey + CPrefs::MakeSiteSuffix(hostile[i]), "PrefsSiteUrl")) << i;
    }
    Run("http://h/a/b", [](CPrefs& prefs) { EXPECT_EQ(prefs.pageTimeout, 1000); });
    // The colliding run made no key of its own, so the six hostile addresses leave exactly six
    // Sites sub-keys.
    EXPECT_EQ(Other().ListSubKeyNames(*Other().FindKey(kKey + "\\Sites")).size(), std::size(hostile));
}

TEST_F(PrefsTest, TheFirstRunTakesThePreviousVersionsSettings)
{
    // Runs once for the global key and once for a site key, each seeded only under the previous
    // version's path.
    for (const std::string site : {"", "http://h/x"}) {
        std::string suffix = CPrefs::MakeSiteSuffix(site);
        SettingsKeyId old = Other().CreateKey(kOldKey + suffix);
        Other().SetDword(old, "PageTimeout", 30000);
        // CreateKey takes a parent key as its third argument here, which makes the list a sub-key
        // of the old key.
        Other().SetString(Other().CreateKey("Blocked URL List", nullptr, old), "Url1", "http://blocked/");
        // Captured before the run, so that both the copy and the untouched original can be
        // compared with what was seeded.
        std::vector<std::string> oldList = StoredList(kOldKey + suffix + "\\Blocked URL List");

        Run(site, [&](CPrefs& prefs) {
            EXPECT_EQ(prefs.pageTimeout, 30000) << site;
            EXPECT_EQ(prefs.blockedUrlList.GetItems(), std::vector<std::string>{"http://blocked/"}) << site;
        });
        // The run copied the old settings into the current path, lists included.
        EXPECT_EQ(Stored(kKey + suffix, "PageTimeout")->AsDword(), 30000u) << site;
        EXPECT_EQ(StoredList(kKey + suffix + "\\Blocked URL List"), oldList) << site;
        // Every other value was copied too, defaults included.
        EXPECT_EQ(Stored(kKey + suffix, "PageDelay")->AsDword(), 100u) << site;
        // The previous version's key is left as it was.
        EXPECT_EQ(Other().ListValueNames(old), std::vector<std::string>{"PageTimeout"}) << site;
        EXPECT_EQ(StoredList(kOldKey + suffix + "\\Blocked URL List"), oldList) << site;
    }
}

TEST_F(PrefsTest, MarksDecideWhatIsStored)
{
    // Seeds a stored value for a setting that the object reads but never saves.
    Other().SetDword(Other().CreateKey(kKey), "MaxPageCount", 500);
    Run("", [](CPrefs& prefs) {
        EXPECT_EQ(prefs.maxPageCount, 500); // read ...
        prefs.maxPageCount = 7;             // ... but never written back
        // maxLinkCount and the template lists are marked as not stored, so changes to them never
        // reach the store.
        prefs.maxLinkCount = 7;
        prefs.xslTemplates.Add("t.xsl");
        // timesRun counts constructions across runs: 1 on the first run, 2 on the next, and the
        // stored number follows it.
        EXPECT_EQ(prefs.timesRun, 1);
    });
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.timesRun, 2); });

    EXPECT_EQ(Stored(kKey, "MaxPageCount")->AsDword(), 500u);
    EXPECT_FALSE(Stored(kKey, "MaxLinkCount"));
    EXPECT_FALSE(Stored(kKey, "HomePage"));
    EXPECT_FALSE(Other().KeyExists(kKey + "\\XSL Templates"));
    EXPECT_FALSE(Other().KeyExists(kKey + "\\XSL Export Templates"));
    EXPECT_EQ(Stored(kKey, "TimesRun")->AsDword(), 2u);
    std::optional<StoredValue> lastWrite = Stored(kKey, "LastWrite");
    ASSERT_TRUE(lastWrite && lastWrite->AsString());
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    EXPECT_EQ(lastWrite->bytes.size(), 29u) << lastWrite->bytes;
    EXPECT_EQ(lastWrite->bytes.substr(3, 2), ", ") << lastWrite->bytes;
    EXPECT_EQ(lastWrite->bytes.substr(25), " GMT") << lastWrite->bytes;
    // Ordinary stored settings are written on the first run even while they still hold their
    // defaults.
    for (const char* name : {"PageTimeout", "CrawlDepth", "MapExtension", "MapFontName", "AutoUpdate", "PrefsSiteUrl"})
        EXPECT_TRUE(Stored(kKey, name)) << name;
    // Colours and lists live in sub-keys, which exist after a run.
    EXPECT_TRUE(Other().KeyExists(kKey + "\\CustomColors"));
    EXPECT_TRUE(Other().KeyExists(kKey + "\\Recent URL List"));
}

TEST_F(PrefsTest, DefaultStyleFallsBackToTheDashboard)
{
    struct Case {
        int32_t stored;
        size_t templates;
        int32_t expected;
    };
    // Styles 0 to 6 stand as given. From 100 upward a style is valid only below 100 plus the
    // template count: with 3 templates, 100 to 102 pass while 103 and 105 fall back to 2. The
    // values 99, 7, -1 and INT32_MIN also fall back.
    const Case cases[] = {{105, 3, 2}, {103, 3, 2}, {102, 3, 102}, {100, 0, 2}, {-1, 0, 2},
                          {6, 0, 6},   {7, 0, 2},   {0, 0, 0},     {99, 3, 2},  {-2147483647 - 1, 0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(CPrefs::CheckDefaultStyle(c.stored, c.templates), c.expected) << c.stored << " " << c.templates;

    // With no stored value the default is 1, not the fallback 2.
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.defaultStyle, 1); }); // absent
    // Three map templates make 100 to 102 valid for the object's own check.
    for (const char* name : {"a.xsl", "b.xsl", "c.xsl"})
        m_sandbox.Dir().Write(std::string("install/Templates/Maps/") + name);
    Other().SetDword(Other().CreateKey(kKey), "DefaultStyle", 105);
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.defaultStyle, 2); });
    Other().SetDword(Other().CreateKey(kKey), "DefaultStyle", 102);
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.defaultStyle, 102); });
}

TEST_F(PrefsTest, TemplateListsHoldTheXslFilesSortedWithoutCase)
{
    // Both template folders get the same mixed files, plus a directory whose name ends in .xsl.
    for (const char* folder : {"install/Templates/Maps/", "install/Exports/Reports/"}) {
        for (const char* name : {"B.xsl", "a.XSLT", "c.htm.xsl", "d.txt", "b.xsl"})
            m_sandbox.Dir().Write(std::string(folder) + name);
        fs::create_directories(m_sandbox.Dir() / (std::string(folder) + "e.xsl"));
    }
    // Only regular files ending in .xsl or .xslt, in any case, are listed, sorted without regard
    // to case. The last extension decides, so c.htm.xsl is listed, while d.txt and the directory
    // e.xsl are left out.
    const std::vector<std::string> expected = {"a.XSLT", "B.xsl", "b.xsl", "c.htm.xsl"};
    Run("", [&](CPrefs& prefs) {
        EXPECT_EQ(prefs.xslTemplates.GetItems(), expected);
        EXPECT_EQ(prefs.xslExportTemplates.GetItems(), expected);
        EXPECT_EQ(prefs.installFolder, m_sandbox.InstallFolder());
        EXPECT_EQ(prefs.mapTemplatesFolder, m_sandbox.InstallFolder() + "Templates/Maps/");
        EXPECT_EQ(prefs.ruleFile, m_sandbox.InstallFolder() + "Rules/current.ruleset");
        EXPECT_EQ(prefs.noiseWords, "at the of or to and in it &");
        EXPECT_EQ(prefs.browserFontSize, 3);
    });
}

TEST_F(PrefsTest, FoldersAndHomePage)
{
    // The home folder name holds '#', '?' and '%', which must be escaped in a file URL.
    ScopedEnv home("QUORVALE_HOME", (m_sandbox.Dir() / "My Apps #1?%/").c_str());
    Run("", [&](CPrefs& prefs) {
        EXPECT_EQ(prefs.welcomePage, m_sandbox.Dir() / "My Apps #1?%/Help/App/welcome.htm");
        EXPECT_EQ(prefs.homePage.Get(),
                  "file://" + m_sandbox.Dir().Path().string() + "/My Apps %231%3F%25/Help/App/welcome.htm");
        EXPECT_EQ(prefs.dataFolder, m_sandbox.Dir() / "data/Zentrova/Quorvale/");
        EXPECT_EQ(prefs.dataRulesFolder, prefs.dataFolder + "Rules/");
        EXPECT_EQ(prefs.dataSchemasFolder, prefs.dataFolder + "Schemas/");
        // Named, never made: nothing is written there.
        EXPECT_FALSE(fs::exists(prefs.dataFolder));
        // The temporary folder is the one registered for this process, made below the sandbox's
        // tmp folder.
        EXPECT_EQ(prefs.tempFolder, FindProcessTempFolder().value_or(""));
        EXPECT_EQ(prefs.tempFolder.rfind(m_sandbox.Dir() / "tmp/Quorvale", 0), 0u) << prefs.tempFolder;
        // The thumbnails folder is created with owner-only permissions.
        EXPECT_EQ(fs::status(prefs.thumbnailsFolder).permissions(), fs::perms::owner_all);
        EXPECT_EQ(prefs.GetAppDataFolder(), prefs.dataFolder);
    });
}

TEST_F(PrefsTest, NoTemporaryFolderStopsTheConstruction)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes through file modes";
    std::string locked = m_sandbox.Dir() / "locked";
    fs::create_directories(locked);
    // Read and search but no write access, so no temporary folder can be made inside TMPDIR.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    ScopedEnv tmpdir("TMPDIR", locked.c_str());
    try {
        CPrefs prefs("");
        ADD_FAILURE() << "made without a temporary folder";
    } catch (CError* e) {
        CErrorHolder held(e);
        EXPECT_NE(dynamic_cast<CWriteError*>(held.get()), nullptr);
        EXPECT_EQ(held->GetCode(), 5u);
    }
    // Write access is restored so the sandbox can delete the folder afterwards.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(PrefsTest, ToolDefaultsComeFromExecutablesOnPath)
{
    std::string bin = m_sandbox.Dir() / "bin";
    // Only this stub is executable; gedit lacks the execute bit, so it is not taken as a tool.
    std::string stub = m_sandbox.Dir().Write("bin/mousepad", "#!/bin/sh\n");
    fs::permissions(stub, fs::perms::owner_all);
    m_sandbox.Dir().Write("bin/gedit", "not executable");
    m_sandbox.Dir().Write("empty/.keep");

    // A stored first tool stays; only the empty second slot is filled from PATH.
    Other().SetString(Other().CreateKey(kKey + "\\Tool Paths"), "Tool1", "/opt/editor");
    {
        ScopedEnv path("PATH", ("relative:" + bin).c_str());
        Run("", [&](CPrefs& prefs) {
            EXPECT_EQ(prefs.toolPaths.GetItems(), (std::vector<std::string>{"/opt/editor", stub}));
        });
    }
    // The filled-in default is saved as Tool2 alongside the stored Tool1.
    EXPECT_EQ(StoredList(kKey + "\\Tool Paths"), (std::vector<std::string>{"Tool1=/opt/editor", "Tool2=" + stub}));

    Other().DeleteKeyTree(kKey + "\\Tool Paths");
    // With no executables on PATH, both tool slots stay empty strings.
    ScopedEnv path("PATH", (m_sandbox.Dir() / "empty").c_str());
    // The global object is made and destroyed explicitly here, outside Run.
    CreateGlobalPrefs();
    EXPECT_EQ(GetGlobalPrefs().toolPaths.GetItems(), (std::vector<std::string>{"", ""}));
    GetGlobalPrefs().toolPaths.SetAt(1, "/usr/bin/editor");
    // HasTool is true only for a non-empty path at an index in range; index 2 is beyond the two
    // slots.
    EXPECT_FALSE(HasTool(0));
    EXPECT_TRUE(HasTool(1));
    EXPECT_FALSE(HasTool(2));
    DestroyGlobalPrefs();
    EXPECT_FALSE(HasGlobalPrefs());
    // Without a global object, HasTool is false even for the slot that was set.
    EXPECT_FALSE(HasTool(1));
}

TEST_F(PrefsTest, AcceptedMimeTypes)
{
    Run("", [](CPrefs& prefs) {
        EXPECT_EQ(prefs.acceptTypes.GetItems(), (std::vector<std::string>{"text/*", "image/*", "application/pdf"}));
        struct Case {
            const char* type;
            bool accepted;
        };
        const Case cases[] = {
            {"application/pdf; charset=x", true}, {"video/mp4", false}, {"text/*", true}, {"text/html", false},
            {"Application/PDF", true},            {"application/pdf ;x", true},          {"", false},
            {" \tapplication/pdf", true},        {";application/pdf", false},           {"application/pdfx", false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(prefs.IsAcceptedMimeType(c.type), c.accepted) << '"' << c.type << '"';
    });
    // A stored list replaces the defaults, an emptied one gets them back.
    Other().DeleteKeyTree(kKey + "\\Accept Types");
    // After the sub-key the first run saved is deleted, adding one item leaves a stored list of
    // one type, which replaces the defaults.
    Other().SetString(Other().CreateKey(kKey + "\\Accept Types"), "Mime1", "video/mp4");
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.acceptTypes.GetItems(), std::vector<std::string>{"video/mp4"}); });
    // An Accept Types sub-key left without any items brings the three defaults back on load.
    Other().DeleteValue(*Other().FindKey(kKey + "\\Accept Types"), "Mime1");
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.acceptTypes.GetCount(), 3u); });
}

TEST_F(PrefsTest, RulePriorities)
{
    Run("http://h/", [&](CPrefs& prefs) {
        // Priorities default to 6 and are stored in the site key as <rule>-Priority.
        EXPECT_EQ(prefs.GetRulePriority("ErrX"), 6);
        // Setting a priority to its default writes nothing, so the site key is not even created.
        prefs.SetRulePriority("ErrX", 6);
        EXPECT_FALSE(Other().KeyExists(kKey + "\\Sites\\http___h_")); // nothing written
        prefs.SetRulePriority("ErrX", 2);
        EXPECT_EQ(Stored(kKey + "\\Sites\\http___h_", "ErrX-Priority")->AsDword(), 2u);
        EXPECT_EQ(prefs.GetRulePriority("errx"), 2);
        // Rule ids ignore case: the lower-case write updates the existing value and keeps the ErrX
        // spelling.
        prefs.SetRulePriority("errx", 3);
        EXPECT_EQ(prefs.GetRulePriority("ERRX"), 3);
        EXPECT_EQ(Other().ListValueNames(*Other().FindKey(kKey + "\\Sites\\http___h_")),
                  std::vector<std::string>{"ErrX-Priority"});
        // Rule ids of any characters; "\" is not special in a value name.
        prefs.SetRulePriority("W3cHtml\\x'\"; --", 1);
        EXPECT_EQ(prefs.GetRulePriority("W3cHtml\\x'\"; --"), 1);
        // The priority is 16 bits of the stored number; a text is none.
        SettingsKeyId key = *Other().FindKey(kKey + "\\Sites\\http___h_");
        // 0x10005 keeps only its low 16 bits, giving 5; a string value is ignored and the default
        // 6 is returned.
        Other().SetDword(key, "Wide-Priority", 0x10005);
        Other().SetString(key, "Text-Priority", "2");
        EXPECT_EQ(prefs.GetRulePriority("Wide"), 5);
        EXPECT_EQ(prefs.GetRulePriority("Text"), 6);
    });
    // A priority of the global key is not one of the site's.
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.GetRulePriority("ErrX"), 6); });
}

TEST_F(PrefsTest, NamesIgnoreCaseAcrossKinds)
{
    {
        // Writes the two settings under lower-case-initial names before any run.
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        CPrefsUtfStr("mapFontName", "Serif Bold").Save();
        CPrefsLong("mapFontPointSize", 11).Save();
    }
    Run("", [](CPrefs& prefs) {
        EXPECT_EQ(prefs.mapFontName.Get(), "Serif Bold");
        EXPECT_EQ(prefs.mapFontPointSize, 11);
    });
    std::vector<std::string> names = Other().ListValueNames(*Other().FindKey(kKey));
    EXPECT_NE(std::find(names.begin(), names.end(), "mapFontName"), names.end()); // the first spelling stays
    EXPECT_EQ(std::find(names.begin(), names.end(), "MapFontName"), names.end());
    // Value lookups in the store itself also ignore case.
    EXPECT_EQ(Stored(kKey, "MAPFONTNAME")->bytes, "Serif Bold");
}

TEST_F(PrefsTest, UserAgentForms)
{
    Run("", [](CPrefs& prefs) {
        const std::string own = "Quorvale/3.0";
        const std::string firefox =
            "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.5) Gecko/2008120122 Firefox/3.0.5";
        // Forms 1 and 2 pick fixed strings. Form 0 asks the browser hook and falls back to the
        // program's own agent when no hook is set or the hook returns an empty string.
        EXPECT_EQ(prefs.GetUserAgent(1), own);
        EXPECT_EQ(prefs.GetUserAgent(2), firefox);
        EXPECT_EQ(prefs.GetUserAgent(0), own);
        SetBrowserUserAgentHook([] { return std::string("Engine/1.0"); });
        EXPECT_EQ(prefs.GetUserAgent(0), "Engine/1.0");
        // A form outside the known ones behaves as 0.
        EXPECT_EQ(prefs.GetUserAgent(7), "Engine/1.0");
        EXPECT_EQ(prefs.GetUserAgent(-1), "Engine/1.0"); // the setting is 0
        // -1 means the form held in the userAgent setting.
        prefs.userAgent = 2;
        EXPECT_EQ(prefs.GetUserAgent(-1), firefox);
        prefs.userAgent = 1;
        EXPECT_EQ(prefs.GetUserAgent(-1), own);
        SetBrowserUserAgentHook([] { return std::string(); });
        EXPECT_EQ(prefs.GetUserAgent(0), own);
        // Hooks are process-wide, so the hook is reset before the test ends.
        SetBrowserUserAgentHook(nullptr);
    });
}

TEST_F(PrefsTest, MapFontNameComesFromTheInterface)
{
    // The first run stores its default font name; that value is deleted next so that the hook's
    // name becomes the default.
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.mapFontName.Get(), "Sans"); });
    Other().DeleteValue(*Other().FindKey(kKey), "MapFontName");
    SetUiFontNameHook([] { return std::string("Noto Sans UI"); });
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.mapFontName.Get(), "Noto Sans UI"); });
    SetUiFontNameHook(nullptr);
}

TEST_F(PrefsTest, DefaultDirMustExistAndTheCurrentFolderStays)
{
    // Checking a stored folder must not change the process's current directory.
    fs::path cwd = fs::current_path();
    std::string existing = m_sandbox.Dir() / "docs";
    fs::create_directories(existing);
    struct Case {
        std::optional<std::string> stored;
        std::string expected;
    };
    // A stored folder is kept only if it is non-empty and exists; otherwise the home folder is
    // used.
    const Case cases[] = {
        {std::nullopt, m_sandbox.HomeFolder()},
        {"/no/such/folder", m_sandbox.HomeFolder()},
        {"", m_sandbox.HomeFolder()},
        {existing, existing},
    };
    for (const Case& c : cases) {
        SettingsKeyId key = Other().CreateKey(kKey);
        if (c.stored)
            Other().SetString(key, "DefaultDir", *c.stored);
        else
            Other().DeleteValue(key, "DefaultDir");
        Run("", [&](CPrefs& prefs) { EXPECT_EQ(prefs.defaultDir.Get(), c.expected) << c.stored.value_or("absent"); });
        EXPECT_EQ(fs::current_path(), cwd);
    }
    // RememberCurrentDirectory stores the path as given, even though sub was never created.
    Run("", [&](CPrefs& prefs) { prefs.RememberCurrentDirectory(existing + "/sub"); });
    EXPECT_EQ(Stored(kKey, "DefaultDir")->bytes, existing + "/sub");
}

TEST_F(PrefsTest, NewPageCutoffStaysInRange)
{
    struct Case {
        int32_t days;
        std::optional<FILETIME> expected; // none: now minus the days, checked loosely
    };
    // Extreme day counts clamp instead of overflowing: the largest positive count gives time 0,
    // and the most negative gives the largest time.
    const Case cases[] = {
        {2147483647, FILETIME{0}},
        {-2147483647 - 1, std::numeric_limits<FILETIME>::max()},
        {14, std::nullopt},
        {-1, std::nullopt},
    };
    Run("", [&](CPrefs& prefs) {
        for (const Case& c : cases) {
            prefs.newPageDays = c.days;
            // Two clock reads around the call bound the cutoff, which cannot be known exactly.
            FILETIME before = GetSystemFileTime();
            FILETIME cutoff = prefs.GetNewPageCutoffTime();
            FILETIME after = GetSystemFileTime();
            if (c.expected) {
                EXPECT_EQ(cutoff, *c.expected) << c.days;
            } else {
                // A day in 100-nanosecond ticks is 86,400 seconds times ten million. For 14 days
                // the offset is 12,096,000,000,000; for -1 the cutoff lies one day ahead.
                int64_t offset = static_cast<int64_t>(c.days) * 864'000'000'000;
                EXPECT_GE(cutoff, before - offset) << c.days;
                EXPECT_LE(cutoff, after - offset) << c.days;
            }
        }
    });
}

TEST_F(PrefsTest, EndOfLife)
{
    struct Case {
        const char* what;
        PrefsRole role;
        bool keepRestartState;
        bool restartKept;
        bool tempKept;
    };
    // Restart values survive only for a global object that keeps its restart state. A global
    // object removes the process's temporary folder unless it keeps that state, while a per-check
    // object leaves the folder in place.
    const Case cases[] = {
        {"global", PrefsRole::Global, false, false, false},
        {"global keeping its restart state", PrefsRole::Global, true, true, true},
        {"a check without an address", PrefsRole::PerCheck, false, false, true},
    };
    for (const Case& c : cases) {
        std::string temp;
        Run(
            "",
            [&](CPrefs& prefs) {
                prefs.restartStateFile = "/state";
                prefs.restartSiteFile = "/site.qchk";
                prefs.restartUrl = "http://h/";
                prefs.keepRestartState = c.keepRestartState;
                temp = prefs.tempFolder;
                // A file in the temporary folder shows whether the folder survived.
                std::ofstream(temp + "map.htm") << "map";
            },
            c.role);
        EXPECT_EQ(Stored(kKey, "RestartUrl")->bytes, c.restartKept ? "http://h/" : "") << c.what;
        EXPECT_EQ(Stored(kKey, "RestartSiteFile")->bytes, c.restartKept ? "/site.qchk" : "") << c.what;
        EXPECT_EQ(Stored(kKey, "RestartStateFile")->bytes, c.restartKept ? "/state" : "") << c.what;
        EXPECT_EQ(fs::exists(temp + "map.htm"), c.tempKept) << c.what;
        EXPECT_EQ(FindProcessTempFolder().has_value(), c.tempKept) << c.what;
        // Removed between cases so that each case begins without a temporary folder.
        RemoveProcessTempFolder();
    }
}

TEST_F(PrefsTest, TwoProcessesKeepEachOthersChanges)
{
    // Stores every value first, so that later saves write only the values that changed.
    Run("", [](CPrefs&) {}); // an earlier run stored every setting
    SettingsStore storeA(m_sandbox.SettingsPath());
    SettingsStore storeB(m_sandbox.SettingsPath());
    {
        // a and b load the same values through separate connections, acting as two processes.
        CPrefs a("", PrefsRole::PerCheck, &storeA);
        {
            // b and the site object save when this block ends, which is before a saves.
            CPrefs b("", PrefsRole::PerCheck, &storeB);
            CPrefs site("http://h/x", PrefsRole::PerCheck, &storeB);
            b.pageTimeout = 1234;
            site.pageDelay = 55;
        }
        // a changes only pageDelay, so its save leaves b's PageTimeout alone.
        a.pageDelay = 777;
        // A's save waits while another writer holds the store for a moment.
        SettingsStore storeC(m_sandbox.SettingsPath());
        std::atomic<bool> holding = false;
        // The writer keeps a write transaction open for 200 ms.
        std::thread writer([&] {
            SettingsTransaction transaction(storeC, SettingsAccess::Write);
            storeC.SetDword(storeC.CreateKey(kKey), "Unrelated", 1);
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            transaction.Commit();
        });
        // Waiting until the writer holds the store makes a's save start during that hold.
        while (!holding)
            std::this_thread::yield();
        // Save waits for the writer instead of failing, and then succeeds.
        EXPECT_TRUE(a.Save());
        writer.join();
    }
    // All four writes survive: b's, a's, the site's and the unrelated writer's.
    EXPECT_EQ(Stored(kKey, "PageTimeout")->AsDword(), 1234u);
    EXPECT_EQ(Stored(kKey, "PageDelay")->AsDword(), 777u);
    EXPECT_EQ(Stored(kKey + "\\Sites\\http___h_x", "PageDelay")->AsDword(), 55u);
    EXPECT_EQ(Stored(kKey, "Unrelated")->AsDword(), 1u);
}

TEST_F(PrefsTest, DamagedStoreStartsFromTheDefaults)
{
    // More than 5000 bytes of text that is not a database.
    std::ofstream(m_sandbox.SettingsPath()) << "garbage, no database " << std::string(5000, 'x');
    const std::string garbage = ReadFile(m_sandbox.SettingsPath());
    Run("", [](CPrefs& prefs) {
        EXPECT_EQ(prefs.pageTimeout, 60000);
        EXPECT_EQ(prefs.timesRun, 1);
    });
    std::vector<std::string> aside;
    // The damaged file is moved aside, next to the store, under a name with the damaged- prefix.
    for (const auto& entry : fs::directory_iterator(fs::path(m_sandbox.SettingsPath()).parent_path())) {
        if (entry.path().filename().string().starts_with("settings.sqlite.damaged-"))
            aside.push_back(entry.path().string());
    }
    ASSERT_EQ(aside.size(), 1u);
    // EXPECT_TRUE keeps a failure from printing the long content; the moved file must be
    // byte-identical.
    EXPECT_TRUE(ReadFile(aside[0]) == garbage);
    // The new store starts fresh, and this run counts as the first.
    EXPECT_EQ(Stored(kKey, "TimesRun")->AsDword(), 1u);
}

TEST_F(PrefsTest, NewerStoreIsLeftUntouched)
{
    Other().SetDword(Other().CreateKey(kKey), "PageTimeout", 5);
    // The sandbox connection is closed before the file is edited directly.
    m_sandbox.CloseOther();
    // Marks the file as written by a later version, as that version would.
    {
        std::fstream file(m_sandbox.SettingsPath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(60); // the user version field of the file header, big-endian
        // 99 written as four big-endian bytes.
        const char version[] = {0, 0, 0, 99};
        file.write(version, 4);
    }
    const std::string before = ReadFile(m_sandbox.SettingsPath());
    CreateGlobalPrefs();
    // The newer store is not read: the timeout is the default, not the stored 5.
    EXPECT_EQ(GetGlobalPrefs().pageTimeout, 60000);
    GetGlobalPrefs().pageTimeout = 1;
    DestroyGlobalPrefs();
    // Not even the save on destruction changed a byte.
    EXPECT_TRUE(ReadFile(m_sandbox.SettingsPath()) == before);
}

TEST_F(PrefsTest, AnUnreadableKeyLeavesTheDefaultsAndSavesNothing)
{
    // A start address the store refuses as a key name.
    const std::string site("http://h/\0x", 11);
    // The NUL makes the site key unusable, so loading keeps every default and Save reports
    // failure.
    Run(site, [](CPrefs& prefs) {
        EXPECT_EQ(prefs.pageTimeout, 60000);
        EXPECT_EQ(prefs.acceptTypes.GetCount(), 3u);
        EXPECT_FALSE(prefs.Save());
    });
    // Not even the Sites parent key is created.
    EXPECT_FALSE(Other().KeyExists(kKey + "\\Sites"));
}

namespace {

// Stands in for the benchmark set: keeps the stored text and notes whether the key was open.
class FakeExtension : public CPrefsExtension {
public:
    // Static counters of loads and saves made while a settings key is open; they can be read after
    // the extension is gone with its CPrefs.
    static inline int s_loadsWithKey = 0;
    static inline int s_savesWithKey = 0;
    void Load() override
    {
        s_loadsWithKey += GetOpenPrefsKey() != nullptr;
        m_text.Load();
    }
    void Save() override
    {
        s_savesWithKey += GetOpenPrefsKey() != nullptr;
        // Appending "+" changes the text, so the save has a change to write.
        m_text = m_text.Get() + "+";
        m_text.Save();
    }

private:
    CPrefsUtfStr m_text{"Benchmarks"};
};

// Stands in for the default map style: reads a style setting from the open key.
class FakeStyle : public CPersistentObj {
public:
    // Counts styles made and still alive; s_titleStyle records what the latest construction read.
    static inline int s_made = 0;
    static inline int s_alive = 0;
    static inline int32_t s_titleStyle = -1;
    FakeStyle()
    {
        ++s_made;
        ++s_alive;
        // Reads from whichever key is open during construction, which shows the key that was open
        // when the factory was called.
        CPrefsLong title("titleStyle", -1);
        title.Load();
        s_titleStyle = title;
    }
    ~FakeStyle() override { --s_alive; }
    void Read(CObjIStream&) override {}
    void Write(CObjOStream&) const override {}
    uint32_t GetClassTag() const override { return MakeTag("Fake"); }
    uint16_t GetVersion() const override { return 1; }
};

} // namespace

TEST_F(PrefsTest, StoredBenchmarksSurviveWithoutTheirFactory)
{
    const std::string history = "{ not a history this version understands";
    // A stored text that the program cannot parse.
    Other().SetString(Other().CreateKey(kKey + "\\Sites\\http___h_"), "Benchmarks", history);
    // With no factory, nothing reads the text, and it is left as stored.
    Run("http://h/", [](CPrefs&) {});
    EXPECT_EQ(Stored(kKey + "\\Sites\\http___h_", "Benchmarks")->bytes, history);

    SetPrefsExtensionFactory([] { return std::make_unique<FakeExtension>(); });
    // With a factory set, the extension is loaded and saved once each with the site key open, and
    // the save appends to the stored text.
    Run("http://h/", [](CPrefs& prefs) { EXPECT_NE(dynamic_cast<FakeExtension*>(&prefs.GetExtension()), nullptr); });
    SetPrefsExtensionFactory(nullptr);
    EXPECT_EQ(FakeExtension::s_loadsWithKey, 1);
    EXPECT_EQ(FakeExtension::s_savesWithKey, 1);
    EXPECT_EQ(Stored(kKey + "\\Sites\\http___h_", "Benchmarks")->bytes, history + "+");
}

TEST_F(PrefsTest, TheDefaultStyleBelongsToTheGlobalObject)
{
    Other().SetDword(Other().CreateKey(kKey), "titleStyle", 3);
    SetDefaultStyleFactory([](const CPrefs&) { return std::make_unique<FakeStyle>(); });
    // Per-check objects, with or without an address, never make a default style.
    Run("http://h/", [](CPrefs& prefs) { EXPECT_EQ(prefs.GetDefaultStyle(), nullptr); });
    Run("", [](CPrefs& prefs) { EXPECT_EQ(prefs.GetDefaultStyle(), nullptr); });
    EXPECT_EQ(FakeStyle::s_made, 0);

    Run(
        "",
        [](CPrefs& prefs) {
            EXPECT_EQ(FakeStyle::s_made, 1);
            EXPECT_EQ(FakeStyle::s_titleStyle, 3); // made with the global key open
            ASSERT_NE(dynamic_cast<FakeStyle*>(prefs.GetDefaultStyle()), nullptr);
            // A valid style keeps the existing object.
            prefs.ValidateMapStyles(); // nothing to replace
            EXPECT_EQ(FakeStyle::s_made, 1);
            // 150 is out of range with no templates, so validation falls back to 2 and makes a new
            // style, destroying the old one.
            prefs.defaultStyle = 150;
            prefs.ValidateMapStyles();
            EXPECT_EQ(prefs.defaultStyle, 2);
            EXPECT_EQ(FakeStyle::s_made, 2);
            EXPECT_EQ(FakeStyle::s_titleStyle, 3);
            EXPECT_EQ(FakeStyle::s_alive, 1);
        },
        PrefsRole::Global);
    SetDefaultStyleFactory(nullptr);
    // The last style went away with the global object.
    EXPECT_EQ(FakeStyle::s_alive, 0);
}
