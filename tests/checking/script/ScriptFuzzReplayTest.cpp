// Replays the script fuzz target's seeds (and saved crash inputs) through the target's own body
// in the normal build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../../fuzz/ScriptFuzz.h"
#include "support/FileBytes.h"

namespace {

TEST(ScriptFuzzReplay, Seeds)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_script")) {
        std::string bytes = ReadFileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        script_fuzz::FuzzScript(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    EXPECT_GT(count, 20);
}

} // namespace
