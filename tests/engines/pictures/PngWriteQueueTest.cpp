// Pictures written on helper threads: the files are those CPngFile writes, a failure comes back
// to the caller, and a picture larger than the held-bytes limit still goes through.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engines/pictures/PictureConvert.h"
#include "engines/pictures/PngWriteQueue.h"
#include "support/FileBytes.h"
#include "support/PictureTestUtil.h"
#include "support/TempDir.h"

namespace {

uint32_t WriteErrorCode(const std::function<void()>& action)
{
    CErrorHolder error;
    CWriteError* write = ExpectError<CWriteError>(error, action);
    return write ? write->GetCode() : 0;
}

} // namespace

TEST(PngWriteQueueTest, WritesTheFilesCPngFileWrites)
{
    // helpers, held-bytes limit: none; two with room for every picture; two with room for less
    // than one.
    const struct {
        unsigned helpers;
        size_t limit;
    } cases[] = {{0, 0}, {2, size_t{1} << 30}, {2, 16}};
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<Bytes> expected;
        {
            CPngWriteQueue queue(c.helpers, c.limit);
            for (int i = 0; i < 12; ++i) {
                std::mt19937 random(static_cast<uint32_t>(i));
                Picture rgb = RgbPicture(40 + i, 30, [&](int, int) { return random() & 0xFFFFFF; });
                expected.push_back(EncodePng(ConvertToFixedColours(rgb)));
                queue.Submit(std::move(rgb), dir / ("map" + std::to_string(i) + ".png"));
            }
            Picture indexed = NoisePicture(20, 20, 99);
            expected.push_back(EncodePng(indexed));
            queue.Submit(std::move(indexed), dir / "map12.png");
            queue.Finish();
        }
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(AsBytes(ReadFileBytes(dir / ("map" + std::to_string(i) + ".png"))), expected[i])
                << c.helpers << " helpers, limit " << c.limit << ", picture " << i;
        EXPECT_EQ(FolderEntries(dir.Path()).size(), expected.size());
    }
}

TEST(PngWriteQueueTest, AFailedWriteComesBackToTheCaller)
{
    for (const unsigned helpers : {0U, 3U}) {
        TempDir dir;
        const std::string missing = dir / "missing/map.png";
        ScopedErrorLog log;
        CPngWriteQueue queue(helpers, size_t{1} << 30);
        queue.Submit(NoisePicture(8, 8, 1), dir / "first.png");
        queue.Submit(NoisePicture(8, 8, 2), missing);
        EXPECT_EQ(WriteErrorCode([&] { queue.Finish(); }), 2u) << helpers;
        EXPECT_TRUE(std::filesystem::exists(dir / "first.png"));
        // The failure is thrown once; the queue then takes pictures again.
        queue.Submit(NoisePicture(8, 8, 3), dir / "after.png");
        queue.Finish();
        EXPECT_TRUE(std::filesystem::exists(dir / "after.png"));
        EXPECT_NE(log.Text().find("CBitmapFile::Save failed\n"), std::string::npos) << helpers;
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
}
