// Decoding picture file bytes into a 32-bit picture (internal to the picture library). Results
// are 0 or the code a failed load reports: 0xE000D for data that is not a picture this program
// reads or is damaged, 0xE0003 for a picture beyond the size limits (or no memory).
#pragma once

#include <cstdint>
#include <span>

#include "engines/pictures/Picture.h"

inline constexpr uint32_t kPictureCorrupt = 0xE000D;
inline constexpr uint32_t kPictureTooLarge = 0xE0003;

// What a decode saw of the file that the 32-bit result no longer shows.
struct PictureDetails {
    bool gif = false;
    bool palette = false;     // a GIF, or an indexed or one-bit picture
    bool transparent = false; // an alpha channel, or a GIF's transparent index
};

// GIF (first image only) through giflib; BMP, PNG, JPEG and ICO through the drawing layer. The
// result is Rgb32, white under transparent pixels. details, when given, is filled on success.
uint32_t DecodePicture(std::span<const uint8_t> bytes, Picture& picture, PictureDetails* details = nullptr);

// A GIF file ("GIF87a" or "GIF89a"): the logical screen, white, with the first image at its
// offset. transparent, when given, tells whether the first image has a transparent index.
uint32_t DecodeGif(std::span<const uint8_t> bytes, Picture& picture, bool* transparent = nullptr);

bool HasGifSignature(std::span<const uint8_t> bytes);
