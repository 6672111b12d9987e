// InitBitmapInfo.
#include "engines/pictures/BitmapInfo.h"

#include "engines/pictures/FixedColours.h"

BitmapInfo InitBitmapInfo(int width, int height, int bitsPerPixel, int dpi)
{
    BitmapInfo info;
    info.header.width = width;
    info.header.height = height;
    info.header.bitCount = static_cast<uint16_t>(bitsPerPixel);
    // At the default 96 dpi: 96 * 39.37008 = 3779.53, plus 0.5 gives 3780.03, which truncates to
    // 3780.
    const auto pelsPerMeter = static_cast<int32_t>(dpi * 39.37008 + 0.5);
    info.header.xPelsPerMeter = pelsPerMeter;
    info.header.yPelsPerMeter = pelsPerMeter;
    if (bitsPerPixel <= 8) {
        const FixedColourArray& table = FixedColourTable();
        for (int i = 0; i < kFixedColourCount; ++i) {
            // The COLORREF is 0x00BBGGRR, so shifting by 16, by 8 and by 0 and keeping the low
            // byte gives blue, green and red, the order the table entries use.
            const uint32_t colour = table[i];
            info.colors[i] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour), 0};
        }
        info.header.clrUsed = kFixedColourCount;
        info.header.clrImportant = kFixedColourCount;
    }
    return info;
}
