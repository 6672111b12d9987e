// Replays the style-sheet fuzz target's seeds and saved crash inputs (fuzz/seeds/fuzz_css)
// through the target's own checks, in the normal build.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../../fuzz/CssFuzz.h"
#include "support/FileBytes.h"

TEST(CssFuzzReplay, SeedsKeepEveryPromise)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_css")) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(css_fuzz::CheckSheet(ReadFileBytes(entry.path().string())), "");
        ++count;
    }
    EXPECT_GT(count, 0);
}
