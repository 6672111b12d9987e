// Dib8: an 8-bit device-independent picture held by value, the form in which documents keep
// page thumbnails. The colour table is kept as stored (blue, green, red, 0 per entry); the
// system's pictures carry the fixed colours first and zero entries after them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Largest picture a document may hold: each side, and the pixel count.
inline constexpr int32_t kMaxDib8Side = 16384;
inline constexpr int64_t kMaxDib8Pixels = 16777216;

struct Dib8 {
    int32_t width = 0;
    int32_t height = 0;
    std::array<uint8_t, 1024> colorTable{};
    std::vector<uint8_t> pixels; // one colour index per pixel, row 0 is the bottom row

    Dib8() = default;
    // A picture of colour 0.
    Dib8(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h)) {}

    uint8_t& At(int32_t x, int32_t row) { return pixels[static_cast<size_t>(row) * width + x]; }
    uint8_t At(int32_t x, int32_t row) const { return pixels[static_cast<size_t>(row) * width + x]; }

    // Sizes within the limits and one byte for every pixel.
    bool IsWellFormed() const
    {
        return width > 0 && height > 0 && width <= kMaxDib8Side && height <= kMaxDib8Side &&
               static_cast<int64_t>(width) * height <= kMaxDib8Pixels &&
               pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
    }

    bool operator==(const Dib8&) const = default;
};
