// The PNG writer, read back by libpng and Qt (no golden bytes: the compressed stream depends on
// the zlib version).
#include <gtest/gtest.h>

#include "support/PictureTestUtil.h"

TEST(PngWriteTest, IndexedPictureIsAPaletteFileInTableOrder)
{
    Picture picture = IndexedPicture(61, 3, [](int x, int y) { return static_cast<uint8_t>((x * 3 + y * 61) % 217); });
    const Bytes bytes = EncodePng(picture);
    LibpngImage read = DecodeWithLibpng(bytes);
    ASSERT_TRUE(read.ok);
    // Colour type 3 is a palette image, here with 8-bit indexes, the default compression and
    // filter, and no interlacing.
    EXPECT_EQ(std::vector<int>({static_cast<int>(read.width), static_cast<int>(read.height), read.bitDepth,
                                read.colourType, read.compression, read.filter, read.interlace}),
              std::vector<int>({61, 3, 8, 3, 0, 0, 0}));
    ASSERT_EQ(read.palette.size(), 217u); // 651 bytes
    for (int i = 0; i < 217; ++i) {
        const uint32_t colour = FixedColourTable()[i];
        // The table colour keeps red in its low byte and blue in bits 16 to 23; the palette stores
        // them in the order red, green, blue.
        EXPECT_EQ(read.palette[i].red, colour & 0xFF) << i;
        EXPECT_EQ(read.palette[i].green, (colour >> 8) & 0xFF) << i;
        EXPECT_EQ(read.palette[i].blue, (colour >> 16) & 0xFF) << i;
    }
    // Every palette entry is opaque, so the file has no transparency.
    EXPECT_FALSE(read.hasTransparency);
    std::vector<uint32_t> indexes;
    // Each byte of a decoded row is one palette index, so the rows joined together must equal the
    // picture's indexes in row order.
    for (const Bytes& row : read.rows)
        indexes.insert(indexes.end(), row.begin(), row.end());
    EXPECT_EQ(indexes, PixelsOf(picture));
    // A second decoder must turn the file into the same colours that the picture holds.
    EXPECT_EQ(DecodeWithQt(bytes), ColoursOf(picture));
}

TEST(PngWriteTest, RgbPictureIsAnRgbFile)
{
    const uint32_t colours[] = {0x123456, 0xFEDCBA, 0x00FF01, 0x800080};
    Picture picture = RgbPicture(2, 2, [&](int x, int y) { return colours[y * 2 + x]; });
    const Bytes bytes = EncodePng(picture);
    LibpngImage read = DecodeWithLibpng(bytes);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(read.bitDepth, 8);
    EXPECT_TRUE(read.palette.empty());
    std::vector<uint32_t> pixels;
    for (const Bytes& row : read.rows)
        for (size_t x = 0; x + 2 < row.size(); x += 3)
            pixels.push_back(uint32_t{row[x]} << 16 | uint32_t{row[x + 1]} << 8 | row[x + 2]);
    EXPECT_EQ(pixels, std::vector<uint32_t>(std::begin(colours), std::end(colours)));
}
