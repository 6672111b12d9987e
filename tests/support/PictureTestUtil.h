// Shared helpers of the picture tests: independent decoders (giflib, libpng, Qt) for what the
// writers wrote, fixture pictures, and errors and log lines (from the XML tests' helpers).
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engines/pictures/FixedColours.h"
#include "engines/pictures/GifFile.h"
#include "engines/pictures/Picture.h"
#include "engines/pictures/PngFile.h"
#include "foundation/XmlTestUtil.h" // CatchError, ExpectError, ScopedErrorLog

using Bytes = std::vector<uint8_t>;

inline std::string AsString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

inline Bytes AsBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The pixels of a picture row by row, without the stride's padding: indexes of an Indexed217
// picture, 0xRRGGBB colours of an Rgb32 one.
inline std::vector<uint32_t> PixelsOf(const Picture& picture)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            pixels.push_back(picture.Format() == PictureFormat::Indexed217 ? picture.Row(y)[x]
                                                                           : picture.RgbRow(y)[x] & 0xFFFFFF);
    return pixels;
}

// The 0xRRGGBB colours of a picture, whatever its format.
inline std::vector<uint32_t> ColoursOf(const Picture& picture)
{
    std::vector<uint32_t> colours;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            colours.push_back(picture.PixelAt(x, y) & 0xFFFFFF);
    return colours;
}

inline Picture IndexedPicture(int width, int height, const std::function<uint8_t(int x, int y)>& index)
{
    Picture picture = Picture::Create(width, height, PictureFormat::Indexed217);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Row(y)[x] = index(x, y);
    return picture;
}

inline Picture RgbPicture(int width, int height, const std::function<uint32_t(int x, int y)>& colour)
{
    Picture picture = Picture::Create(width, height, PictureFormat::Rgb32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.RgbRow(y)[x] = 0xFF000000u | colour(x, y);
    return picture;
}

inline Picture NoisePicture(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    return IndexedPicture(width, height, [&](int, int) { return static_cast<uint8_t>(random() % kFixedColourCount); });
}

// One row in which no pair of neighbouring indexes comes twice, so every pixel after the first
// adds an LZW code.
inline Picture DistinctPairsRow(int width)
{
    std::set<std::pair<int, int>> used;
    std::vector<uint8_t> row{0};
    for (int i = 1; i < width; ++i) {
        int next = (row.back() * 7 + i) % kFixedColourCount;
        while (used.count({row.back(), next}))
            next = (next + 1) % kFixedColourCount;
        used.insert({row.back(), next});
        row.push_back(static_cast<uint8_t>(next));
    }
    return IndexedPicture(width, 1, [&](int x, int) { return row[static_cast<size_t>(x)]; });
}

inline Bytes EncodeGif(const Picture& picture)
{
    Bytes bytes;
    VectorSink sink(bytes);
    CGIFFile(picture).Write(sink);
    return bytes;
}

inline Bytes EncodePng(const Picture& picture)
{
    Bytes bytes;
    VectorSink sink(bytes);
    CPngFile(picture).Write(sink);
    return bytes;
}

// giflib's reading of a GIF: the first image's indexes and the global table as 0xRRGGBB.
struct GiflibImage {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> indexes;
    std::vector<uint32_t> table;
};

inline GiflibImage DecodeWithGiflib(const Bytes& bytes)
{
    struct Input {
        const Bytes* bytes;
        size_t position;
    } input{&bytes, 0};
    auto read = [](GifFileType* gif, GifByteType* out, int length) {
        auto* in = static_cast<Input*>(gif->UserData);
        size_t count = std::min(static_cast<size_t>(length), in->bytes->size() - in->position);
        std::memcpy(out, in->bytes->data() + in->position, count);
        in->position += count;
        return static_cast<int>(count);
    };
    GiflibImage image;
    int error = 0;
    GifFileType* gif = DGifOpen(&input, read, &error);
    if (gif == nullptr)
        return image;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage& saved = gif->SavedImages[0];
        image.ok = true;
        image.width = saved.ImageDesc.Width;
        image.height = saved.ImageDesc.Height;
        for (int i = 0; i < image.width * image.height; ++i)
            image.indexes.push_back(saved.RasterBits[i]);
        if (gif->SColorMap)
            for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
                const GifColorType& c = gif->SColorMap->Colors[i];
                image.table.push_back(uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue);
            }
    }
    DGifCloseFile(gif, &error);
    return image;
}

// Qt's reading of a picture file as 0xRRGGBB colours, row by row; empty when it cannot.
inline std::vector<uint32_t> DecodeWithQt(const Bytes& bytes)
{
    QImage image =
        QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    std::vector<uint32_t> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.push_back(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

// A picture file in a format Qt writes ("png", "bmp", "jpeg", "ico").
inline Bytes WriteWithQt(const QImage& image, const char* format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return Bytes(data.begin(), data.end());
}

// libpng's reading of a PNG file: the header, palette, transparency chunk and raw rows.
struct LibpngImage {
    bool ok = false;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    int compression = 0;
    int filter = 0;
    std::vector<png_color> palette;
    bool hasTransparency = false;
    std::vector<Bytes> rows;
};

inline LibpngImage DecodeWithLibpng(const Bytes& bytes)
{
    LibpngImage image;
    struct Input {
        const Bytes* bytes;
        size_t position;
    } input{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return LibpngImage{};
    }
    png_set_read_fn(png, &input, [](png_structp p, png_bytep out, size_t length) {
        auto* in = static_cast<Input*>(png_get_io_ptr(p));
        if (in->position + length > in->bytes->size())
            png_error(p, "short");
        std::memcpy(out, in->bytes->data() + in->position, length);
        in->position += length;
    });
    png_read_info(png, info);
    png_get_IHDR(png, info, &image.width, &image.height, &image.bitDepth, &image.colourType, &image.interlace,
                 &image.compression, &image.filter);
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) == PNG_INFO_PLTE)
        image.palette.assign(palette, palette + count);
    image.hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    image.rows.assign(image.height, Bytes(png_get_rowbytes(png, info)));
    for (Bytes& row : image.rows)
        png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image.ok = true;
    return image;
}
