// Replays the link-extractor and robots.txt fuzz targets' seeds and saved crash inputs through the
// targets' own bodies, in the normal build.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../../fuzz/ScanFuzz.h"
#include "foundation/Prefs.h"
#include "support/FileBytes.h"
#include "support/SettingsSandbox.h"

namespace {

class FuzzReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        scan_fuzz::InstallHooks();
    }
    void TearDown() override
    {
        SetParseFileHook({});
        SetRobotsTxtHook({});
        SetCheckingHooks({});
        DestroyGlobalPrefs();
    }
    // Every file of the target's seed folder, run through body; returns how many ran.
    template <class Body> int Replay(const std::string& target, Body body)
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/fuzz/seeds/" + target)) {
            std::string bytes = ReadFileBytes(entry.path().string());
            SCOPED_TRACE(entry.path().filename().string());
            body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++count;
        }
        return count;
    }

    SettingsSandbox m_sandbox;
};

TEST_F(FuzzReplayTest, HtmlLinksSeeds)
{
    EXPECT_GT(Replay("fuzz_html_links", scan_fuzz::FuzzHtmlLinks), 0);
}

TEST_F(FuzzReplayTest, RobotsSeeds)
{
    EXPECT_GT(Replay("fuzz_robots", scan_fuzz::FuzzRobots), 0);
}

} // namespace
