// The start-up checks: the install tree, the resource check over a fixed probe, the message
// codes and the version texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "AppTestSupport.h"
#include "app/KelvorApp.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"
#include "support/LogCapture.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

namespace {

// One megabyte in bytes, used to put the probe's memory cases on the limits.
constexpr uint64_t kMB = 1024 * 1024;

TEST(InstallPath, KindsAndPatterns)
{
    TempDir dir;
    std::string file = dir.Write("a/file.txt", "x");
    std::string folder = dir / "a";
    ::mkfifo((dir / "fifo").c_str(), 0600);
    struct Case {
        std::string path;
        int kind;
        uint32_t code;
    } cases[] = {
        {folder, kInstallFolder, 0},
        {file, kInstallFile, 0},
        {folder, kInstallFile, 0xE0005},
        {file, kInstallFolder, 0xE0004},
        {dir / "missing", kInstallFolder, 0xE0004},
        {dir / "missing", kInstallFile, 0xE0005},
        {dir / "fifo", kInstallFile, 0xE0005},
        {dir / "a/*.txt", kInstallFile, 0},
        {dir / "a/*.htm", kInstallFile, 0xE0005},
        {dir / "*", kInstallFolder, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CheckInstallPath(c.path, c.kind), c.code);
    }
}

// Mode 0 needs at least 7 MB of memory and mode 1 at least 10 MB; otherwise the result is 0xE0003.
// Open descriptors may reach 15000 in mode 0 and 14000 in mode 1; one more gives 0xE001D. The 7 MB
// - 1 case with 99999 descriptors still gets 0xE0003, because memory is checked first.
TEST(InFlightCheck, LimitsOfBothModes)
{
    struct Case {
        int mode;
        uint64_t memory;
        uint64_t descriptors;
        std::optional<uint64_t> limit;
        uint32_t code;
    } cases[] = {
        {0, 7 * kMB, 15000, std::nullopt, 0},
        {0, 7 * kMB - 1, 99999, std::nullopt, 0xE0003},
        {0, 8 * kMB, 15001, std::nullopt, 0xE001D},
        {1, 10 * kMB - 1, 0, std::nullopt, 0xE0003},
        {1, 10 * kMB, 14000, std::nullopt, 0},
        {1, 10 * kMB, 14001, std::nullopt, 0xE001D},
        // A soft limit of 1024 caps both: 90% (921) at start-up, 85% (870) during a check.
        {0, 8 * kMB, 921, 1024, 0},
        {0, 8 * kMB, 922, 1024, 0xE001D},
        {1, 10 * kMB, 870, 1024, 0},
        {1, 10 * kMB, 871, 1024, 0xE001D},
    };
    // A fresh probe for each case keeps descriptorCounts at the count of this call alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.memory) + " " + std::to_string(c.descriptors));
        FakeProbe probe;
        probe.available = c.memory;
        probe.descriptors = c.descriptors;
        probe.limit = c.limit;
        EXPECT_EQ(InFlightCheck(probe, c.mode), c.code);
        // Low memory ends the check before the descriptors are counted.
        EXPECT_EQ(probe.descriptorCounts, c.code == 0xE0003 ? 0 : 1);
    }
}

// The memory is logged in whole megabytes and the error code in lowercase hex without "0x": 3 MB
// of memory gives "3 MB" and "err=e0003".
TEST(InFlightCheck, LogsMemoryAndError)
{
    LogCapture log(LOG_ERRORS);
    FakeProbe probe;
    probe.available = 3 * kMB;
    EXPECT_EQ(InFlightCheck(probe, 0), 0xE0003u);
    std::string text = log.Read();
    EXPECT_NE(text.find("InFlightCheck: 3 MB of virtual memory available\n"), std::string::npos) << text;
    EXPECT_NE(text.find("InFlightCheck: err=e0003\n"), std::string::npos) << text;
}

