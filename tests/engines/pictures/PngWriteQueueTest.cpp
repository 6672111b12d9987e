// Pictures written on helper threads: the files are those CPngFile writes, a failure comes back
// to the caller, and a picture larger than the held-bytes limit still goes through.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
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
                auto draw = [i] {
                    std::mt19937 random(static_cast<uint32_t>(i));
                    return RgbPicture(40 + i, 30, [&](int, int) { return random() & 0xFFFFFF; });
                };
                expected.push_back(EncodePng(ConvertToFixedColours(draw())));
                const std::string path = dir / ("map" + std::to_string(i) + ".png");
                // Every other picture is handed over still to be drawn.
                if (i % 2 == 0)
                    queue.Submit(draw(), path);
                else
                    queue.Submit(draw, static_cast<size_t>(40 + i) * 30 * 4, path);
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

TEST(PngWriteQueueTest, ADrawingThatFailsComesBackAsAFailedWrite)
{
    // What the drawing throws: a CError of its own (Finish throws it), or no memory (the static
    // out-of-memory error).
    const struct {
        const char* name;
        std::function<Picture()> draw;
        bool memFull;
    } cases[] = {
        {"write error", []() -> Picture { throw new CWriteError("x.png", 28, QV_SOURCE_FILE, __LINE__); }, false},
        {"no memory", []() -> Picture { throw std::bad_alloc(); }, true},
    };
    for (const auto& c : cases) {
        for (const unsigned helpers : {0U, 2U}) {
            TempDir dir;
            CPngWriteQueue queue(helpers, size_t{1} << 30);
            queue.Submit(c.draw, 64, dir / "drawn.png");
            CErrorHolder error = CatchError([&] { queue.Finish(); });
            ASSERT_TRUE(error) << c.name << ", " << helpers << " helpers";
            EXPECT_EQ(CMemFullError::IsSafeError(error.get()), c.memFull) << c.name;
            if (!c.memFull) {
                EXPECT_EQ(error->GetCode(), 28u) << c.name;
            }
            EXPECT_FALSE(std::filesystem::exists(dir / "drawn.png")) << c.name;
        }
    }
}
