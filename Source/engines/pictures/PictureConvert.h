// Conversions between pictures: depth and size (ConvertBitmap), the fixed colours for drawing,
// and the document form of a picture (the Dib8 value).
#pragma once

#include <optional>

#include "engines/pictures/FixedColours.h"
#include "engines/pictures/Picture.h"
#include "foundation/Dib8.h"

// Thumbnail size, ConvertBitmap's default.
inline constexpr PictureSize kThumbnailSize{60, 44};

// A new picture of that depth (8: Indexed217; 24 or 32: Rgb32) and size holding the source's
// top-left part (a crop, never a scale); what the source does not cover is white. Consumes the
// source. Any failure (another depth, a size outside the limits, no memory) is logged and gives
// nullopt; nothing is thrown.
std::optional<Picture> ConvertBitmap(Picture source, int bitsPerPixel, PictureSize size = kThumbnailSize);

// The picture in the fixed colours at its own size (each pixel its nearest table colour, no
// dithering). No memory throws the static out-of-memory error.
Picture ConvertToFixedColours(const Picture& picture);

// Maps 32-bit rows to the fixed colours one at a time, as ConvertToFixedColours does, for a
// writer that takes rows and needs no converted copy of the picture.
class FixedColourRows {
public:
    // The indexes of the row of width pixels, into out.
    void Convert(const uint32_t* in, int width, uint8_t* out);

private:
    // Flat areas are the rule in drawings: the last colour's index is remembered.
    uint32_t m_lastPixel = kWhitePixel;
    uint8_t m_lastIndex = kWhiteIndex;
};

// The document form of an Indexed217 picture: row 0 the bottom row, the 217 colours as blue,
// green, red, 0, then zero entries. An Rgb32 or empty picture throws CInternalError.
Dib8 ToDib8(const Picture& picture);

// A picture from the document form: each stored index through the stored table to its colour,
// then to the nearest fixed colour, so any table or index gives a valid picture. A malformed
// value (sizes, pixel count) throws the static out-of-memory error.
Picture FromDib8(const Dib8& dib);
