// Picture: a picture in memory, in place of the platform's DIB sections and memory device
// contexts. Either a byte per pixel, always an index into the fixed colour table, or a 32-bit
// pixel 0xFFRRGGBB (the layout a canvas paints into). Rows top first; the stride, a multiple of
// 4 bytes, is the distance between rows. Pictures count as 96 dots per inch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/Dib8.h"
#include "platform/gfx/PixelView.h"

enum class PictureFormat {
    Indexed217, // one byte per pixel, an index below 217
    Rgb32,      // 0xFFRRGGBB per pixel
};

// Each side at most this, the area at most kMaxPicturePixels.
inline constexpr int kMaxPictureSide = kMaxDib8Side;
inline constexpr int64_t kMaxPicturePixels = kMaxDib8Pixels;

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Whether a picture of that size may exist: each side 1 to 16,384, the area at most 16,777,216.
bool IsPictureSizeAllowed(int64_t width, int64_t height);

struct BitmapInfo;

class Picture {
public:
    // No picture (no pixels).
    Picture() = default;
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // A white picture. A size that is not allowed, or no memory, throws the static
    // out-of-memory error.
    static Picture Create(int width, int height, PictureFormat format);
    // By a header: 8 bits give Indexed217, 24 or 32 bits Rgb32; any other depth throws the
    // static out-of-memory error like a size that is not allowed.
    static Picture Create(const BitmapInfo& info);
    // The same as Create without throwing: nullopt where Create throws.
    static std::optional<Picture> TryCreate(int width, int height, PictureFormat format);

    Picture Clone() const;

    bool IsEmpty() const { return m_words == nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    PictureFormat Format() const { return m_format; }
    ptrdiff_t Stride() const { return m_stride; }

    uint8_t* Row(int y) { return Bits() + y * m_stride; }
    const uint8_t* Row(int y) const { return Bits() + y * m_stride; }
    // Rows of an Rgb32 picture.
    uint32_t* RgbRow(int y) { return reinterpret_cast<uint32_t*>(Row(y)); }
    const uint32_t* RgbRow(int y) const { return reinterpret_cast<const uint32_t*>(Row(y)); }

    // The colour of a pixel as 0xFFRRGGBB, whatever the format.
    uint32_t PixelAt(int x, int y) const;
    // Sets a pixel to the colour 0xFFRRGGBB (the nearest table index in an Indexed217 picture).
    void SetPixel(int x, int y, uint32_t pixel);

    // The pixels for the drawing layer (indexed pictures carry the fixed table as palette).
    PixelView View() const;
    // The pixels of an Rgb32 picture for a canvas; nothing (null bits) for an indexed one.
    RgbBuffer RgbPixels();

private:
    Picture(int width, int height, PictureFormat format, ptrdiff_t stride, std::unique_ptr<uint32_t[]> words);
    uint8_t* Bits() { return reinterpret_cast<uint8_t*>(m_words.get()); }
    const uint8_t* Bits() const { return reinterpret_cast<const uint8_t*>(m_words.get()); }

    int m_width = 0;
    int m_height = 0;
    PictureFormat m_format = PictureFormat::Rgb32;
    ptrdiff_t m_stride = 0;
    std::unique_ptr<uint32_t[]> m_words; // 32-bit words keep every row aligned for Rgb32 access
};
