// The small dialogs' decisions as tables over plain values and a scratch folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/DialogDecisions.h"
#include "foundation/RunState.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// WizardStartAddress gives the start address only when both flags are true; in the other three
// combinations the typed text comes back unchanged.
TEST(WizardDecisions, StartAddressAndList)
{
    struct Case {
        bool hasDocumentAndMap;
        bool mapOrSourceShown;
        const char* expected;
    } cases[] = {
        {false, false, "typed"}, {false, true, "typed"}, {true, false, "typed"}, {true, true, "http://start/"}};
    for (const Case& c : cases)
        EXPECT_EQ(WizardStartAddress("typed", c.hasDocumentAndMap, c.mapOrSourceShown, "http://start/"), c.expected)
            << c.hasDocumentAndMap << c.mapOrSourceShown;

    // ListWithStartAddress puts an address that is not in the list in front of it. An address
    // already in the list, wherever it stands, leaves the list unchanged. An empty list with an
    // empty address still yields one entry.
    const std::vector<std::string> recent{"a", "b", "c"};
    EXPECT_EQ(ListWithStartAddress(recent, "x"), (std::vector<std::string>{"x", "a", "b", "c"}));
    EXPECT_EQ(ListWithStartAddress(recent, "b"), recent);
    EXPECT_EQ(ListWithStartAddress({}, ""), std::vector<std::string>{""});
}

TEST(DialogTexts, CutToCharactersNeverInsideACharacter)
{
    // 300 one-byte characters cut to 255, which shows kDialogTextMaxLength allows 255 characters.
    const std::string ascii(300, 'n');
    EXPECT_EQ(CutToCharacters(ascii, kDialogTextMaxLength), std::string(255, 'n'));
    // 254 ASCII characters then "é": the 255th character is kept whole.
    const std::string accented = std::string(254, 'n') + "\xC3\xA9" + "tail";
    EXPECT_EQ(CutToCharacters(accented, kDialogTextMaxLength), std::string(254, 'n') + "\xC3\xA9");
    // Characters are counted, not bytes: 300 euro signs give 255 of them.
    std::string euros;
    // Each euro sign is three bytes, so a cut counted in bytes would keep only 85 of them, not the
    // expected 765 bytes.
    for (int i = 0; i < 300; ++i)
        euros += "\xE2\x82\xAC";
    EXPECT_EQ(CutToCharacters(euros, kDialogTextMaxLength).size(), 255u * 3);
    EXPECT_EQ(CutToCharacters("short", kDialogTextMaxLength), "short");
    // Invalid bytes are repaired, never passed on.
    EXPECT_EQ(CutToCharacters("a\xFF"
                              "b",
                              10),
              "a\xEF\xBF\xBD"
              "b");
}

// DecideLocationOpen stores any non-empty text in every run state and navigates only when not
// exiting. With empty text it does neither, even when idle.
TEST(LocationDecisions, OpenStoresAndNavigates)
{
    struct Case {
        const char* text;
        int runState;
        bool store;
        bool navigate;
    } cases[] = {{"http://x/", kRunIdle, true, true},
                 {"http://x/", kRunChecking, true, true},
                 {"http://x/", kRunExiting, true, false},
                 {"", kRunIdle, false, false},
                 {"", kRunExiting, false, false}};
    for (const Case& c : cases) {
        const LocationOpen open = DecideLocationOpen(c.text, c.runState);
        EXPECT_EQ(open.store, c.store) << c.text << " " << c.runState;
        EXPECT_EQ(open.navigate, c.navigate) << c.text << " " << c.runState;
    }
    // FoundTitleText gives the page title, or an empty result when the title only repeats the
    // address.
    EXPECT_EQ(FoundTitleText("http://x/", "Home"), "Home");
    EXPECT_EQ(FoundTitleText("http://x/", "http://x/"), "");
}

