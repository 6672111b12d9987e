// Picture files read through Qt's image readers, in place of the platform's picture loader:
// BMP, PNG, JPEG and ICO only, told apart by their content (never by a file name). Needs no
// application object.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/gfx/PixelView.h"

enum class ImageReadResult {
    Ok,
    Unsupported, // not one of the four formats, or data the reader cannot decode
    TooLarge,    // the allocator refused the size the header claims
};

// Makes the picture to decode into, once the header's size is known and before any pixel
// memory of the reader exists; a buffer without bits refuses the size.
using RgbAllocator = std::function<RgbBuffer(int width, int height)>;

// What the decoded picture was before its conversion to 32 bits.
struct ImageReadDetails {
    bool palette = false; // indexed or one bit per pixel
    bool alpha = false;   // has an alpha channel (an icon's mask, a PNG's alpha or tRNS)
};

// Decodes bytes into a buffer from allocate; transparent and half-transparent pixels are
// blended over white. details, when given, is filled once the picture is decoded.
ImageReadResult ReadImageWithQt(std::span<const uint8_t> bytes, const RgbAllocator& allocate,
                                ImageReadDetails* details = nullptr);
