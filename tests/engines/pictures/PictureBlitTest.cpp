// The smoothing shrink, the white-keyed copy and the map picture list.
#include <gtest/gtest.h>

#include <QImage>

#include "engines/pictures/BitmapResource.h"
#include "engines/pictures/MapPictureList.h"
#include "engines/pictures/PictureBlit.h"
#include "engines/pictures/PictureConvert.h"
#include "foundation/TempFiles.h"
#include "platform/gfx/Canvas.h"
#include "support/PictureTestUtil.h"

namespace {

// Red fills the targets so that any pixel a call was not meant to touch still reads red.
constexpr uint32_t kRed = 0xFF0000;

// SetPixel takes an RGB colour for either format, so the same helper fills indexed and 32-bit
// pictures.
Picture Filled(int width, int height, PictureFormat format, uint32_t rgb)
{
    Picture picture = Picture::Create(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetPixel(x, y, rgb);
    return picture;
}

} // namespace

TEST(SmoothStretchBltTest, BlocksBeyondTheDestinationAreNeverRead)
{
    // 200 x 100 -> 60 x 44 takes 3 x 2 blocks; 1,032 x 776 -> 60 x 44 takes 17 x 17 blocks.
    const struct {
        // The used area is the destination size times the whole block size: 60 x 3 = 180 by 44 x 2
        // = 88, and 60 x 17 = 1,020 by 44 x 17 = 748; everything past it is red, so any red in the
        // result would mean those pixels were read.
        int srcWidth, srcHeight, usedWidth, usedHeight;
    } cases[] = {{200, 100, 180, 88}, {1032, 776, 1020, 748}};
    for (const auto& c : cases) {
        Picture source = RgbPicture(c.srcWidth, c.srcHeight, [&](int x, int y) {
            return x < c.usedWidth && y < c.usedHeight ? 0x3366CCu : kRed;
        });
        Picture target = Picture::Create(60, 44, PictureFormat::Rgb32);
        SmoothStretchBlt(target, 60, 44, source, c.srcWidth, c.srcHeight);
        EXPECT_EQ(ColoursOf(target), std::vector<uint32_t>(60 * 44, 0x3366CC)) << c.srcWidth;
    }
}

TEST(SmoothStretchBltTest, BlockAveragesUseIntegerDivision)
{
    // Top-left block: reds 10, 20, 30, 41 average to 25; the other blocks are flat.
    const uint32_t reds[2][2] = {{10, 20}, {30, 41}};
    Picture source = RgbPicture(4, 4, [&](int x, int y) {
        // Green is 0x66 in the top-left block and blue is 0, so only the red channel is averaged:
        // 101 / 4 = 25, which is 0x19.
        if (x < 2 && y < 2)
            return reds[y][x] << 16 | 0x0066;
        return x < 2 ? 0x00B03Bu : (y < 2 ? 0xDD2222u : 0xFFAA22u);
    });
    Picture rgb = Picture::Create(2, 2, PictureFormat::Rgb32);
    SmoothStretchBlt(rgb, 2, 2, source, 4, 4);
    // The colours come in row order: top-left, top-right, bottom-left, bottom-right.
    EXPECT_EQ(ColoursOf(rgb), (std::vector<uint32_t>{0x190066, 0xDD2222, 0x00B03B, 0xFFAA22}));

    Picture indexed = Picture::Create(2, 2, PictureFormat::Indexed217);
    SmoothStretchBlt(indexed, 2, 2, source, 4, 4);
    // NearestFixedIndex takes COLORREF, so the average 0x190066 is written byte-swapped; the three
    // flat blocks map to the indexes the colour-table tests use for them.
    EXPECT_EQ(PixelsOf(indexed), (std::vector<uint32_t>{NearestFixedIndex(0x660019), 201, 128, 189}));

    // An indexed source is read through the table.
    Picture fromIndexed = Picture::Create(2, 2, PictureFormat::Rgb32);
    // The source is first reduced to table indexes, so 0xFFAA22 becomes entry 189, which reads
    // back as 0xFF9933 with full alpha.
    SmoothStretchBlt(fromIndexed, 2, 2, ConvertToFixedColours(source), 4, 4);
    EXPECT_EQ(fromIndexed.PixelAt(1, 1), 0xFFFF9933u);
}

TEST(SmoothStretchBltTest, LargerOrEqualDestinations)
{
    Picture noise =
        RgbPicture(60, 44, [](int x, int y) { return static_cast<uint32_t>(x * 4099 + y * 77777) & 0xFFFFFF; });
    Picture copy = Picture::Create(60, 44, PictureFormat::Rgb32);
    SmoothStretchBlt(copy, 60, 44, noise, 60, 44);
    EXPECT_EQ(ColoursOf(copy), ColoursOf(noise));

    Picture flat = Picture::Create(60, 44, PictureFormat::Indexed217);
    // Enlarging a flat picture keeps it flat, and 0x009933 is table entry 128.
    SmoothStretchBlt(flat, 60, 44, Filled(30, 20, PictureFormat::Rgb32, 0x009933), 30, 20);
    EXPECT_EQ(PixelsOf(flat), std::vector<uint32_t>(60 * 44, 128));

    // Wider but lower: the smooth branch, not block averages.
    Picture wide =
        RgbPicture(100, 10, [](int x, int y) { return x % 2 ? 0xFFFFFFu : static_cast<uint32_t>(y * 25) << 8; });
    Picture stretched = Picture::Create(200, 5, PictureFormat::Rgb32);
    SmoothStretchBlt(stretched, 200, 5, wide, 100, 10);
    // The expected result comes from Qt over the same pixel buffer and stride, so each 32-bit
    // pixel must be laid out as Format_RGB32 reads it.
    QImage expected = QImage(wide.Row(0), 100, 10, wide.Stride(), QImage::Format_RGB32)
                          .scaled(200, 5, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(stretched.PixelAt(x, y), expected.pixel(x, y)) << x << ", " << y;

    Picture untouched = Filled(4, 4, PictureFormat::Rgb32, kRed);
    // A zero width or a negative height leaves the target unchanged.
    SmoothStretchBlt(untouched, 0, 4, noise, 60, 44);
    SmoothStretchBlt(untouched, 4, -1, noise, 60, 44);
    EXPECT_EQ(ColoursOf(untouched), std::vector<uint32_t>(16, kRed));
}

TEST(CopyNonWhitePixelsTest, WhiteIsTransparentAndEverythingIsClipped)
{
    // Source row 0: white, almost white, green; row 1: green, white, green.
    Picture source = RgbPicture(3, 2, [](int x, int y) {
        return y == 0 ? std::array<uint32_t, 3>{0xFFFFFF, 0xFEFFFF, 0x009933}[x] : (x == 1 ? 0xFFFFFFu : 0x009933u);
    });
    for (PictureFormat format : {PictureFormat::Rgb32, PictureFormat::Indexed217}) {
        Picture target = Filled(4, 3, format, kRed);
        // At (2, 2) only source row 0 fits: its white pixel is skipped, leaving (2, 2) red, and
        // the near-white pixel lands on (3, 2), so only exact white is treated as transparent.
        CopyNonWhitePixels(target, 2, 2, 3, 2, source); // only row 0, columns 0-1 land inside
        // At x = -1 source column 0 is clipped, so columns 1 and 2 land on target columns 0 and 1;
        // the white at source (1, 1) leaves target (0, 1) red.
        CopyNonWhitePixels(target, -1, 0, 3, 2, source);
        const std::vector<uint32_t> expected = {
            0xFEFFFF, 0x009933, kRed, kRed, //
            kRed,     0x009933, kRed, kRed, //
            kRed,     kRed,     kRed, 0xFEFFFF,
        };
        if (format == PictureFormat::Rgb32) {
            EXPECT_EQ(ColoursOf(target), expected);
        } else {
            EXPECT_EQ(target.Row(0)[0], kWhiteIndex); // the nearest colour to FEFFFF
            EXPECT_EQ(target.Row(0)[1], 128);
            EXPECT_EQ(target.Row(2)[3], kWhiteIndex);
            // kRed as COLORREF is 0x0000FF, so the red fill of an indexed target is its nearest
            // table entry.
            EXPECT_EQ(target.Row(2)[2], NearestFixedIndex(0x0000FF));
        }
    }
    Picture far = Filled(2, 2, PictureFormat::Rgb32, kRed);
    // Offsets at the edges of the int range put every source pixel outside the target, so nothing
    // may change.
    CopyNonWhitePixels(far, INT32_MAX - 1, INT32_MIN + 1, 3, 2, source);
    EXPECT_EQ(ColoursOf(far), std::vector<uint32_t>(4, kRed));
}

TEST(MapPictureListTest, DrawPageIconKeysOutWhite)
{
    const Picture strip = LoadBitmapResource(kMapPictureResource);
    // The strip holds the icons side by side, each kMapPictureWidth wide, and icon 1 starts at x =
    // kMapPictureWidth.
    ASSERT_GE(strip.Width(), 2 * kMapPictureWidth);
    ASSERT_EQ(strip.Height(), kMapPictureHeight);

    Picture target = Filled(40, 30, PictureFormat::Rgb32, kRed);
    {
        Canvas canvas(target.RgbPixels());
        DrawPageIcon({5, 5, 30, 21}, canvas, 1);
    }
    int badgePixels = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 30 && y >= 5 && y < 21;
            // Pixels outside the rectangle count as white, so the expected value there, like that
            // of white icon pixels, is the untouched red.
            const uint32_t icon = inside ? strip.PixelAt(kMapPictureWidth + x - 5, y - 5) & 0xFFFFFF : 0xFFFFFF;
            const uint32_t expected = icon == 0xFFFFFF ? kRed : icon;
            ASSERT_EQ(target.PixelAt(x, y) & 0xFFFFFF, expected) << x << ", " << y;
            badgePixels += icon != 0xFFFFFF;
        }
    }
    // More than 100 non-white pixels keeps the comparison from passing on an icon that is almost
    // all white.
    EXPECT_GT(badgePixels, 100);

