// Pictures: creation limits, headers, the document form and the conversions.
#include <gtest/gtest.h>

#include "engines/pictures/BitmapInfo.h"
#include "engines/pictures/PictureConvert.h"
#include "support/PictureTestUtil.h"

TEST(PictureTest, NewPicturesAreWhite)
{
    Picture indexed = Picture::Create(3, 2, PictureFormat::Indexed217);
    Picture rgb = Picture::Create(3, 2, PictureFormat::Rgb32);
    // An indexed row of 3 pixels takes 4 bytes, while an RGB row takes 3 × 4 = 12, so only the
    // indexed row carries padding.
    EXPECT_EQ(indexed.Stride(), 4);
    EXPECT_EQ(rgb.Stride(), 12);
    EXPECT_EQ(PixelsOf(indexed), std::vector<uint32_t>(6, kWhiteIndex));
    EXPECT_EQ(PixelsOf(rgb), std::vector<uint32_t>(6, 0xFFFFFF));

    // Clone gives the copy its own pixels: the write of index 5 into the copy must leave the
    // source's pixel white.
    Picture copy = indexed.Clone();
    copy.Row(1)[2] = 5;
    EXPECT_EQ(indexed.Row(1)[2], kWhiteIndex);
    Picture moved = std::move(copy);
    // Moving out of a picture leaves the source empty rather than sharing its pixels with the new
    // owner.
    EXPECT_TRUE(copy.IsEmpty());
    // PixelAt reports the colour that index 5 stands for, with the top byte set, not the stored
    // index itself.
    EXPECT_EQ(moved.PixelAt(2, 1), 0xFFCC3366u);
}

TEST(PictureTest, SizesOutsideTheLimitsGiveTheOutOfMemoryError)
{
    // Zero and negative sides fail, and so does a picture one column or one row past 16384 by
    // 1024; each failure must be the out-of-memory error, not a crash or an empty picture.
    const std::pair<int, int> sizes[] = {{0, 5}, {5, 0}, {-1, 5}, {16385, 1}, {16384, 1025}};
    for (const auto& [width, height] : sizes) {
        CErrorHolder error = CatchError([&] { Picture::Create(width, height, PictureFormat::Rgb32); });
        EXPECT_TRUE(CMemFullError::IsSafeError(error.get())) << width << " x " << height;
    }
    // The exact limit, 16384 by 1024, is still created.
    EXPECT_EQ(Picture::Create(16384, 1024, PictureFormat::Indexed217).Height(), 1024);
    // A width of 2^32 does not fit in an int, so the check takes 64-bit sizes and must still
    // refuse it instead of letting it wrap.
    EXPECT_FALSE(IsPictureSizeAllowed(int64_t{1} << 32, 1));
}

TEST(PictureTest, InitBitmapInfo)
{
    const BitmapInfo info = InitBitmapInfo(60, 44, 8);
    const BitmapInfoHeader& h = info.header;
    // The header is 40 bytes, with 1 plane, no compression and an image size of 0; an 8-bit header
    // declares 217 used and important colours.
    EXPECT_EQ(std::vector<int64_t>({h.size, h.width, h.height, h.planes, h.bitCount, h.compression, h.sizeImage,
                                    h.xPelsPerMeter, h.yPelsPerMeter, h.clrUsed, h.clrImportant}),
              std::vector<int64_t>({40, 60, 44, 1, 8, 0, 0, 3780, 3780, 217, 217}));
    EXPECT_EQ(info.colors[0], (std::array<uint8_t, 4>{0x33, 0x00, 0x99, 0x00}));
    EXPECT_EQ(info.colors[216], (std::array<uint8_t, 4>{0xF5, 0xF5, 0xF5, 0x00}));
    // Only the first 217 of the 256 table slots are filled; the rest stay zero.
    for (int i = 217; i < 256; ++i)
        EXPECT_EQ(info.colors[i], (std::array<uint8_t, 4>{}));

    const BitmapInfo rgb = InitBitmapInfo(60, 44, 24);
    // A 24-bit header declares no colours and leaves the whole table zero.
    EXPECT_EQ(rgb.header.clrUsed, 0u);
    EXPECT_EQ(rgb.header.clrImportant, 0u);
    for (const auto& slot : rgb.colors)
        EXPECT_EQ(slot, (std::array<uint8_t, 4>{}));
    // A resolution of 72 dots per inch is 72 / 0.0254 = 2834.6 pels per metre, rounded to 2835.
    EXPECT_EQ(InitBitmapInfo(60, 44, 24, 72).header.xPelsPerMeter, 2835);

    // The bit count picks the format: 8 bits gives indexed, while 24 and 32 both give RGB.
    EXPECT_EQ(Picture::Create(info).Format(), PictureFormat::Indexed217);
    EXPECT_EQ(Picture::Create(rgb).Format(), PictureFormat::Rgb32);
    EXPECT_EQ(Picture::Create(InitBitmapInfo(2, 2, 32)).Format(), PictureFormat::Rgb32);
    // A 4-bit header has no format, and creating from it reports the out-of-memory error.
    CErrorHolder error = CatchError([] { Picture::Create(InitBitmapInfo(2, 2, 4)); });
    EXPECT_TRUE(CMemFullError::IsSafeError(error.get()));
}

