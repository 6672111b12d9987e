// The header and colour table of a device-independent picture, as the picture helpers of the
// maps and snapshots fill and read it.
#pragma once

#include <array>
#include <cstdint>

struct BitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0; // positive: bottom row first
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0; // uncompressed
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

struct BitmapInfo {
    BitmapInfoHeader header;
    std::array<std::array<uint8_t, 4>, 256> colors{}; // blue, green, red, 0
};

// A header for a picture of that size and depth at dpi dots per inch (pixels per metre =
// dpi * 39.37008 + 0.5, truncated). For 8 bits or fewer the table holds the 217 fixed colours and
// colours used and important are 217; for more bits the table is zero and both are 0.
BitmapInfo InitBitmapInfo(int width, int height, int bitsPerPixel, int dpi = 96);
