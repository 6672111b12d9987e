// The recent-file list in the profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RecentFiles.h"
#include "foundation/ProfileSettings.h"
#include "support/SettingsSandbox.h"

namespace {

TEST(RecentFiles, NewestFirstFourAtMost)
{
    SettingsSandbox sandbox;
    for (const char* path : {"/a.qchk", "/b.qchk", "/c.qchk", "/d.qchk"})
        AddToRecentFileList(path);
    EXPECT_EQ(LoadRecentFileList(), (std::vector<std::string>{"/d.qchk", "/c.qchk", "/b.qchk", "/a.qchk"}));
    // A fifth entry drops the oldest.
    AddToRecentFileList("/e.qchk");
    EXPECT_EQ(LoadRecentFileList(), (std::vector<std::string>{"/e.qchk", "/d.qchk", "/c.qchk", "/b.qchk"}));
    // An existing entry moves to the front.
    AddToRecentFileList("/c.qchk");
    EXPECT_EQ(LoadRecentFileList(), (std::vector<std::string>{"/c.qchk", "/e.qchk", "/d.qchk", "/b.qchk"}));
    EXPECT_EQ(GetProfileString("Recent File List", "File1", ""), "/c.qchk");
    EXPECT_EQ(GetProfileString("recent file list", "file4", ""), "/b.qchk");
}

} // namespace
