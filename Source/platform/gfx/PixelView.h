// Borrowed picture buffers as the drawing layer sees them, and the one conversion each way
// between the program's colour values (COLORREF, 0x00BBGGRR) and 32-bit pixels (0xFFRRGGBB,
// the layout of Qt's RGB32 images).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// A picture to read: rows top first, stride bytes apart. With a palette each pixel is one byte,
// an index into it (indexes beyond it read as black); without one each pixel is a 0xFFRRGGBB value.
struct PixelView {
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;
    std::span<const uint32_t> palette;

    // The colour of a pixel as 0xFFRRGGBB.
    uint32_t PixelAt(int x, int y) const
    {
        const uint8_t* row = bits + y * stride;
        if (palette.empty())
            return reinterpret_cast<const uint32_t*>(row)[x];
        uint8_t index = row[x];
        return index < palette.size() ? palette[index] : 0xFF000000u;
    }

    // The part from (x, y) of the given size; the caller keeps it inside the picture.
    PixelView Part(int x, int y, int partWidth, int partHeight) const
    {
        PixelView part = *this;
        part.bits = bits + y * stride + x * (palette.empty() ? 4 : 1);
        part.width = partWidth;
        part.height = partHeight;
        return part;
    }
};

// A picture of 0xFFRRGGBB pixels to write: rows top first, stride bytes apart (a multiple of 4).
struct RgbBuffer {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;

    uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(bits + y * stride); }
    PixelView View() const { return PixelView{bits, width, height, stride, {}}; }
};

inline constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;

// COLORREF 0x00BBGGRR to the pixel 0xFFRRGGBB.
constexpr uint32_t ColorRefToPixel(uint32_t colour)
{
    return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// The pixel 0xAARRGGBB to COLORREF 0x00BBGGRR (alpha dropped).
constexpr uint32_t PixelToColorRef(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFFu) | (pixel & 0xFF00u) | ((pixel & 0xFFu) << 16);
}
