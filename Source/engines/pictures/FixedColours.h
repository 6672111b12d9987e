// The fixed colour table: the 217 colours that every 8-bit picture of the program carries and
// that GIF and PNG colour tables are written in. Entries 0-215 are the colours whose channels
// are multiples of 51, in an order of their own that the file formats depend on; entry 216 is
// F5F5F5. Colours are COLORREF values (0x00BBGGRR).
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kFixedColourCount = 217;
inline constexpr uint8_t kWhiteIndex = 210;

using FixedColourArray = std::array<uint32_t, kFixedColourCount>;

// The table as COLORREF values.
const FixedColourArray& FixedColourTable();

// The table as 0xFFRRGGBB pixels.
const FixedColourArray& FixedColourPixels();

// The index of the nearest table colour by squared distance over red, green and blue, the lowest
// index on ties. Constant time.
uint8_t NearestFixedIndexRgb(uint8_t red, uint8_t green, uint8_t blue);

inline uint8_t NearestFixedIndex(uint32_t colour)
{
    return NearestFixedIndexRgb(static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                                static_cast<uint8_t>(colour >> 16));
}

// The same answer by searching the whole table: the reference the fast form is checked against.
uint8_t NearestFixedIndexBySearch(uint32_t colour);
