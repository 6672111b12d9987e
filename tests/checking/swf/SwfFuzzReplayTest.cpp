// Replays the Flash converter's fuzz seeds and saved crash inputs through the target's own body,
// in the normal build. The seeds are movies of the builder: with QV_WRITE_SWF_SEEDS=1 in the
// environment the test writes them anew first (after the builder or the samples change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../../fuzz/Swf2HtmlFuzz.h"
#include "SwfSamples.h"
#include "support/FileBytes.h"

namespace {

const std::string kSeedFolder = std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_swf2html";

void WriteSeeds()
{
    std::filesystem::create_directories(kSeedFolder);
    auto write = [](const std::string& name, const std::string& movie) {
        std::ofstream(kSeedFolder + "/" + name, std::ios::binary) << movie;
    };
    for (const swf::GoldenMovie& sample : swf::GoldenMovies())
        write(std::string(sample.name) + ".swf", sample.movie);
    write("rich.swf", swf::MakeMovie(swf::RichTags(), swf::Version(6)));
    write("rich_compressed.swf", swf::MakeMovie(swf::RichTags(), swf::Version(7, true)));
    write("rich_version5.swf", swf::MakeMovie(swf::RichTags(), swf::Version(5)));
}

TEST(SwfFuzzReplayTest, Seeds)
{
    if (std::getenv("QV_WRITE_SWF_SEEDS") != nullptr)
        WriteSeeds();
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSeedFolder)) {
        std::string bytes = ReadFileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        swf_fuzz::FuzzSwf2Html(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
