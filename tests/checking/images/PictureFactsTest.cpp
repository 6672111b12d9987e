// The picture checker's facts from its readers and the picture core's loader: one row per
// served type and file, as the page model receives them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "PictureFixtures.h"
#include "checking/images/PictureFactReaders.h"
#include "support/TempDir.h"

using namespace picture_fixtures;

namespace {

// One row's expected facts, in the same order Describe prints them. The GIF rows show loopCount -1
// when the NETSCAPE2.0 count is 0 (loops for ever). totalDuration is not read from the file;
// FactsOf derives it.
struct Expected {
    std::string expectedType;
    std::string actualType;
    int32_t width, height, bitDepth, transparent, animated, loopCount, duration, corrupt, totalDuration;
};

// mimeType goes to ReadImageFacts unchanged. Upper case and unknown types therefore reach the
// reader as they are.
struct Row {
    const char* name;
    const char* mimeType;
    Bytes file; // empty: no file at all
    Expected expected;
};

// Copies each fact and adds TotalDuration(facts), so the tests also pin how the loop count and the
// per-loop duration combine.
Expected FactsOf(const ImageFacts& facts)
{
    return {facts.expectedType, facts.actualType, facts.width,     facts.height,
            facts.bitDepth,     facts.transparent, facts.animated, facts.loopCount,
            facts.duration,     facts.corrupt,     TotalDuration(facts)};
}

// Joins all eleven fields into one comma list so a single EXPECT_EQ compares a whole row, and a
// failure shows every field at once. For example, the still 3 x 2 GIF gives
// "GIF,GIF,3,2,8,0,0,0,0,0,0".
std::string Describe(const Expected& e)
{
    return e.expectedType + "," + e.actualType + "," + std::to_string(e.width) + "," + std::to_string(e.height) + "," +
           std::to_string(e.bitDepth) + "," + std::to_string(e.transparent) + "," + std::to_string(e.animated) + "," +
           std::to_string(e.loopCount) + "," + std::to_string(e.duration) + "," + std::to_string(e.corrupt) + "," +
           std::to_string(e.totalDuration);
}

// Every row gets its own file, picture0, picture1 and so on, in one temporary directory. A row
// with no bytes writes nothing, so its path names a file that does not exist.
void ExpectRows(const std::vector<Row>& rows)
{
    TempDir dir;
    int index = 0;
    for (const Row& row : rows) {
        const std::string path = dir / ("picture" + std::to_string(index++));
        if (!row.file.empty())
            dir.Write(path.substr(path.rfind('/') + 1), std::string(row.file.begin(), row.file.end()));
        // A fresh ImageFacts for each row keeps one row's values from carrying into the next when
        // a reader leaves fields unset.
        ImageFacts facts;
        ReadImageFacts(path, row.mimeType, facts);
        EXPECT_EQ(Describe(FactsOf(facts)), Describe(row.expected)) << row.name;
    }
}

// Encodes the picture in memory with Qt's writer for the named format, giving the exact bytes that
// format would put in a file.
Bytes WithQt(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(data.begin(), data.end());
}

PngSpec Rgba(int width, int height, std::function<unsigned(int, int, int)> sample)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.sample = std::move(sample);
    return spec;
}

// Every sample is 0xFFFF. PngBytes keeps only the low byte at 8 bits (0xFF), so the sample means
// full alpha at either depth.
const auto kOpaque = [](int, int, int) { return 0xFFFFu; };

} // namespace

