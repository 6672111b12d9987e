// The body writer's block rules, without a network: line ends, the NUL switch, raw bodies,
// and the same file whatever pieces the data arrives in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawl/fetch/BodyWriter.h"

namespace {

using namespace std::string_literals;

// Feeds body in slices of piece bytes, with the last slice shorter: a 10-byte body in pieces of 7
// is written as 7 then 3. An empty body makes only the Finish call. The sink appends to file and
// always reports success.
std::string Write(const std::string& body, bool textMode, size_t piece)
{
    std::string file;
    CBodyWriter writer(
        [&](const char* data, size_t size) {
            file.append(data, size);
            return true;
        },
        textMode);
    for (size_t at = 0; at < body.size(); at += piece)
        EXPECT_TRUE(writer.Write(body.data() + at, std::min(piece, body.size() - at)));
    EXPECT_TRUE(writer.Finish());
    return file;
}

std::string Bytes(size_t count, char c)
{
    return std::string(count, c);
}

struct WriterCase {
    const char* name;
    std::string body;
    bool textMode;
    std::string expected;
};

std::vector<WriterCase> Cases()
{
    // The s suffix keeps the embedded NUL; a plain literal would end the string at it.
    std::string nulFirst = "a\0b\nc"s;
    // 1000 + 1 + 23 = 1024 bytes, so the first block ends just before the z, and the NUL falls in
    // the second block after a line end has already been seen.
    std::string secondBlockNul = Bytes(1000, 'x') + "\n" + Bytes(23, 'y') + std::string("z\0\n", 3);
    // A CR that is the 1024th byte ends a block, so the writer must hold it until the next byte
    // shows whether an LF already follows. A CR left at the very end is dropped.
    return {
        {"lf", "a\nb\n", true, "a\r\nb\r\n"},
        {"crlf", "a\r\nb\r\n", true, "a\r\nb\r\n"},
        {"lone cr", "a\rb", true, "a\r\nb"},
        {"cr cr x", "a\r\rx", true, "a\r\nx"},
        {"trailing cr", "a\r", true, "a"},
        {"cr at 1023, lf at 1024", Bytes(1023, 'x') + "\r\nz", true, Bytes(1023, 'x') + "\r\nz"},
        {"cr at 1023, text after", Bytes(1023, 'x') + "\rz", true, Bytes(1023, 'x') + "\r\nz"},
        {"nul in the first block", nulFirst + Bytes(2000, '\n'), true, nulFirst + Bytes(2000, '\n')},
        {"nul in the second block after lfs", secondBlockNul, true,
         Bytes(1000, 'x') + "\r\n" + Bytes(23, 'y') + std::string("z\0\r\n", 4)},
        // The most a block can grow: a CR held from the block before, a byte, then only LFs.
        {"held cr, a byte, then a block of lfs", Bytes(1023, 'x') + "\rz" + Bytes(1023, '\n'), true,
         Bytes(1023, 'x') + "\r\nz" + [] {
             // 1023 LFs each become CR LF, so that block grows from 1024 bytes to 1 + 2046, plus
             // the LF the held CR gains.
             std::string lines;
             for (int i = 0; i < 1023; ++i)
                 lines += "\r\n";
             return lines;
         }()},
        {"raw (utf-16 or not text)", "a\r\nb\nc\r", false, "a\r\nb\nc\r"},
        {"empty", "", true, ""},
    };
}

// A piece of 1 splits every CR LF pair, 7 cuts across blocks out of step, 1024 matches a block,
// and 16384 is larger than any body here, so the whole body goes in one Write.
TEST(BodyWriterTest, SameFileForEveryPieceSize)
{
    for (const WriterCase& c : Cases())
        for (size_t piece : {1, 7, 1024, 16384}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(Write(c.body, c.textMode, piece), c.expected);
        }
}

// A NUL seen before any line end switches text mode off. After 1024 LFs, a NUL no longer does.
TEST(BodyWriterTest, TextModeEndsAtNulOnlyBeforeTheFirstLineEnd)
{
    CBodyWriter early([](const char*, size_t) { return true; }, true);
    early.Write("ab\0c", 4);
    early.Finish();
    EXPECT_FALSE(early.IsTextMode());

    CBodyWriter late([](const char*, size_t) { return true; }, true);
    std::string body = Bytes(1024, '\n') + "a\0"s;
    late.Write(body.data(), body.size());
    late.Finish();
    EXPECT_TRUE(late.IsTextMode());
}

// In raw mode, 1000 bytes leave 24 free in the 1024-byte block and nothing is written yet. Adding
// 1500 makes 2500, which writes two whole blocks and holds 452. Finish passes the 452 to a failing
// sink and reports false; after that, Write fails without calling the sink again.
TEST(BodyWriterTest, WritesWholeBlocksAndStopsAfterAFailedWrite)
{
    std::vector<size_t> sizes;
    bool fail = false;
    CBodyWriter writer(
        [&](const char*, size_t size) {
            sizes.push_back(size);
            return !fail;
        },
        false);
    std::string body = Bytes(2500, 'x');
    EXPECT_TRUE(writer.Write(body.data(), 1000));
    EXPECT_EQ(writer.RoomInBlock(), 24u);
    EXPECT_TRUE(writer.Write(body.data(), 1500));
    EXPECT_EQ(sizes, (std::vector<size_t>{1024, 1024}));
    fail = true;
    EXPECT_FALSE(writer.Finish());
    EXPECT_FALSE(writer.Write(body.data(), 2048));
    EXPECT_EQ(sizes, (std::vector<size_t>{1024, 1024, 452}));
}

} // namespace
