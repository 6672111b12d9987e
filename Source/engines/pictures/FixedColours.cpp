// The fixed colour table and nearest-colour lookup.
#include "engines/pictures/FixedColours.h"

namespace {

// Red, green, blue in hexadecimal, by index.
constexpr uint32_t kFixedRgb[kFixedColourCount] = {
    0x990033, 0xFF3366, 0xCC0033, 0xFF0033, 0xFF9999, 0xCC3366, 0xFFCCFF, 0xCC6699, // 0
    0x993366, 0x660033, 0xCC3399, 0xFF99CC, 0xFF66CC, 0xFF99FF, 0xFF6699, 0xCC0066, // 8
    0xFF0066, 0xFF3399, 0xFF0099, 0xFF33CC, 0xFF00CC, 0xFF66FF, 0xFF33FF, 0xFF00FF, // 16
    0xCC0099, 0x990066, 0xCC66CC, 0xCC33CC, 0xCC99FF, 0xCC66FF, 0xCC33FF, 0x993399, // 24
    0xCC00CC, 0xCC00FF, 0x9900CC, 0x990099, 0xCC99CC, 0x996699, 0x663366, 0x660099, // 32
    0x9933CC, 0x660066, 0x9900FF, 0x9933FF, 0x9966CC, 0x330033, 0x663399, 0x6633CC, // 40
    0x6600CC, 0x9966FF, 0x330066, 0x6600FF, 0x6633FF, 0xCCCCFF, 0x9999FF, 0x9999CC, // 48
    0x6666CC, 0x6666FF, 0x666699, 0x333366, 0x333399, 0x330099, 0x3300CC, 0x3300FF, // 56
    0x3333FF, 0x3333CC, 0x0066FF, 0x0033FF, 0x3366FF, 0x3366CC, 0x000066, 0x000033, // 64
    0x0000FF, 0x000099, 0x0033CC, 0x0000CC, 0x336699, 0x0066CC, 0x99CCFF, 0x6699FF, // 72
    0x003366, 0x6699CC, 0x006699, 0x3399CC, 0x0099CC, 0x66CCFF, 0x3399FF, 0x003399, // 80
    0x0099FF, 0x33CCFF, 0x00CCFF, 0x99FFFF, 0x66FFFF, 0x33FFFF, 0x00FFFF, 0x00CCCC, // 88
    0x009999, 0x669999, 0x99CCCC, 0xCCFFFF, 0x33CCCC, 0x66CCCC, 0x339999, 0x336666, // 96
    0x006666, 0x003333, 0x00FFCC, 0x33FFCC, 0x33CC99, 0x00CC99, 0x66FFCC, 0x99FFCC, // 104
    0x00FF99, 0x339966, 0x006633, 0x336633, 0x669966, 0x66CC66, 0x99FF99, 0x66FF66, // 112
    0x339933, 0x99CC99, 0x66FF99, 0x33FF99, 0x33CC66, 0x00CC66, 0x66CC99, 0x009966, // 120
    0x009933, 0x33FF66, 0x00FF66, 0xCCFFCC, 0xCCFF99, 0x99FF66, 0x99FF33, 0x00FF33, // 128
    0x33FF33, 0x00CC33, 0x33CC33, 0x66FF33, 0x00FF00, 0x66CC33, 0x006600, 0x003300, // 136
    0x009900, 0x33FF00, 0x66FF00, 0x99FF00, 0x66CC00, 0x00CC00, 0x33CC00, 0x339900, // 144
    0x99CC66, 0x669933, 0x99CC33, 0x336600, 0x669900, 0x99CC00, 0xCCFF66, 0xCCFF33, // 152
    0xCCFF00, 0x999900, 0xCCCC00, 0xCCCC33, 0x333300, 0x666600, 0x999933, 0xCCCC66, // 160
    0x666633, 0x999966, 0xCCCC99, 0xFFFFCC, 0xFFFF99, 0xFFFF66, 0xFFFF33, 0xFFFF00, // 168
    0xFFCC00, 0xFFCC66, 0xFFCC33, 0xCC9933, 0x996600, 0xCC9900, 0xFF9900, 0xCC6600, // 176
    0x993300, 0xCC6633, 0x663300, 0xFF9966, 0xFF6633, 0xFF9933, 0xFF6600, 0xCC3300, // 184
    0x996633, 0x330000, 0x663333, 0x996666, 0xCC9999, 0x993333, 0xCC6666, 0xFFCCCC, // 192
    0xFF3333, 0xCC3333, 0xFF6666, 0x660000, 0x990000, 0xCC0000, 0xFF0000, 0xFF3300, // 200
    0xCC9966, 0xFFCC99, 0xFFFFFF, 0xCCCCCC, 0x999999, 0x666666, 0x333333, 0x000000, // 208
    0xF5F5F5,                                                                       // 216
};

// The grey is the last entry, after the 216 cube colours.
constexpr uint8_t kGreyIndex = 216;
constexpr int kGreyLevel = 0xF5;

// Moves each 0xRRGGBB entry into COLORREF order by swapping the outer bytes; for example, 0x123456
// becomes 0x563412.
constexpr FixedColourArray MakeColorRefs()
{
    FixedColourArray table{};
    for (int i = 0; i < kFixedColourCount; ++i) {
        uint32_t rgb = kFixedRgb[i];
        table[i] = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    return table;
}

// The same colours as opaque 0xFFRRGGBB pixels, with no byte swap.
constexpr FixedColourArray MakePixels()
{
    FixedColourArray table{};
    for (int i = 0; i < kFixedColourCount; ++i)
        table[i] = 0xFF000000u | kFixedRgb[i];
    return table;
}

// Index of each cube colour by its levels (red * 36 + green * 6 + blue, each 0-5).
constexpr std::array<uint8_t, 216> MakeCubeIndex()
{
    std::array<uint8_t, 216> cube{};
    // Each channel of the 216 cube entries divides by 51 exactly, giving a level from 0 to 5. For
    // example, channels 204, 0 and 51 give levels 4, 0 and 1, so that entry's index goes to slot 4
    // * 36 + 0 * 6 + 1 = 145.
    for (int i = 0; i < 216; ++i) {
        uint32_t rgb = kFixedRgb[i];
        int r = static_cast<int>((rgb >> 16) & 0xFF) / 51;
        int g = static_cast<int>((rgb >> 8) & 0xFF) / 51;
        int b = static_cast<int>(rgb & 0xFF) / 51;
        cube[r * 36 + g * 6 + b] = static_cast<uint8_t>(i);
    }
    return cube;
}

// All three tables are built at compile time, so the lookups read constant data only.
constexpr FixedColourArray kColorRefs = MakeColorRefs();
constexpr FixedColourArray kPixels = MakePixels();
constexpr std::array<uint8_t, 216> kCubeIndex = MakeCubeIndex();

constexpr int Square(int v)
{
    return v * v;
}

} // namespace

const FixedColourArray& FixedColourTable()
{
    return kColorRefs;
}

const FixedColourArray& FixedColourPixels()
{
    return kPixels;
}

uint8_t NearestFixedIndexRgb(uint8_t red, uint8_t green, uint8_t blue)
{
    // Per channel the nearest multiple of 51 is the nearest cube level (51 is odd, so there is
    // never a tie), which makes that cube colour the nearest of the 216. The grey comes after it
    // in the table, so it wins only when strictly closer.
    const int r = (red + 25) / 51;
    const int g = (green + 25) / 51;
    const int b = (blue + 25) / 51;
    const int cubeDistance = Square(red - r * 51) + Square(green - g * 51) + Square(blue - b * 51);
    // For example, with all three channels at 245 the cube level is 5 (255), a distance of 3 * 100
    // = 300, while the grey's distance is 0, so the grey wins.
    const int greyDistance = Square(red - kGreyLevel) + Square(green - kGreyLevel) + Square(blue - kGreyLevel);
    return greyDistance < cubeDistance ? kGreyIndex : kCubeIndex[r * 36 + g * 6 + b];
}

uint8_t NearestFixedIndexBySearch(uint32_t colour)
{
    // The argument is a COLORREF, so red is the low byte and blue the third byte.
    const int red = static_cast<int>(colour & 0xFF);
    const int green = static_cast<int>((colour >> 8) & 0xFF);
    const int blue = static_cast<int>((colour >> 16) & 0xFF);
    int best = 0;
    // This starting value is above the largest possible distance, 3 * 255 * 255 = 195,075, so
    // entry 0 is always taken first.
    int bestDistance = 1 << 30;
    for (int i = 0; i < kFixedColourCount; ++i) {
        const uint32_t entry = kColorRefs[i];
        const int distance = Square(red - static_cast<int>(entry & 0xFF)) +
                             Square(green - static_cast<int>((entry >> 8) & 0xFF)) +
                             Square(blue - static_cast<int>((entry >> 16) & 0xFF));
        // A strict comparison keeps the earlier index on a tie, matching the fast form's rule.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}
