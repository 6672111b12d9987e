// The RLE8 codec: the encoder's exact output, round trips, hand-built streams with every kind
// of record and damage, and the encoder's output read by an independent BMP reader (Qt's).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <random>
#include <vector>

#include "foundation/Dib8.h"
#include "foundation/Rle8.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(uint8_t value, size_t count)
{
    return Bytes(count, value);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Pixels 0, 1, 2 ... with no two neighbours equal.
Bytes Distinct(size_t count)
{
    // Values wrap past 255, so pixel 256 is 0 again; its neighbours 255 and 0 still differ.
    Bytes pixels(count);
    for (size_t i = 0; i < count; ++i)
        pixels[i] = static_cast<uint8_t>(i);
    return pixels;
}

} // namespace

TEST(Rle8Test, EncoderOutput)
{
    struct Case {
        const char* name;
        Bytes pixels;
        int32_t width;
        Bytes expected;
    };
    // In the BMP RLE8 layout, a count of 1 to 255 is followed by the repeated value; 0,n with n of
    // 3 or more is followed by n literal bytes padded to an even length; 0,0 ends every row, the
    // last one included; 0,1 ends the picture. For example {1, 2, 3} gives 0,3, then 1,2,3, one
    // pad byte 0, then 0,0 and 0,1. Two differing pixels are written as two runs of 1, since 0,1
    // and 0,2 are escapes.
    const Case cases[] = {
        {"one lone pixel", {7}, 1, {1, 7, 0, 0, 0, 1}},
        {"two lone pixels", {7, 8}, 2, {1, 7, 1, 8, 0, 0, 0, 1}},
        {"a run of two", {7, 7}, 2, {2, 7, 0, 0, 0, 1}},
        {"odd absolute run, padded", {1, 2, 3}, 3, {0, 3, 1, 2, 3, 0, 0, 0, 0, 1}},
        {"even absolute run", {1, 2, 3, 4}, 4, {0, 4, 1, 2, 3, 4, 0, 0, 0, 1}},
        {"lone pixel before a run", {1, 2, 2}, 3, {1, 1, 2, 2, 0, 0, 0, 1}},
        {"stretch stops before a run", {1, 2, 3, 3}, 4, {1, 1, 1, 2, 2, 3, 0, 0, 0, 1}},
        {"run of 255", Repeat(9, 255), 255, {255, 9, 0, 0, 0, 1}},
        {"run of 256", Repeat(9, 256), 256, {255, 9, 1, 9, 0, 0, 0, 1}},
        {"run of 257", Repeat(9, 257), 257, {255, 9, 2, 9, 0, 0, 0, 1}},
        {"two rows, row 0 first", {1, 1, 2, 3}, 2, {2, 1, 0, 0, 1, 2, 1, 3, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // Every case fills whole rows, so the integer division gives the exact height.
        int32_t height = static_cast<int32_t>(c.pixels.size()) / c.width;
        EXPECT_EQ(EncodeRle8(c.pixels, c.width, height), c.expected) << c.name;
    }
    // 300 distinct pixels: absolute runs of 255 (odd, padded) and 45.
    Bytes long_ = EncodeRle8(Distinct(300), 300, 1);
    // 2 + 255 + 1 + 2 + 45 + 1 + 4 = 555: each stretch has its 2-byte header and one pad byte
    // because both lengths are odd, then come 0,0 and 0,1. The second header starts at 2 + 255 + 1
    // = 258.
    ASSERT_EQ(long_.size(), 2 + 255 + 1 + 2 + 45 + 1 + 4u);
    EXPECT_EQ(long_[0], 0);
    EXPECT_EQ(long_[1], 255);
    EXPECT_EQ(long_[258], 0);
    EXPECT_EQ(long_[259], 45);
}

TEST(Rle8Test, RoundTrips)
{
    std::mt19937 random(7);
    Bytes noisy(64 * 9);
    // About one pixel in three is drawn from 0 to 3 and the rest are 2, which gives short runs
    // broken by lone pixels.
    for (uint8_t& p : noisy)
        p = static_cast<uint8_t>(random() % 3 == 0 ? random() % 4 : 2);
    struct Case {
        const char* name;
        Bytes pixels;
        int32_t width;
    };
    const Case cases[] = {
        {"all equal", Repeat(4, 600), 300},
        {"all different", Distinct(600), 300},
        {"lone pixels between runs", Concat({{1}, Repeat(2, 5), {3, 4}, Repeat(5, 3), {6}}), 12},
        {"runs of 255, 256 and 257", Concat({Repeat(1, 255), Repeat(2, 256), Repeat(3, 257)}), 768},
        {"odd absolute stretches", Concat({Distinct(3), Repeat(0, 2), Distinct(5), Repeat(9, 4), Distinct(7)}), 21},
        {"stretch of 256 and more", Concat({Distinct(256), Distinct(100)}), 356},
        {"noise with short runs", noisy, 64},
        {"one column", {1, 1, 2, 3, 3, 3}, 1},
    };
    for (const Case& c : cases) {
        int32_t height = static_cast<int32_t>(c.pixels.size()) / c.width;
        Bytes encoded = EncodeRle8(c.pixels, c.width, height);
        // Filled with 0xEE rather than zero, so a pixel the decoder skips does not match a zero in
        // the input by chance.
        Bytes decoded(c.pixels.size(), 0xEE);
        DecodeRle8(encoded, c.width, height, decoded);
        EXPECT_EQ(decoded, c.pixels) << c.name;
    }
}

TEST(Rle8Test, HandBuiltStreams)
{
    struct Case {
        const char* name;
        Bytes data;
        Bytes expected; // 4 x 3 pixels, row 0 first
    };
    // Each case decodes into a zeroed 4 x 3 buffer. In delta, 2,5 fills x 0 and 1 of row 0. Then
    // 0,2,1,1 moves from x 2 right 1 and down 1, to x 3 of row 1, and 1,6 writes there, at index
    // 7.
    const Case cases[] = {
        {"delta", {2, 5, 0, 2, 1, 1, 1, 6, 0, 1}, {5, 5, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0}},
        {"padded and even absolute runs",
         {0, 3, 1, 2, 3, 0, 0, 0, 0, 4, 4, 5, 6, 7, 0, 1},
         {1, 2, 3, 0, 4, 5, 6, 7, 0, 0, 0, 0}},
        {"early line end", {1, 9, 0, 0, 2, 8, 0, 1}, {9, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, 0}},
        {"no end mark", {4, 1, 0, 0, 4, 2}, {1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}},
        {"run crossing the row end is clipped", {6, 3, 1, 4, 0, 1}, {3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"clipped absolute run still consumes its data",
         {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 7, 0, 1},
         {1, 2, 3, 4, 7, 0, 0, 0, 0, 0, 0, 0}},
        {"absolute run cut short", {0, 6, 1, 2}, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"delta past the last row", {1, 1, 0, 2, 0, 5, 1, 2}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"line ends past the last row", {0, 0, 0, 0, 0, 0, 1, 5}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"delta cut short", {1, 1, 0, 2, 1}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"escape cut short", {1, 3, 0}, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"delta far right, then pixels", {0, 2, 200, 0, 2, 1, 0, 0, 1, 6}, {0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Run crossing: 6,3 is cut to the 4 pixels of row 0 and does not wrap, so the following 1,4 is
    // dropped too. Clipped absolute: all 5 literal bytes and the pad are consumed though only 4
    // land, so 0,0 and 1,7 still put 7 at the start of row 1. Delta far right: x 200 is past the
    // row, so 2,1 writes nothing until 0,0 moves to row 1.
    for (const Case& c : cases) {
        Bytes pixels(12, 0);
        DecodeRle8(c.data, 4, 3, pixels);
        EXPECT_EQ(pixels, c.expected) << c.name;
    }
}

// The encoder's output inside a BMP file, read by Qt's BMP reader.
TEST(Rle8Test, ReadByAnIndependentBmpReader)
{
    constexpr int32_t kWidth = 37;
    constexpr int32_t kHeight = 23;
    Dib8 picture(kWidth, kHeight);
    for (int i = 0; i < 256; ++i) {
        // Each entry is 4 bytes, blue, green and red, then a fourth byte this loop leaves
        // untouched.
        picture.colorTable[4 * i] = static_cast<uint8_t>(i);           // blue
        picture.colorTable[4 * i + 1] = static_cast<uint8_t>(255 - i); // green
        picture.colorTable[4 * i + 2] = static_cast<uint8_t>(i * 7);   // red
    }
    std::mt19937 random(11);
    for (int32_t row = 0; row < kHeight; ++row)
        for (int32_t x = 0; x < kWidth; ++x)
            picture.At(x, row) = static_cast<uint8_t>(row % 3 == 0 ? row : random() % 5 == 0 ? random() % 256 : x / 6);
    Bytes rle = EncodeRle8(picture.pixels, kWidth, kHeight);

    QByteArray bmp;
    // Appends value little-endian in width bytes, the byte order BMP headers use.
    auto put = [&bmp](uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bmp.append(static_cast<char>(value >> (8 * i)));
    };
    // The 14-byte file header, the 40-byte info header and 256 four-byte colour entries come
    // before the pixel data.
    const uint32_t offBits = 14 + 40 + 1024;
    bmp.append("BM");
    put(offBits + static_cast<uint32_t>(rle.size()), 4);
    put(0, 4);
    put(offBits, 4);
    put(40, 4);
    put(kWidth, 4);
    // A positive height marks the rows as stored bottom-up, which is why the comparison below
    // flips them.
    put(kHeight, 4);
    put(1, 2);
    put(8, 2);
    put(1, 4); // RLE8
    put(static_cast<uint32_t>(rle.size()), 4);
    put(0, 4);
    put(0, 4);
    put(256, 4);
    put(0, 4);
    bmp.append(reinterpret_cast<const char*>(picture.colorTable.data()), 1024);
    bmp.append(reinterpret_cast<const char*>(rle.data()), static_cast<qsizetype>(rle.size()));

    QImage image;
    ASSERT_TRUE(image.loadFromData(bmp, "BMP"));
    ASSERT_EQ(image.width(), kWidth);
    ASSERT_EQ(image.height(), kHeight);
    int mismatches = 0;
    for (int32_t row = 0; row < kHeight; ++row) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint8_t* entry = &picture.colorTable[4 * picture.At(x, row)];
            // qRgb takes red, green and blue, so the table's bytes are read in reverse; alpha is
            // masked off in the comparison.
            QRgb expected = qRgb(entry[2], entry[1], entry[0]);
            // Qt's row 0 is the top row.
            mismatches += (image.pixel(x, kHeight - 1 - row) & 0xFFFFFF) != (expected & 0xFFFFFF) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
}
