// Per-user folders: XDG variables, user-dirs.dirs and the fallbacks.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

TEST(FoldersTest, DocumentsFolderFromUserDirs)
{
    TempDir dir;
    std::string home = dir / "home";
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    struct Case {
        const char* file; // nullptr: no user-dirs.dirs at all
        std::string expected;
    };
    // A valid line needs a quoted value that is absolute or starts with $HOME/. The last valid
    // line wins, invalid lines are skipped, trailing slashes are trimmed and escaped quotes are
    // unescaped. With no valid line the home folder is used.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", home + "/Docs"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n",
         home + "/My \"Docs\""},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", home + "/B"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"relative\"\n", home + "/A"},
        {"XDG_DOCUMENTS_DIR=$HOME/Docs\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", home},
        {"XDG_DOCUMENTS_DIR=\"Docs\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOMEDocs\"\n", home},
        {"# XDG_DOCUMENTS_DIR=\"/x\"\n", home},
        {"\x01\xff garbage\n", home},
        {nullptr, home},
    };
    for (const Case& c : cases) {
        // Removing the config folder on each round keeps one case's file from being read in the
        // next.
        std::filesystem::remove_all(dir.Path() / "config");
        if (c.file)
            dir.Write("config/user-dirs.dirs", c.file);
        EXPECT_EQ(GetDocumentsFolder(), c.expected) << (c.file ? c.file : "(no file)");
    }
}

TEST(FoldersTest, XdgVariablesCountOnlyWhenAbsolute)
{
    ScopedEnv home("HOME", "/home/someone/");
    struct Case {
        const char* value;
        std::string data;
        std::string config;
    };
    // Absolute values are used with their trailing slash trimmed. Relative, empty and unset values
    // fall back to the folders below HOME, whose own trailing slash is also dropped.
    const Case cases[] = {
        {"/var/x/", "/var/x", "/var/x"},
        {"relative/dir", "/home/someone/.local/share", "/home/someone/.config"},
        {"", "/home/someone/.local/share", "/home/someone/.config"},
        {nullptr, "/home/someone/.local/share", "/home/someone/.config"},
    };
    for (const Case& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.value);
        ScopedEnv config("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ(GetXdgDataHome(), c.data) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(GetXdgConfigHome(), c.config) << (c.value ? c.value : "(unset)");
    }
}

TEST(FoldersTest, HomeFallsBackToPasswordDatabase)
{
    // The expected folder is read from the password database directly, and the test is skipped
    // where that entry gives no absolute folder.
    passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/')
        GTEST_SKIP() << "no home folder in the password database";
    // HOME unset, empty or relative all fall back to the password entry.
    for (const char* value : {static_cast<const char*>(nullptr), "", "not/absolute"}) {
        ScopedEnv home("HOME", value);
        std::string expected = entry->pw_dir;
        // Trailing slashes are trimmed, but a lone / is kept.
        while (expected.size() > 1 && expected.back() == '/')
            expected.pop_back();
        EXPECT_EQ(GetHomeFolder(), expected) << (value ? value : "(unset)");
    }
}