    Picture clipped = Filled(40, 30, PictureFormat::Rgb32, kRed);
    {
        Canvas canvas(clipped.RgbPixels());
        // The icon is cut off at the smaller rectangle; the three calls at (20, 20), with indexes
        // 99, -1 and 0, must change no pixel.
        DrawPageIcon({5, 5, 15, 10}, canvas, 1);
        DrawPageIcon({20, 20, 45, 36}, canvas, 99);
        DrawPageIcon({20, 20, 45, 36}, canvas, -1);
        DrawPageIcon({20, 20, 45, 36}, canvas, 0);
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < 5 || x >= 15 || y < 5 || y >= 10) {
                ASSERT_EQ(clipped.PixelAt(x, y) & 0xFFFFFF, kRed) << x << ", " << y;
            }

    // The clean-up frees the list; the next use builds it again.
    ShutdownCleanup(".htm");
    // The draw after the clean-up only has to run; its pixels are not checked.
    Canvas canvas(clipped.RgbPixels());
    DrawPageIcon({0, 0, 25, 16}, canvas, 1);
}

TEST(BitmapResourceTest, PresentAndMissingIds)
{
    for (uint32_t id : {50030u, 50031u, 50032u}) {
        Picture picture = LoadBitmapResource(id);
        EXPECT_EQ(picture.Format(), PictureFormat::Rgb32) << id;
        EXPECT_FALSE(picture.IsEmpty()) << id;
    }
    // An id with no resource raises a resource error instead of returning an empty picture.
    CErrorHolder error = CatchError([] { LoadBitmapResource(1); });
    EXPECT_NE(dynamic_cast<CResourceError*>(error.get()), nullptr);
}
