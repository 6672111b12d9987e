// The program search on $PATH (absolute entries only, executable regular files only) and the
// program's own folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Process.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(ProgramSearchTest, FindsTheFirstExecutableOnAbsoluteEntries)
{
    TempDir dir;
    // Writes a script and sets its mode: owner_all when executable, otherwise read and write only.
    // The search must therefore check the execute bit.
    auto makeProgram = [&](const std::string& path, bool executable) {
        std::string made = dir.Write(path, "#!/bin/sh\n");
        fs::permissions(made, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return made;
    };
    std::string first = makeProgram("a/tool", true);
    std::string second = makeProgram("b/tool", true);
    makeProgram("plain/tool", false);
    // A folder named tool must be passed over, since only regular files count.
    fs::create_directories(dir / "folder/tool");
    std::string a = dir / "a";
    std::string b = dir / "b";
    std::string plain = dir / "plain";
    std::string folder = dir / "folder";

    // The relative entry names the test's own folder: it must never be taken.
    fs::path cwd = fs::current_path();
    // Inside dir, the relative entry "a" resolves to a real a/tool. A search that followed
    // relative entries would find it.
    fs::current_path(dir.Path());
    struct Case {
        std::string path;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {a + ":" + b, "tool", first},
        {b + "/:" + a, "tool", b + "/tool"},
        {plain + ":" + folder + ":" + b, "tool", second},
        {"a::" + b, "tool", second},
        {":a", "tool", ""},
        {plain, "tool", ""},
        {a, "missing", ""},
        {a, "a/tool", ""},
        {a, "", ""},
    };
    // In the cases, an entry ending in a slash is joined without doubling it, and empty and
    // relative entries are skipped. A name containing a slash, or an empty name, finds nothing.
    for (const Case& c : cases) {
        ScopedEnv path("PATH", c.path.c_str());
        EXPECT_EQ(FindExecutableOnPath(c.name), c.expected) << c.path << " " << c.name;
    }
    // Restores the working folder for later tests in the binary.
    fs::current_path(cwd);
}

TEST(ProgramSearchTest, ProgramFolderHoldsThisProgram)
{
    std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The trailing slash lets a file name be appended directly; test_platform is the binary
    // running these tests.
    EXPECT_TRUE(fs::exists(folder + "test_platform"));
}