TEST(PictureFactsTest, GifFacts)
{
    const GifSpec still = StillGif(3, 2);
    GifSpec many;
    many.screenWidth = 1;
    many.screenHeight = 1;
    many.loops = 65535;
    // 4,000 frames of delay 65535 hundredths (655,350 ms each) add up to 2,621,400,000 ms. That
    // passes 2,147,483,647, so the row expects duration and total to stop at that maximum.
    many.frames.assign(4000, GifFrame{1, 1, true, 65535, false});
    GifSpec shortBlocks = AnimatedGif(3);
    // A 2-byte NETSCAPE block and 3-byte control blocks are shorter than their usual 3 and 4
    // bytes. The row expects no animation, loop count or duration from them.
    shortBlocks.netscapeBlockBytes = 2;
    shortBlocks.controlBlockBytes = 3;
    GifSpec old = AnimatedGif(3);
    old.version = "GIF87a";
    GifSpec unfinished = AnimatedGif(3);
    unfinished.trailer = false;
    Bytes cutInData = GifBytes(still);
    // Dropping the last three bytes removes the trailer and the end of the LZW data. The screen
    // size and depth are still reported, and corrupt stays 0.
    cutInData.resize(cutInData.size() - 3);
    GifSpec noImage;
    noImage.screenWidth = 7;
    noImage.screenHeight = 5;
    noImage.frames.clear();

    // Durations are in milliseconds: delays of 10 and 20 hundredths give 300, and three loops give
    // a total of 3 x 300 = 900.
    ExpectRows({
        {"still 3 x 2", "image/gif", GifBytes(still), {"GIF", "GIF", 3, 2, 8, 0, 0, 0, 0, 0, 0}},
        {"loops for ever", "image/gif", GifBytes(AnimatedGif(0)), {"GIF", "GIF", 4, 3, 8, 0, 1, -1, 300, 0, -1}},
        {"three loops", "image/gif", GifBytes(AnimatedGif(3)), {"GIF", "GIF", 4, 3, 8, 0, 1, 3, 300, 0, 900}},
        {"three loops, transparent", "image/gif", GifBytes(AnimatedGif(3, true)),
         {"GIF", "GIF", 4, 3, 8, 1, 1, 3, 300, 0, 900}},
        {"no loop extension", "image/gif", GifBytes(AnimatedGif(std::nullopt)),
         {"GIF", "GIF", 4, 3, 8, 0, 0, 0, 300, 0, 300}},
        {"4,000 long frames", "image/gif", GifBytes(many),
         {"GIF", "GIF", 1, 1, 8, 0, 1, 65535, 2147483647, 0, 2147483647}},
        {"short blocks", "image/gif", GifBytes(shortBlocks), {"GIF", "GIF", 4, 3, 8, 0, 0, 0, 0, 0, 0}},
        {"GIF87a with newer blocks", "image/gif", GifBytes(old), {"GIF", "GIF", 4, 3, 8, 0, 1, 3, 300, 0, 900}},
        {"no trailer", "image/gif", GifBytes(unfinished), {"GIF", "GIF", 4, 3, 8, 0, 1, 3, 300, 0, 900}},
        {"cut in the image data", "image/gif", cutInData, {"GIF", "GIF", 3, 2, 8, 0, 0, 0, 0, 0, 0}},
        // The GIF reader's screen and depth stay when it fails; the others set corrupt.
        {"no image", "image/gif", GifBytes(noImage), {"GIF", "", 7, 5, 8, 0, 0, 0, 0, 1, 0}},
        {"screen of zero takes the image's size", "image/gif",
         GifBytes(GifSpec{"GIF89a", 0, 0, std::nullopt, 3, 4, {{2, 6}}, true}),
         {"GIF", "GIF", 2, 6, 8, 0, 0, 0, 0, 0, 0}},
        {"PNG served as GIF", "image/gif", PngBytes(Rgba(4, 5, kOpaque)), {"GIF", "PNG", 4, 5, 32, 0, 0, 0, 0, 0, 0}},
        {"JPEG served as GIF", "image/gif", JpegBytes(9, 8, 3), {"GIF", "JPEG", 9, 8, 24, 0, 0, 0, 0, 0, 0}},
    });
}

