// Replays the seeds of the picture fact, document filter and media probe fuzz targets through the
// targets' own bodies in the normal build.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "../../fuzz/DocFilterFuzz.h"
#include "../../fuzz/MediaProbeFuzz.h"
#include "../../fuzz/PictureFactsFuzz.h"
#include "foundation/TempFiles.h"
#include "support/FileBytes.h"

namespace {

// Every file of the target's seed folder through body, by file name.
template <class Body> std::map<std::string, int32_t> Replay(const std::string& target, Body body)
{
    std::map<std::string, int32_t> results;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/fuzz/seeds/" + target)) {
        const std::string bytes = ReadFileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        results[entry.path().filename().string()] =
            body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    return results;
}

} // namespace

TEST(EngineFuzzReplayTest, PictureFactsSeeds)
{
    EXPECT_GE(Replay("fuzz_picture_facts", picture_facts_fuzz::FuzzPictureFacts).size(), 8u);
}

TEST(EngineFuzzReplayTest, DocFilterSeeds)
{
    EXPECT_GE(Replay("fuzz_docfilter", docfilter_fuzz::FuzzDocFilter).size(), 8u);
}

TEST(EngineFuzzReplayTest, MediaProbeSeeds)
{
    const std::map<std::string, int32_t> lengths = Replay("fuzz_media_probe", media_probe_fuzz::FuzzMediaProbe);
    EXPECT_EQ(lengths.at("second.wav"), 1000);
    EXPECT_EQ(lengths.at("concat.txt"), 0);
    EXPECT_EQ(lengths.at("tune.mid"), 0);
    EXPECT_EQ(lengths.at("mjpeg.avi"), 80) << "two pictures at 25 a second";
    RemoveProcessTempFolder();
}
