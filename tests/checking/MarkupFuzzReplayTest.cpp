// Replays the markup stream fuzz target's seeds and saved crash inputs through the target's
// checker body, in the normal build.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../fuzz/MarkupCheckerFuzz.h"
#include "support/FileBytes.h"

TEST(MarkupFuzzReplayTest, MarkupStreamSeedsThroughTheChecker)
{
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_markup_stream")) {
        std::string bytes = ReadFileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        markup_fuzz::FuzzMarkupStreamAndChecker(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    EXPECT_GT(count, 0);
}
