// Replays the seeds and saved crash inputs of the style-sheet fuzz targets (fuzz/seeds/fuzz_css
// and fuzz/seeds/fuzz_css_model) through both targets' own checks, in the normal build: the
// engine's promises and the checker's well-formed model.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../../fuzz/CssFuzz.h"
#include "../../../fuzz/CssModelFuzz.h"
#include "support/FileBytes.h"

TEST(CssFuzzReplay, SeedsKeepEveryPromise)
{
    css_model_fuzz::EnterErrorRule();
    struct Clear {
        ~Clear() { GetRuleSet().Clear(); }
    } clear;
    int count = 0;
    for (const char* target : {"fuzz_css", "fuzz_css_model"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/fuzz/seeds/" + target)) {
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = ReadFileBytes(entry.path().string());
            EXPECT_EQ(css_fuzz::CheckSheet(bytes), "");
            EXPECT_EQ(css_model_fuzz::CheckModel(bytes), "");
            ++count;
        }
    }
    EXPECT_GE(count, 10);
}
