// The movie reader: bit fields, geometry records as the builder writes them, strings, and which
// end a read past the bound or the data reports.
#include <gtest/gtest.h>

#include "SwfBuilder.h"
#include "checking/swf/SwfReader.h"

namespace {

using namespace swf;

CSwfReader Over(const std::string& bytes)
{
    CSwfReader reader;
    reader.Reset(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return reader;
}
// The reader borrows the bytes: a temporary would be gone before the first read.
CSwfReader Over(std::string&& bytes) = delete;

TEST(SwfReaderTest, BitFields)
{
    BitWriter bits;
    bits.UB(5, 3);
    bits.UB(0x1FFFF, 17);
    bits.UB(0, 0);
    bits.SB(-2, 4);
    bits.UB(1, 70); // wider than 64 bits, value 1
    bits.UB(0, 1);
    bits.UB(1, 1);
    bits.UB(1, 66); // too large for 64 bits
    std::string bytes = bits.Take() + UI16(0xBEEF);
    CSwfReader reader = Over(bytes);
    EXPECT_EQ(reader.UB(3), 5u);
    EXPECT_EQ(reader.UB(17), 0x1FFFFu);
    EXPECT_EQ(reader.UB(0), 0u);
    EXPECT_EQ(reader.UB(4), 0xEu); // -2 in four bits
    EXPECT_EQ(reader.UB(70), 1u);
    reader.SkipBits(1);
    EXPECT_EQ(reader.UB(67), ~uint64_t{0});
    EXPECT_EQ(reader.UI16(), 0xBEEF); // aligned first
}

TEST(SwfReaderTest, GeometryRecordsAreSkippedWhole)
{
    Matrix full;
    full.scale = {{-70000, 3}};
    full.rotate = {{1, -1}};
    full.translateX = 12345;
    full.translateY = -5;
    ColorTransform both;
    both.multiply = {{256, -256, 1, 0}};
    both.add = {{-1, 200, 0, 9}};
    ColorTransform none;
    const std::string records[] = {
        Rect(0, 0, 0, 0),
        Rect(-32768, 32767, 5, -5),
        MatrixBytes({}),
        MatrixBytes(full),
    };
    for (const std::string& record : records) {
        std::string bytes = record + UI8(0xA5);
        CSwfReader reader = Over(bytes);
        if (&record < &records[2])
            reader.SkipRect();
        else
            reader.SkipMatrix();
        EXPECT_EQ(reader.UI8(), 0xA5);
    }
    for (bool alpha : {false, true}) {
        for (const ColorTransform& transform : {both, none}) {
            std::string bytes = ColorTransformBytes(transform, alpha) + UI8(0xA5);
            CSwfReader reader = Over(bytes);
            reader.SkipColorTransform(alpha);
            EXPECT_EQ(reader.UI8(), 0xA5);
        }
    }
}

TEST(SwfReaderTest, BoundAndDataEnds)
{
    std::string bytes("ab\0cdef", 7);
    CSwfReader reader = Over(bytes);
    EXPECT_EQ(reader.String(), "ab");
    {
        CSwfReader::BoundScope bound(reader, 5);
        EXPECT_EQ(reader.String(), "cd"); // cut by the bound
        EXPECT_THROW(reader.UI8(), SwfBoundEnd);
        CSwfReader::BoundScope wider(reader, 100); // never widens
        EXPECT_THROW(reader.UI8(), SwfBoundEnd);
    }
    EXPECT_THROW(reader.UI32(), SwfDataEnd);
    EXPECT_EQ(reader.UI16(), 0x6665);
    {
        // A bound past the data: reading to the data's end is a cut movie.
        reader.SetPos(3);
        CSwfReader::BoundScope bound(reader, 20);
        EXPECT_THROW(reader.String(), SwfDataEnd);
        reader.SetPos(30);
        EXPECT_THROW(reader.UI8(), SwfDataEnd);
    }
    reader.SetPos(30);
    EXPECT_THROW(reader.SkipBits(1), SwfDataEnd);
}

} // namespace
