// Private temporary folders and the choice of their base.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "platform/TempFolder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

TEST(TempFolderTest, BaseIsAnAbsoluteExistingTmpdir)
{
    TempDir dir;
    std::string file = dir.Write("file");
    std::string withSlashes = dir.Path().string() + "//";
    struct Case {
        const char* tmpdir;
        std::string expected;
    };
    // TMPDIR is taken only when it names an existing directory by an absolute path, with trailing
    // slashes removed. A relative, empty or unset value, a plain file and a missing path all fall
    // back to "/tmp".
    const Case cases[] = {
        {dir.Path().c_str(), dir.Path().string()},
        {withSlashes.c_str(), dir.Path().string()},
        {"relative", "/tmp"},
        {"", "/tmp"},
        {nullptr, "/tmp"},
        {file.c_str(), "/tmp"},
        {"/no/such/folder", "/tmp"},
    };
    for (const Case& c : cases) {
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        // A null value in the table stands for an unset TMPDIR.
        EXPECT_EQ(GetTempFolderBase(), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(TempFolderTest, MakesFreshPrivateFolders)
{
    TempDir dir;
    std::string first;
    std::string second;
    ASSERT_EQ(MakePrivateFolder(dir.Path().string(), "Quorvale", first), 0);
    ASSERT_EQ(MakePrivateFolder(dir.Path().string() + "/", "Quorvale", second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(dir / "Quorvale", 0), 0u) << first;
    // The name is the base path, the given prefix and six more characters; a trailing slash on the
    // base yields the same form.
    EXPECT_EQ(first.size(), (dir / "Quorvale").size() + 6);
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    std::string none;
    // A missing base gives ENOENT and leaves the output string empty.
    EXPECT_EQ(MakePrivateFolder(dir / "missing", "Quorvale", none), ENOENT);
    EXPECT_TRUE(none.empty());
}
