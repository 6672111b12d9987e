// GifEncoder: writes one GIF87a picture with a global colour table, a graphic control
// extension, one LZW-compressed image and a comment. Each encoder keeps its own state, so
// pictures may be written on several threads at once.
//
// Every step returns kGifOk, kGifWriteFailed (a write failed, or a comment of no or too many
// bytes) or kGifNoMemory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engines/pictures/ByteSink.h"

inline constexpr int kGifOk = 0;
inline constexpr int kGifWriteFailed = 2;
inline constexpr int kGifNoMemory = 3;

// One byte per pixel, rows top first, stride bytes apart; a height of 0 is allowed.
struct GifImageView {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;
};

class GifEncoder {
public:
    GifEncoder();
    ~GifEncoder();
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    // Writes the signature and the logical screen descriptor. The colour table (COLORREF values,
    // at most 256) is padded with black to the next power of two and written by GifCompressImage;
    // the colour resolution is 8 bits.
    int GifCreate(std::span<const uint32_t> colours, ByteSink& sink, int width, int height);
    // The colour table, the graphic control extension, the image descriptor and the image data.
    int GifCompressImage(const GifImageView& image);
    // A comment extension of 1 to 255 bytes in one sub-block.
    int GifWriteComment(std::string_view text);
    // The trailer.
    int GifClose();

private:
    class Lzw;

    int Put(std::span<const uint8_t> bytes);

    ByteSink* m_sink = nullptr;
    std::vector<uint8_t> m_colourTable; // red, green, blue per entry
    int m_tableBits = 0;
};
