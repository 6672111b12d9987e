// Small picture files made in memory for the picture fact tests, the fuzz seeds and the
// benchmarks: GIFs written byte by byte (so that short or odd blocks can be made), PNGs through
// libpng's writer or chunk by chunk, JPEGs through libjpeg's compressor.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace picture_fixtures {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void PutBig32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

struct GifFrame {
    int width = 1;
    int height = 1;
    bool control = false; // a graphic control extension before the image
    int delay = 0;        // hundredths of a second
    bool transparent = false;
};

struct GifSpec {
    const char* version = "GIF89a";
    int screenWidth = 1;
    int screenHeight = 1;
    std::optional<int> loops;        // a NETSCAPE2.0 application extension
    int netscapeBlockBytes = 3;      // its data sub-block's length
    int controlBlockBytes = 4;       // each graphic control extension's length
    std::vector<GifFrame> frames = std::vector<GifFrame>(1);
    bool trailer = true;
};

// LZW data of a picture of colour 0 with a two-entry table: a clear code before every second
// pixel keeps every code three bits wide.
inline Bytes GifImageData(int pixels)
{
    Bytes codes;
    uint32_t bits = 0;
    int count = 0;
    auto putCode = [&](uint32_t code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            codes.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0)
            putCode(4); // clear
        putCode(0);
    }
    putCode(5); // end of information
    if (count > 0)
        codes.push_back(static_cast<uint8_t>(bits));
    Bytes data{2}; // minimum code size
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t length = std::min<size_t>(255, codes.size() - at);
        data.push_back(static_cast<uint8_t>(length));
        data.insert(data.end(), codes.begin() + static_cast<long>(at), codes.begin() + static_cast<long>(at + length));
    }
    data.push_back(0);
    return data;
}

inline Bytes GifBytes(const GifSpec& spec)
{
    Bytes out(spec.version, spec.version + 6);
    Put16(out, static_cast<unsigned>(spec.screenWidth));
    Put16(out, static_cast<unsigned>(spec.screenHeight));
    out.insert(out.end(), {0x80, 0, 0}); // a global table of two colours
    out.insert(out.end(), {0, 0, 0, 0xFF, 0xFF, 0xFF});
    if (spec.loops) {
        out.insert(out.end(), {0x21, 0xFF, 11});
        out.insert(out.end(), {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
        out.push_back(static_cast<uint8_t>(spec.netscapeBlockBytes));
        Bytes block{1};
        Put16(block, static_cast<unsigned>(*spec.loops));
        block.resize(static_cast<size_t>(spec.netscapeBlockBytes));
        out.insert(out.end(), block.begin(), block.end());
        out.push_back(0);
    }
    for (const GifFrame& frame : spec.frames) {
        if (frame.control) {
            out.insert(out.end(), {0x21, 0xF9, static_cast<uint8_t>(spec.controlBlockBytes)});
            Bytes block{static_cast<uint8_t>(frame.transparent ? 1 : 0)};
            Put16(block, static_cast<unsigned>(frame.delay));
            block.push_back(0); // transparent index
            block.resize(static_cast<size_t>(spec.controlBlockBytes));
            out.insert(out.end(), block.begin(), block.end());
            out.push_back(0);
        }
        out.push_back(0x2C);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, static_cast<unsigned>(frame.width));
        Put16(out, static_cast<unsigned>(frame.height));
        out.push_back(0);
        const Bytes data = GifImageData(frame.width * frame.height);
        out.insert(out.end(), data.begin(), data.end());
    }
    if (spec.trailer)
        out.push_back(0x3B);
    return out;
}

// One width x height image on a screen of its size.
inline GifSpec StillGif(int width, int height)
{
    GifSpec spec;
    spec.screenWidth = width;
    spec.screenHeight = height;
    spec.frames = {{width, height}};
    return spec;
}

// Two 4 x 3 frames of delays 10 and 20 (300 ms), the first transparent when asked, with a
// NETSCAPE2.0 loop count when one is given.
inline GifSpec AnimatedGif(std::optional<int> loops, bool transparent = false)
{
    GifSpec spec;
    spec.screenWidth = 4;
    spec.screenHeight = 3;
    spec.loops = loops;
    spec.frames = {{4, 3, true, 10, transparent}, {4, 3, true, 20, false}};
    return spec;
}

// A PNG through libpng. sample(x, y, channel) gives each sample (8 or 16 bits); palette
// pictures use index 0 and a two-entry palette, with tRNS entries when paletteAlpha is set.
struct PngSpec {
    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> paletteAlpha;
    std::function<unsigned(int x, int y, int channel)> sample = [](int, int, int) { return 0xFFFFu; };
};

inline Bytes PngBytes(const PngSpec& spec)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height), spec.bitDepth,
                 spec.colourType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    int channels = 1;
    if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[2] = {{0x33, 0x66, 0x99}, {0xFF, 0xFF, 0xFF}};
        png_set_PLTE(png, info, palette, 2);
        if (!spec.paletteAlpha.empty())
            png_set_tRNS(png, info, const_cast<png_bytep>(spec.paletteAlpha.data()),
                         static_cast<int>(spec.paletteAlpha.size()), nullptr);
    } else {
        channels = spec.colourType == PNG_COLOR_TYPE_GRAY ? 1
                   : spec.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                   : spec.colourType == PNG_COLOR_TYPE_RGB ? 3
                                                           : 4;
    }
    const int sampleBytes = spec.bitDepth == 16 ? 2 : 1;
    std::vector<Bytes> rows(static_cast<size_t>(spec.height));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < spec.height; ++y) {
        Bytes& row = rows[static_cast<size_t>(y)];
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned value = spec.colourType == PNG_COLOR_TYPE_PALETTE ? 0 : spec.sample(x, y, c);
                if (sampleBytes == 2)
                    row.push_back(static_cast<uint8_t>(value >> 8));
                row.push_back(static_cast<uint8_t>(value));
            }
        if (spec.bitDepth < 8)
            row.resize((static_cast<size_t>(spec.width) * static_cast<size_t>(spec.bitDepth) + 7) / 8, 0);
        pointers.push_back(row.data());
    }
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// One PNG chunk with its CRC.
inline void PutPngChunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBig32(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBig32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG that claims width x height 8-bit RGBA and holds only the first bytes of its data.
inline Bytes PngClaimingSize(uint32_t width, uint32_t height)
{
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutPngChunk(out, "IHDR", header);
    Bytes raw(4096, 0);
    Bytes packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    PutPngChunk(out, "IDAT", packed);
    return out;
}

// A JPEG through libjpeg: 1 (grey), 3 (YCbCr) or 4 (CMYK) components of mid grey.
inline Bytes JpegBytes(int width, int height, int components, int quality = 90)
{
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = components;
    compressor.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width * components));
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE>((i * 7 + static_cast<size_t>(y) * 13) & 0xFF);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&compressor, &pointer, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace picture_fixtures
