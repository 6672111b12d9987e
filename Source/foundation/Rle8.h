// The RLE8 codec of 8-bit device-independent pictures.
//
// The encoder is deterministic (documents are compared byte for byte): rows in order from
// row 0; a run of 2 to 255 equal pixels is (n, index); a stretch of 3 to 255 pixels with no
// two neighbours equal is absolute (00 n, the bytes, one pad byte when n is odd); one or two
// lone pixels are (1, index) each; every row ends with 00 00 and the picture with 00 01.
//
// The decoder reads all of RLE8 (runs, line ends, delta moves, padded absolute runs) and never
// writes outside the picture: whatever crosses a row end is clipped (its data still consumed),
// and a move past the last row or data that ends early stops decoding. Pixels not reached
// keep their value. Damaged data never fails: a thumbnail is decorative.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// pixels holds width * height indexes, row 0 first; width and height are above 0.
std::vector<uint8_t> EncodeRle8(std::span<const uint8_t> pixels, int32_t width, int32_t height);

// Decodes into pixels, which holds width * height indexes, row 0 first.
void DecodeRle8(std::span<const uint8_t> data, int32_t width, int32_t height, std::span<uint8_t> pixels);
