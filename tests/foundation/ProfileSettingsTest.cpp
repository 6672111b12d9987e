// Profile entries beside the settings.
#include <gtest/gtest.h>

#include "foundation/PrefsKey.h"
#include "foundation/ProfileSettings.h"
#include "support/SettingsSandbox.h"

TEST(ProfileSettingsTest, EntriesLiveInASectionKeyOfTheSettings)
{
    SettingsSandbox sandbox;
    // On an empty sandbox both getters fall back to the default they are given.
    EXPECT_EQ(GetProfileInt("Main Window", "Left", 7), 7u);
    EXPECT_EQ(GetProfileString("Main Window", "Bars", "none"), "none");

    EXPECT_TRUE(WriteProfileInt("Main Window", "Left", 10));
    EXPECT_TRUE(WriteProfileInt("Main Window", "Top", -1));
    EXPECT_TRUE(WriteProfileString("Main Window", "Bars", std::string("a\0b", 3)));
    // Section and entry names match without regard to case.
    EXPECT_EQ(GetProfileInt("MAIN WINDOW", "left", 7), 10u);
    // The -1 written as an int comes back as the unsigned 32-bit value 0xFFFFFFFF.
    EXPECT_EQ(GetProfileInt("main window", "TOP", 7), 0xFFFFFFFFu);
    // The string comes back with all 3 bytes, the embedded zero included.
    EXPECT_EQ(GetProfileString("Main Window", "bars", ""), std::string("a\0b", 3));
    // An entry of the other type is not taken.
    EXPECT_EQ(GetProfileString("Main Window", "Left", "x"), "x");
    EXPECT_EQ(GetProfileInt("Main Window", "Bars", 3), 3u);

    // A second store opened on the same file finds the entry as a value under a key named after
    // the section, beneath kSettingsKeyPath.
    SettingsStore other(sandbox.SettingsPath());
    std::optional<SettingsKeyId> key = other.FindKey(std::string(kSettingsKeyPath) + "\\Main Window");
    ASSERT_TRUE(key);
    EXPECT_EQ(other.QueryValue(*key, "Left")->AsDword(), 10u);

    // A section of the previous version is not read.
    other.SetDword(other.CreateKey(std::string(kPreviousSettingsKeyPath) + "\\Old Window"), "Left", 5);
    EXPECT_EQ(GetProfileInt("Old Window", "Left", 7), 7u);
}
