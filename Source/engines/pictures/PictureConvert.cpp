// ConvertBitmap, ConvertToFixedColours, ToDib8 and FromDib8.
#include "engines/pictures/PictureConvert.h"

#include <algorithm>
#include <array>

#include "engines/pictures/FixedColours.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"

namespace {

// Copies the top-left part of source that fits into target, mapping colours to target's format.
void CopyTopLeft(const Picture& source, Picture& target)
{
    // Only the overlap is copied; target pixels outside it keep what they held.
    const int width = std::min(source.Width(), target.Width());
    const int height = std::min(source.Height(), target.Height());
    for (int y = 0; y < height; ++y) {
        // With the same format each row is one raw byte copy, 4 bytes a pixel for Rgb32 and 1 for
        // indexed; mixed formats convert pixel by pixel through PixelAt and SetPixel.
        if (source.Format() == target.Format()) {
            const size_t bytes = static_cast<size_t>(width) * (source.Format() == PictureFormat::Rgb32 ? 4 : 1);
            std::copy_n(source.Row(y), bytes, target.Row(y));
            continue;
        }
        for (int x = 0; x < width; ++x)
            target.SetPixel(x, y, source.PixelAt(x, y));
    }
}

} // namespace

// Depths other than 8, 24 and 32 leave target empty and fail, as do a size that is not allowed and
// no memory. The new picture starts white, so any part the source does not cover stays white.
// Example: a 10 x 10 source into 20 x 5 fills columns 0 to 9 of all 5 rows.
std::optional<Picture> ConvertBitmap(Picture source, int bitsPerPixel, PictureSize size)
{
    std::optional<Picture> target;
    if (bitsPerPixel == 8)
        target = Picture::TryCreate(size.width, size.height, PictureFormat::Indexed217);
    else if (bitsPerPixel == 24 || bitsPerPixel == 32)
        target = Picture::TryCreate(size.width, size.height, PictureFormat::Rgb32);
    if (!target || source.IsEmpty()) {
        LogPrintf(LOG_ERRORS, "ConvertBitmap failed\n");
        return std::nullopt;
    }
    CopyTopLeft(source, *target);
    return target;
}

Picture ConvertToFixedColours(const Picture& picture)
{
    if (picture.IsEmpty())
        return Picture();
    // Create throws when there is no memory; an indexed source is copied byte for byte.
    Picture result = Picture::Create(picture.Width(), picture.Height(), PictureFormat::Indexed217);
    if (picture.Format() == PictureFormat::Indexed217) {
        CopyTopLeft(picture, result);
        return result;
    }
    // One converter serves all rows, so its last-colour cache carries over from one row into the
    // next.
    FixedColourRows rows;
    for (int y = 0; y < picture.Height(); ++y)
        rows.Convert(picture.RgbRow(y), picture.Width(), result.Row(y));
    return result;
}

// Each pixel, with its top byte forced to FF, is looked up only when it differs from the previous
// one, so a run of one colour costs a single search.
void FixedColourRows::Convert(const uint32_t* in, int width, uint8_t* out)
{
    for (int x = 0; x < width; ++x) {
        const uint32_t pixel = in[x] | 0xFF000000u;
        if (pixel != m_lastPixel) {
            m_lastPixel = pixel;
            m_lastIndex = NearestFixedIndexRgb(static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                                               static_cast<uint8_t>(pixel));
        }
        out[x] = m_lastIndex;
    }
}

// Anything but a non-empty indexed picture throws an internal error.
Dib8 ToDib8(const Picture& picture)
{
    if (picture.IsEmpty() || picture.Format() != PictureFormat::Indexed217)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    Dib8 dib(picture.Width(), picture.Height());
    const FixedColourArray& table = FixedColourTable();
    for (int i = 0; i < kFixedColourCount; ++i) {
        // Byte 0 of each entry gets bits 16 to 23 of the table value, byte 1 bits 8 to 15 and byte
        // 2 the low byte; FromDib8 reads them back as blue, green and red. Byte 3 is not written
        // here.
        dib.colorTable[i * 4] = static_cast<uint8_t>(table[i] >> 16);
        dib.colorTable[i * 4 + 1] = static_cast<uint8_t>(table[i] >> 8);
        dib.colorTable[i * 4 + 2] = static_cast<uint8_t>(table[i]);
    }
    // The row order flips: DIB row 0 takes the picture's bottom row, and FromDib8 flips it back.
    for (int row = 0; row < dib.height; ++row)
        std::copy_n(picture.Row(dib.height - 1 - row), dib.width, &dib.At(0, row));
    return dib;
}

Picture FromDib8(const Dib8& dib)
{
    // A DIB that is not well formed throws the static out-of-memory error.
    if (!dib.IsWellFormed())
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    // All 256 DIB entries are mapped once up front, so each pixel then costs a single table
    // lookup.
    std::array<uint8_t, 256> toFixed{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = &dib.colorTable[static_cast<size_t>(i) * 4];
        toFixed[i] = NearestFixedIndexRgb(entry[2], entry[1], entry[0]);
    }
    Picture picture = Picture::Create(dib.width, dib.height, PictureFormat::Indexed217);
    for (int row = 0; row < dib.height; ++row) {
        uint8_t* out = picture.Row(dib.height - 1 - row);
        for (int x = 0; x < dib.width; ++x)
            out[x] = toFixed[dib.At(x, row)];
    }
    return picture;
}