TEST(FileDialogDecisions, FiltersAndExtensions)
{
    // The text is read as name|pattern pairs ended by "||". A trailing name without a pattern,
    // such as "Broken", is dropped, and empty or bare "||" text gives no filters.
    EXPECT_EQ(ParseFileFilter("HTML Files (*.htm)|*.htm*|Text (*.csv)|*.csv||"),
              (std::vector<FileFilter>{{"HTML Files (*.htm)", "*.htm*"}, {"Text (*.csv)", "*.csv"}}));
    EXPECT_EQ(ParseFileFilter("All|*.*|Broken"), (std::vector<FileFilter>{{"All", "*.*"}}));
    EXPECT_TRUE(ParseFileFilter("").empty());
    EXPECT_TRUE(ParseFileFilter("||").empty());

    // A name that has a parenthesised part gets the real pattern in it ("*.htm" becomes "*.htm*");
    // a name without one gets " (pattern)" appended.
    EXPECT_EQ(FilterDisplayName({"HTML Files (*.htm)", "*.htm*"}), "HTML Files (*.htm*)");
    EXPECT_EQ(FilterDisplayName({"Everything", "*.*"}), "Everything (*.*)");

    struct Extension {
        const char* pattern;
        const char* extension;
    } extensions[] = {{"*.htm*", ".htm"}, {"*.csv", ".csv"}, {"*.csv;*.txt", ".csv"}, {"*.*", ""}, {"*", ""},
                      {"*.x?l", ".x"},    {"", ""}};
    // The extension is the text from the first dot up to a wildcard, a semicolon or the end:
    // "*.x?l" gives ".x" and "*.csv;*.txt" gives ".csv". "*.*", "*" and "" give none.
    for (const Extension& c : extensions)
        EXPECT_EQ(ExtensionForType(c.pattern), c.extension) << c.pattern;

    struct Named {
        const char* path;
        const char* typeExtension;
        const char* expected;
    } names[] = {{"/d/Export", ".csv", "/d/Export.csv"},
                 {"/d/Export", ".htm", "/d/Export.htm"},
                 {"/d/Export", "", "/d/Export.qchk"},
                 {"/d/Export.txt", ".csv", "/d/Export.txt"},
                 {"/d.x/Export", ".csv", "/d.x/Export.csv"},
                 {"/d/.hidden", ".csv", "/d/.hidden.csv"},
                 {"/d/", ".csv", "/d/"}};
    // The type's extension, or ".qchk" when the type has none, is added only when the last path
    // part has no extension. A dot in a folder name or a leading dot does not count, an existing
    // ".txt" is kept, and a path ending in a slash is unchanged.
    for (const Named& c : names)
        EXPECT_EQ(NameWithExtension(c.path, c.typeExtension, ".qchk"), c.expected) << c.path;

    struct Swap {
        const char* path;
        const char* extension;
        const char* expected;
    } swaps[] = {{"/d/site.qchk", ".xml", "/d/site.xml"},
                 {"/d/site.xml", ".qchk", "/d/site.qchk"},
                 {"/d/site", ".xml", "/d/site.xml"},
                 {"/d/my.site.qchk", ".xml", "/d/my.site.xml"},
                 {"/d.x/site", ".xml", "/d.x/site.xml"}};
    // Only the file name's last extension is replaced ("my.site" survives), and one is added when
    // the name has none, whatever dots the folders have.
    for (const Swap& c : swaps)
        EXPECT_EQ(SwapExtension(c.path, c.extension), c.expected) << c.path;
}