TEST(PictureFactsTest, PngFacts)
{
    PngSpec palette;
    palette.width = 5;
    palette.height = 4;
    // Palette pictures always write index 0, whatever the sample function says.
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    PngSpec paletteAlpha = palette;
    // One tRNS entry of 0x80 for index 0 makes every pixel partly transparent, so the row expects
    // transparent 1.
    paletteAlpha.paletteAlpha = {0x80};
    PngSpec palette4 = palette;
    palette4.bitDepth = 4;
    PngSpec grey1 = palette;
    grey1.colourType = PNG_COLOR_TYPE_GRAY;
    grey1.bitDepth = 1;
    PngSpec rgb16 = Rgba(3, 3, kOpaque);
    rgb16.colourType = PNG_COLOR_TYPE_RGB;
    rgb16.bitDepth = 16;
    // Only the very last pixel (5, 6) of the 6 x 7 picture has alpha 254. This shows the reader
    // checks alpha down to the final row.
    const auto lastRowAlpha254 = [](int x, int y, int c) { return c == 3 && x == 5 && y == 6 ? 254u : 255u; };
    PngSpec rgba16 = Rgba(3, 3, [](int x, int y, int c) { return c == 3 && x == 2 && y == 1 ? 0xFFFEu : 0xFFFFu; });
    rgba16.bitDepth = 16;
    PngSpec greyAlpha16 = Rgba(3, 3, [](int x, int y, int c) { return c == 1 && x == 1 && y == 2 ? 0x00FFu : 0xFFFFu; });
    greyAlpha16.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha16.bitDepth = 16;
    PngSpec greyAlphaLowByte = greyAlpha16; // the high byte of an opaque-looking alpha
    greyAlphaLowByte.sample = [](int x, int y, int c) { return c == 1 && x == 0 && y == 0 ? 0xFF00u : 0xFFFFu; };
    // Grey 0 with alpha 255 is black but opaque, so transparent stays 0. The depth is 2 channels x
    // 8 = 16.
    PngSpec greyAlpha8 = Rgba(3, 3, [](int, int, int c) { return c == 0 ? 0u : 255u; });
    greyAlpha8.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Pass 7 of Adam7 holds the odd rows.
    PngSpec interlaced = Rgba(9, 9, [](int x, int y, int c) { return c == 3 && x == 4 && y == 7 ? 0u : 255u; });
    interlaced.interlaced = true;
    PngSpec interlacedOpaque = Rgba(9, 9, kOpaque);
    interlacedOpaque.interlaced = true;
    Bytes badCrc = PngBytes(Rgba(2, 2, kOpaque));
    // 8 signature bytes, then the 4-byte length, the 4-byte type and 13 bytes of IHDR data make
    // 29, the first byte of the IHDR's CRC.
    badCrc[29] ^= 0x01; // the IHDR's CRC
    // Varying samples keep the compressed data large enough that halving the file cuts inside
    // IDAT, after the header is readable. The row therefore keeps 64 x 64 x 32 and sets corrupt.
    Bytes cutInData = PngBytes(Rgba(64, 64, [](int x, int y, int) { return static_cast<unsigned>(x * 31 + y * 17); }));
    cutInData.resize(cutInData.size() / 2);

    // bit-depth is per pixel, channels times sample depth: RGB 16 gives 48, grey + alpha 16 gives
    // 32. Palette and grey pictures give their index or sample depth.
    ExpectRows({
        {"palette 8-bit", "image/png", PngBytes(palette), {"PNG", "PNG", 5, 4, 8, 0, 0, 0, 0, 0, 0}},
        {"palette with tRNS", "image/png", PngBytes(paletteAlpha), {"PNG", "PNG", 5, 4, 8, 1, 0, 0, 0, 0, 0}},
        {"palette 4-bit", "image/x-png", PngBytes(palette4), {"PNG", "PNG", 5, 4, 4, 0, 0, 0, 0, 0, 0}},
        {"grey 1-bit", "image/png", PngBytes(grey1), {"PNG", "PNG", 5, 4, 1, 0, 0, 0, 0, 0, 0}},
        {"RGB 16-bit", "image/png", PngBytes(rgb16), {"PNG", "PNG", 3, 3, 48, 0, 0, 0, 0, 0, 0}},
        {"RGBA opaque", "image/png", PngBytes(Rgba(6, 7, kOpaque)), {"PNG", "PNG", 6, 7, 32, 0, 0, 0, 0, 0, 0}},
        {"RGBA, alpha 254 in the last row", "image/png", PngBytes(Rgba(6, 7, lastRowAlpha254)),
         {"PNG", "PNG", 6, 7, 32, 1, 0, 0, 0, 0, 0}},
        {"RGBA 16-bit, alpha 0xFFFE", "image/png", PngBytes(rgba16), {"PNG", "PNG", 3, 3, 64, 1, 0, 0, 0, 0, 0}},
        {"grey + alpha 16-bit, alpha 0x00FF", "image/png", PngBytes(greyAlpha16),
         {"PNG", "PNG", 3, 3, 32, 1, 0, 0, 0, 0, 0}},
        {"grey + alpha 16-bit, alpha 0xFF00", "image/png", PngBytes(greyAlphaLowByte),
         {"PNG", "PNG", 3, 3, 32, 1, 0, 0, 0, 0, 0}},
        {"grey + alpha 8-bit, black and opaque", "image/png", PngBytes(greyAlpha8),
         {"PNG", "PNG", 3, 3, 16, 0, 0, 0, 0, 0, 0}},
        {"interlaced, transparent in pass 7", "image/png", PngBytes(interlaced),
         {"PNG", "PNG", 9, 9, 32, 1, 0, 0, 0, 0, 0}},
        {"interlaced, opaque", "image/png", PngBytes(interlacedOpaque), {"PNG", "PNG", 9, 9, 32, 0, 0, 0, 0, 0, 0}},
        {"claims 1,000,000 x 1,000,000", "image/png", PngClaimingSize(1000000, 1000000),
         {"PNG", "", 1000000, 1000000, 32, 0, 0, 0, 0, 1, 0}},
        {"beyond the side limit", "image/png", PngClaimingSize(1000001, 1), {"PNG", "", 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"bad header CRC", "image/png", badCrc, {"PNG", "", 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"cut in the image data", "image/png", cutInData, {"PNG", "", 64, 64, 32, 0, 0, 0, 0, 1, 0}},
        {"text", "image/png", Bytes(300, 'a'), {"PNG", "", 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"GIF served as PNG", "image/png", GifBytes(AnimatedGif(0)), {"PNG", "GIF", 4, 3, 8, 0, 1, -1, 300, 0, -1}},
    });
    // PngClaimingSize writes only the header and a small compressed IDAT, whatever size it claims.
    EXPECT_LE(PngClaimingSize(1000000, 1000000).size(), 200u) << "the fixture stays small";
}

TEST(PictureFactsTest, JpegFacts)
{
    Bytes cut = JpegBytes(16, 16, 3);
    // Twenty bytes end before any size is read, so every field is 0 and corrupt is 1.
    cut.resize(20);
    Bytes afterSoi = JpegBytes(16, 16, 3);
    // Only the first two bytes (the JPEG SOI marker) remain.
    afterSoi.resize(2);
    GifSpec gif;
    gif.screenWidth = 2;
    gif.screenHeight = 2;
    gif.frames = {{2, 2}};
    // Depth is 8 bits times the component count: 24, 8 and 32. Bytes{0} is one zero byte, so
    // unlike an empty Bytes a file is written for "empty file".
    ExpectRows({
        {"three components", "image/jpeg", JpegBytes(17, 9, 3), {"JPEG", "JPEG", 17, 9, 24, 0, 0, 0, 0, 0, 0}},
        {"grey", "image/pjpeg", JpegBytes(8, 8, 1), {"JPEG", "JPEG", 8, 8, 8, 0, 0, 0, 0, 0, 0}},
        {"CMYK", "image/jpg", JpegBytes(8, 16, 4), {"JPEG", "JPEG", 8, 16, 32, 0, 0, 0, 0, 0, 0}},
        {"cut to 20 bytes", "image/jpeg", cut, {"JPEG", "", 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"cut after SOI", "image/jpe", afterSoi, {"JPEG", "", 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"GIF served as JPEG", "image/jpeg", GifBytes(gif), {"JPEG", "GIF", 2, 2, 8, 0, 0, 0, 0, 0, 0}},
        {"empty file", "image/jpeg", Bytes{0}, {"JPEG", "", 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    });
}

// Types without their own reader get empty expected and actual types. Only the picture core's
// size, depth and transparency are filled.
TEST(PictureFactsTest, OtherTypesThroughThePictureCore)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(qRgba(0x20, 0x40, 0x60, 0xFF));
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(0xFF, 0, 0)});
    indexed.fill(1);
    QImage rgb(7, 2, QImage::Format_RGB32);
    rgb.fill(qRgb(0x10, 0x20, 0x30));
    QImage alpha(3, 4, QImage::Format_ARGB32);
    alpha.fill(qRgba(0, 0, 0, 0x80));
    GifSpec transparentGif;
    transparentGif.screenWidth = 6;
    transparentGif.screenHeight = 5;
    // The frame's control block sets the transparent flag. The row expects transparent 1 but
    // animated 0 for this single frame.
    transparentGif.frames = {{6, 5, true, 0, true}};
    // A BMP header claiming 20,000 x 20,000 at 24 bits.
    Bytes hugeBmp{'B', 'M'};
    // Standard BMP fields in little-endian order: file size, reserved, data offset and info header
    // size, then a width and height of 20000 each.
    for (uint32_t value : {54u + 3u, 0u, 54u, 40u, 20000u, 20000u})
        for (int shift = 0; shift < 32; shift += 8)
            hugeBmp.push_back(static_cast<uint8_t>(value >> shift));
    // Planes 1 and 24 bits per pixel, then zeros up to 57 bytes. The file ends three bytes into
    // the pixel data.
    hugeBmp.insert(hugeBmp.end(), {1, 0, 24, 0});
    hugeBmp.resize(57, 0);
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
    Bytes wmf{0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 0x60, 0, 0, 0, 0, 0, 0, 0};

    // The missing GIF still gets expectedType "GIF" from its MIME type, but corrupt stays 0 for a
    // missing file. "IMAGE/GIF" and "video/mp4" give no facts at all.
    ExpectRows({
        {"icon", "image/x-icon", WithQt(icon, "ico"), {"", "", 16, 16, 24, 1, 0, 0, 0, 0, 0}},
        {"BMP 8-bit", "image/bmp", WithQt(indexed, "bmp"), {"", "", 5, 3, 8, 0, 0, 0, 0, 0, 0}},
        {"BMP 24-bit", "image/bmp", WithQt(rgb, "bmp"), {"", "", 7, 2, 24, 0, 0, 0, 0, 0, 0}},
        {"GIF with a transparent index", "image/x-gif", GifBytes(transparentGif), {"", "", 6, 5, 8, 1, 0, 0, 0, 0, 0}},
        {"RGBA PNG served as WebP", "image/webp", WithQt(alpha, "png"), {"", "", 3, 4, 24, 1, 0, 0, 0, 0, 0}},
        {"SVG", "image/svg+xml", Bytes(svg.begin(), svg.end()), {"", "", 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"placeable WMF", "image/x-wmf", wmf, {"", "", 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"BMP claiming 20,000 x 20,000", "image/bmp", hugeBmp, {"", "", 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"missing file", "image/gif", {}, {"GIF", "", 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"missing file, other type", "image/tiff", {}, {"", "", 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"not a picture type", "video/mp4", GifBytes(transparentGif), {"", "", 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"MIME types compare exactly", "IMAGE/GIF", GifBytes(transparentGif), {"", "", 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    });
}

TEST(PictureFactsTest, FactListOrderAndTotalDuration)
{
    ImageFacts facts;
    facts.expectedType = "GIF";
    facts.actualType = "PNG";
    facts.width = 1;
    facts.height = 2;
    facts.bitDepth = 3;
    facts.transparent = 1;
    facts.animated = 1;
    facts.loopCount = 5;
    facts.duration = 7;
    facts.corrupt = 1;
    std::string listed;
    // ImageFactList is checked for both order and names, ending with total-duration = 5 loops x 7
    // = 35.
    for (const NamedFact& fact : ImageFactList(facts)) {
        listed += std::string(fact.name) + "=";
        // Each value holds either an int32_t or a string. Strings are quoted so an empty type
        // shows up as ''.
        listed += std::holds_alternative<int32_t>(fact.value) ? std::to_string(std::get<int32_t>(fact.value))
                                                               : "'" + std::get<std::string>(fact.value) + "'";
        listed += " ";
    }
    EXPECT_EQ(listed, "expected-type='GIF' actual-type='PNG' width=1 height=2 bit-depth=3 transparent=1 animated=1 "
                      "loop-count=5 duration=7 corrupt=1 total-duration=35 ");

    const struct {
        int32_t loops, duration, total;
    } cases[] = {{-1, 500, -1}, {0, 500, 500}, {3, 300, 900}, {65535, 2147483647, 2147483647}, {2, 1500000000, 2147483647}};
    for (const auto& c : cases) {
        facts.loopCount = c.loops;
        facts.duration = c.duration;
        EXPECT_EQ(TotalDuration(facts), c.total) << c.loops << " x " << c.duration;
    }
}