// Each case builds a complete tree in a fresh sandbox and damages one entry. A missing folder
// gives 0xE0004, shown with a trailing '/'. A missing file, a folder in a file's place or a
// program that cannot run gives 0xE0005. A template without its marker gives 0xE0006. Every
// failure prints the full path on stderr.
TEST(Installation, TreeChecks)
{
    struct Case {
        const char* name;
        std::function<void(InstallTree&)> damage;
        uint32_t code;
        std::string shownPath; // relative to the install folder
    } cases[] = {
        {"complete", [](InstallTree&) {}, 0, ""},
        {"no Graphics", [](InstallTree& t) { t.Remove("Graphics"); }, 0xE0004, "Graphics/"},
        {"no Icon.bmp", [](InstallTree& t) { t.Remove("Graphics/Icon.bmp"); }, 0xE0005, "Graphics/Icon.bmp"},
        {"Icon.bmp a folder", [](InstallTree& t) { t.Remove("Graphics/Icon.bmp"); t.MakeFolder("Graphics/Icon.bmp"); },
         0xE0005, "Graphics/Icon.bmp"},
        {"no Templates", [](InstallTree& t) { t.Remove("Templates"); }, 0xE0004, "Templates/"},
        {"no marker", [](InstallTree& t) { t.Write("Templates/Template.htm", "<html></html>"); }, 0xE0006,
         "Templates/Template.htm"},
        {"no welcome page", [](InstallTree& t) { t.Remove("Help/App/welcome.htm"); }, 0xE0005, "Help/App/welcome.htm"},
        {"no help pages", [](InstallTree& t) { t.Remove("Help/index.htm"); }, 0xE0005, "Help/index.htm"},
        // Beside the test program there is none either: no check could parse a page.
        {"no markup parser program", [](InstallTree& t) { t.Remove("quorvale-sgml"); }, 0xE0005, "quorvale-sgml"},
        {"a markup parser program that cannot run", [](InstallTree& t) { t.Remove("quorvale-sgml"); t.Write("quorvale-sgml", "x"); },
         0xE0005, "quorvale-sgml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsSandbox sandbox;
        InstallTree tree(sandbox.InstallFolder());
        c.damage(tree);
        StderrCapture err;
        // The prefs exist before the app is built and are destroyed only after the output is
        // taken.
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        CKelvorApp app(1, const_cast<char**>(kArgv0));
        // A default FakeProbe replaces the system probe, so the resource check does not depend on
        // the machine running the test.
        auto probe = std::make_unique<FakeProbe>();
        app.SetSystemProbe(std::move(probe));
        bool passed = app.CheckInstallation();
        std::string shown = err.Take();
        DestroyGlobalPrefs();
        EXPECT_EQ(passed, c.code == 0);
        if (c.code != 0) {
            EXPECT_NE(shown.find(sandbox.InstallFolder() + c.shownPath), std::string::npos) << shown;
            // rfind with position 0 tests only whether the output starts with the program's
            // prefix.
            EXPECT_EQ(shown.rfind("quorvale: ", 0), 0u) << shown;
        } else {
            EXPECT_EQ(shown, "");
        }
    }
}

// Both calls return 1. A code in the message table fills its argument into the message text. A
// code that is not in the table shows the system's text for that number, after the program's
// prefix.
TEST(ShowMessageCode, MessageTableElseSystemText)
{
    StderrCapture err;
    EXPECT_EQ(ShowMessageCode(0x10, 0xE0005, {"/x/Icon.bmp"}), 1);
    EXPECT_EQ(ShowMessageCode(0x10, 2, {}), 1);
    std::string text = err.Take();
    EXPECT_NE(text.find("the file '/x/Icon.bmp' could not be found. You need"), std::string::npos) << text;
    EXPECT_NE(text.find("quorvale: The file cannot be found."), std::string::npos) << text;
}

TEST(Versions, TextsAndExtension)
{
    // These texts are fixed, except the build text, of which only the "build " start is checked.
    EXPECT_EQ(GetProductVersion(), "3.0");
    EXPECT_EQ(GetBuildText().rfind("build ", 0), 0u);
    EXPECT_EQ(GetBuildId(), "standard.desktop.qvd");
    EXPECT_EQ(ReadDocumentExtension(), ".qchk");
}

} // namespace