TEST(SaveAsChecks, RefusalsByTable)
{
    // The scratch folder holds folders a, both, a_b, c#d, x#y and real, files both.qchk and file,
    // and link, a symbolic link to real.
    TempDir dir;
    const std::string t = dir.Path().string();
    fs::create_directories(t + "/a");
    fs::create_directories(t + "/both");
    dir.Write("both.qchk");
    fs::create_directories(t + "/a_b");
    fs::create_directories(t + "/c#d");
    dir.Write("file");
    fs::create_directories(t + "/x#y");
    fs::create_directories(t + "/real");
    fs::create_directory_symlink(t + "/real", t + "/link");

    struct Case {
        std::string path;
        int type;
        std::optional<NameRefusal> expected;
    } cases[] = {
        {t + "/new.qchk", kSaveAsDocument, std::nullopt},
        {t + "/a.qchk", kSaveAsDocument, NameRefusal{t + "/a", 0xE0029}},
        {t + "/both.qchk", kSaveAsDocument, std::nullopt},
        // The save makes "a_b" for "a#b": that folder counts, "c#d" does not.
        {t + "/a#b.qchk", kSaveAsDocument, NameRefusal{t + "/a_b", 0xE0029}},
        {t + "/c#d.qchk", kSaveAsDocument, std::nullopt},
        {t + "/file.qchk", kSaveAsDocument, NameRefusal{t + "/file", 0xE0029}},
        {t + "/a .qchk", kSaveAsDocument, NameRefusal{t + "/a .qchk", 123}},
        {t + "/a\t.qchk", kSaveAsDocument, NameRefusal{t + "/a\t.qchk", 123}},
        {t + "/" + std::string(256, 'n') + ".qchk", kSaveAsDocument,
         NameRefusal{t + "/" + std::string(256, 'n') + ".qchk", 206}},
        {t + "/" + std::string(255, 'n') + ".qchk", kSaveAsDocument, std::nullopt},
        {t + "/x#y/a.qchk", kSaveAsDocument, NameRefusal{t + "/x#y", 123}},
        {t + "/a.xml", kSaveAsXml, std::nullopt},
        {t + "/link/s.qchk", kSaveAsDocument, std::nullopt},
        {t + "/line\nbreak.qchk", kSaveAsDocument, std::nullopt},
        {t + "/" + std::string(300, 'n') + ".xml", kSaveAsXml,
         NameRefusal{t + "/" + std::string(300, 'n') + ".xml", 206}},
    };
    // By the rows: a .qchk name is refused with 0xE0029, naming its stem, when a folder or file of
    // that stem exists, unless the .qchk itself exists too. A space or tab before the extension,
    // or a "#" folder on the path, gives 123. Over-long names give 206, yet a 255-character stem
    // passes.
    for (const Case& c : cases)
        EXPECT_EQ(CheckSaveAsName(c.path, c.type, ".qchk"), c.expected) << c.path << " type " << c.type;

    // A path whose thumbnails file reaches the system's path limit.
    std::string deep = t;
    // Each step adds a 201-byte component until the path reaches 4100 bytes, so 206 must come from
    // the whole length although no component is long.
    while (deep.size() < 4100)
        deep += "/" + std::string(200, 'd');
    EXPECT_EQ(CheckSaveAsName(deep + "/s.qchk", kSaveAsDocument, ".qchk"), (NameRefusal{deep + "/s.qchk", 206}));
}

TEST(SaveAsChecks, ReadOnlyFolderRefused)
{
    // Under root the file modes set below would not refuse anything, so the test cannot run.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes through file modes";
    TempDir dir;
    const std::string folder = dir / "ro";
    fs::create_directories(folder);
    const std::string existing = dir.Write("ro/old.qchk");
    fs::permissions(existing, fs::perms::owner_read, fs::perm_options::replace);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    // A new name in the folder that lacks write permission, and the existing read-only document,
    // are both refused with code 5.
    EXPECT_EQ(CheckSaveAsName(folder + "/new.qchk", kSaveAsDocument, ".qchk"), (NameRefusal{folder + "/new.qchk", 5}));
    EXPECT_EQ(CheckWritable(existing), (NameRefusal{existing, 5}));
    // With write permission back on the folder, a name that does not exist yet passes
    // CheckWritable.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(CheckWritable(folder + "/new.qchk"), std::nullopt);
}

} // namespace