TEST(PictureTest, DocumentFormRoundTrip)
{
    Picture picture = NoisePicture(7, 3, 1);
    Dib8 dib = ToDib8(picture);
    ASSERT_TRUE(dib.IsWellFormed());
    EXPECT_EQ(dib.At(4, 0), picture.Row(2)[4]); // row 0 is the bottom row
    // With 3 rows, document row r holds picture row 3 - 1 - r, so the top document row 2 is
    // picture row 0.
    EXPECT_EQ(dib.At(4, 2), picture.Row(0)[4]);
    EXPECT_EQ(dib.colorTable[0], 0x33);
    EXPECT_EQ(dib.colorTable[2], 0x99);
    // The document form's table has room beyond the 217 entries of 4 bytes, and that room is zero.
    for (size_t i = 217 * 4; i < dib.colorTable.size(); ++i)
        EXPECT_EQ(dib.colorTable[i], 0);
    EXPECT_EQ(PixelsOf(FromDib8(dib)), PixelsOf(picture));

    // ToDib8 accepts only indexed pictures; an RGB one raises an internal error instead of the
    // memory error.
    CErrorHolder error = CatchError([] { ToDib8(Picture::Create(2, 2, PictureFormat::Rgb32)); });
    EXPECT_NE(dynamic_cast<CInternalError*>(error.get()), nullptr);
}

TEST(PictureTest, DocumentFormWithAForeignTable)
{
    // A grey ramp for all 256 indexes: every index maps to its nearest fixed colour.
    Dib8 dib(256, 1);
    for (int i = 0; i < 256; ++i) {
        // Each of the 256 entries gets the same value i in its first three bytes, a grey, and
        // pixel i uses entry i.
        dib.colorTable[i * 4] = dib.colorTable[i * 4 + 1] = dib.colorTable[i * 4 + 2] = static_cast<uint8_t>(i);
        dib.At(i, 0) = static_cast<uint8_t>(i);
    }
    Picture picture = FromDib8(dib);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(picture.Row(0)[i], NearestFixedIndex(static_cast<uint32_t>(i) * 0x010101)) << i;

    Dib8 broken(4, 4);
    // One pixel fewer than 4 × 4 makes the document malformed, and FromDib8 reports the memory
    // error instead of reading past the end.
    broken.pixels.pop_back();
    CErrorHolder error = CatchError([&] { FromDib8(broken); });
    EXPECT_TRUE(CMemFullError::IsSafeError(error.get()));
}

TEST(PictureTest, ConvertBitmapCropsAndPadsWithWhite)
{
    Picture large = RgbPicture(100, 100, [](int x, int y) { return x < 60 && y < 44 ? 0x009933u : 0xFF0000u; });
    // With no size given, the picture is cut to 60 by 44 from its top-left corner, which is
    // exactly the green area, so every pixel is index 128.
    std::optional<Picture> crop = ConvertBitmap(std::move(large), 8);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->Format(), PictureFormat::Indexed217);
    EXPECT_EQ(PixelsOf(*crop), std::vector<uint32_t>(60 * 44, 128));

    Picture small = RgbPicture(30, 20, [](int, int) { return 0x009933u; });
    // A picture smaller than the size asked for keeps its pixels at the top left and is padded
    // with white; 24 bits gives an RGB result.
    std::optional<Picture> padded = ConvertBitmap(std::move(small), 24, {60, 44});
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->Format(), PictureFormat::Rgb32);
    // The last source pixel, (29, 19), keeps its colour, while the next column and the next row
    // are padding.
    EXPECT_EQ(padded->PixelAt(29, 19), 0xFF009933u);
    EXPECT_EQ(padded->PixelAt(30, 19), 0xFFFFFFFFu);
    EXPECT_EQ(padded->PixelAt(29, 20), 0xFFFFFFFFu);
    // An indexed source becomes RGB when 32 bits are asked for, and a source larger than the size
    // is cut down.
    EXPECT_EQ(ConvertBitmap(Picture::Create(4, 4, PictureFormat::Indexed217), 32, {2, 2})->Format(),
              PictureFormat::Rgb32);
}

TEST(PictureTest, ConvertBitmapFailuresAreLoggedNotThrown)
{
    // An unusable bit count, a zero size and a width past the limit each fail.
    const std::pair<int, PictureSize> failures[] = {{4, kThumbnailSize}, {8, {0, 0}}, {8, {16385, 1}}};
    for (const auto& [bits, size] : failures) {
        ScopedErrorLog log;
        std::optional<Picture> result;
        // No error leaves ConvertBitmap: the failure shows only as an empty result and a line in
        // the log.
        EXPECT_EQ(CatchError([&] { result = ConvertBitmap(Picture::Create(5, 5, PictureFormat::Rgb32), bits, size); }),
                  nullptr);
        EXPECT_FALSE(result);
        EXPECT_NE(log.Text().find("ConvertBitmap failed\n"), std::string::npos);
    }
}

TEST(PictureTest, ConvertToFixedColoursKeepsTheSize)
{
    Picture picture = RgbPicture(3, 1, [](int x, int) {
        return std::array<uint32_t, 3>{0x00B03B, 0xF0F0F0, 0xFEFFFF}[x];
    });
    Picture converted = ConvertToFixedColours(picture);
    EXPECT_EQ(converted.Format(), PictureFormat::Indexed217);
    // Each colour maps to its nearest fixed index, and the 3 by 1 size is kept.
    EXPECT_EQ(PixelsOf(converted), (std::vector<uint32_t>{128, 216, 210}));
    // An indexed picture converts to itself.
    EXPECT_EQ(PixelsOf(ConvertToFixedColours(converted)), PixelsOf(converted));
}
