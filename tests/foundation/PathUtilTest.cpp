// Path splitting, containment and the special folders.
#include <gtest/gtest.h>

#include "foundation/PathUtil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

// Only the last dot of the file name counts. A dot in a folder is ignored, a leading dot on its
// own belongs to the name, and an empty extension just removes the old one.
TEST(PathUtilTest, ReplaceExtension)
{
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b.htm", ".tmp.xml", "/a/b.tmp.xml"},
        {"/a/b", ".png", "/a/b.png"},
        {"/a.d/b", ".png", "/a.d/b.png"},
        {"/a/b.tar.gz", ".x", "/a/b.tar.x"},
        {"/a/.hidden", ".x", "/a/.hidden.x"},
        {"/a/.hidden.htm", ".x", "/a/.hidden.x"},
        {"N.htm", ".ALL.htm", "N.ALL.htm"},
        {"/a/b.", ".gif", "/a/b.gif"},
        {"/a/b.htm", "", "/a/b"},
        {"", ".x", ".x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceExtension(c.extension, c.path), c.expected) << c.path << " " << c.extension;
}

TEST(PathUtilTest, FileNameAndFolder)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    // The folder keeps its trailing slash, and a path that ends in a slash has an empty name.
    const Case cases[] = {
        {"/a/b.htm", "b.htm", "/a/"}, {"b.htm", "b.htm", ""}, {"/b", "b", "/"}, {"/a/", "", "/a/"}, {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFolderPath(c.path), c.folder) << c.path;
    }
}

// Paths are compared after removing '.', '..' and repeated slashes, and the folder must match
// whole path components. The folder itself, relative paths and empty input do not count as inside.
TEST(PathUtilTest, IsPathInFolder)
{
    struct Case {
        const char* path;
        const char* folder;
        bool expected;
    };
    const Case cases[] = {
        {"/t/Q1/x", "/t/Q1/", true},
        {"/t/Q1/x", "/t/Q1", true},
        {"/t/Q1/sub/../x", "/t/Q1/", true},
        {"//t///Q1/./x", "/t/Q1/", true},
        {"/t/Q1x/y", "/t/Q1/", false},
        {"/t/Q1/../../h/x", "/t/Q1/", false},
        {"/t/Q1/x/../../Q1y", "/t/Q1/", false},
        {"/t/Q1/", "/t/Q1/", false},
        {"/t/Q1", "/t/Q1/", false},
        {"/t", "/t/Q1/", false},
        {"t/Q1/x", "/t/Q1/", false},
        {"", "/t/Q1/", false},
        {"/t/Q1/x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathInFolder(c.path, c.folder), c.expected) << c.path << " in " << c.folder;
}

TEST(PathUtilTest, SpecialFolders)
{
    TempDir dir;
    std::string home = dir / "home";
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    // The Documents folder is read from user-dirs.dirs under XDG_CONFIG_HOME, with $HOME expanded
    // to the HOME set above.
    dir.Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::Documents), home + "/Docs");
    // LocalAppData is the XDG_DATA_HOME folder itself, while the program folder is a fixed path.
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::LocalAppData), dir / "data");
    EXPECT_EQ(GetProgramFilesDir(), "/usr/bin/");
}
