// The PNG fact reader over libpng. libpng reports errors by longjmp: each setjmp lives in a
// small function whose locals have no destructors, buffers are made outside them, and no C++
// exception passes through libpng's frames.
#include <png.h>

#include <csetjmp>
#include <new>
#include <vector>

#include "checking/images/PictureFactReaders.h"
#include "foundation/DebugLog.h"

namespace {

constexpr png_uint_32 kMaxSide = 1000000;
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;

void OnError(png_structp png, png_const_charp message)
{
    LogPrintf(LOG_ERRORS, "libpng: %s\n", message ? message : "");
    png_longjmp(png, 1);
}

void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int sampleDepth = 0;
    int colourType = 0;
    int channels = 0;
    int interlace = 0;
    int transparentEntries = 0; // of a palette's tRNS chunk
};

bool ReadHeader(png_structp png, png_infop info, FILE* file, PngHeader* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->sampleDepth = png_get_bit_depth(png, info);
    header->colourType = png_get_color_type(png, info);
    header->channels = png_get_channels(png, info);
    header->interlace = png_get_interlace_type(png, info);
    if (header->colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_bytep entries = nullptr;
        int count = 0;
        png_get_tRNS(png, info, &entries, &count, nullptr);
        header->transparentEntries = count;
    }
    return true;
}

// Turns interlace handling on and returns the passes and the bytes of a row (0 on an error).
bool PrepareRows(png_structp png, png_infop info, int* passes, size_t* rowBytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    return true;
}

// True when a pixel of the row has an alpha below the maximum: the last sample of each pixel.
bool RowHasTransparency(const uint8_t* row, png_uint_32 width, int channels, int sampleDepth)
{
    if (sampleDepth == 16) {
        const size_t pixelBytes = static_cast<size_t>(channels) * 2;
        const uint8_t* alpha = row + pixelBytes - 2;
        for (png_uint_32 x = 0; x < width; ++x, alpha += pixelBytes)
            if ((alpha[0] & alpha[1]) != 0xFF)
                return true;
        return false;
    }
    const size_t pixelBytes = static_cast<size_t>(channels);
    const uint8_t* alpha = row + pixelBytes - 1;
    for (png_uint_32 x = 0; x < width; ++x, alpha += pixelBytes)
        if (*alpha != 0xFF)
            return true;
    return false;
}

enum ScanResult { kScanOpaque, kScanTransparent, kScanBudgetSpent, kScanError };

// Reads rows into the one row buffer until a pixel that is not opaque, the end of the picture
// or the pixel budget.
ScanResult ScanAlpha(png_structp png, const PngHeader* header, int passes, uint8_t* row)
{
    if (setjmp(png_jmpbuf(png)))
        return kScanError;
    const int64_t rows = int64_t{header->height} * passes;
    int64_t scanned = 0;
    for (int64_t y = 0; y < rows; ++y) {
        if (scanned + header->width > kPngScanPixelBudget)
            return kScanBudgetSpent;
        png_read_row(png, row, nullptr);
        scanned += header->width;
        if (RowHasTransparency(row, header->width, header->channels, header->sampleDepth))
            return kScanTransparent;
    }
    return kScanOpaque;
}

// The reader once the structures exist. False when the stream is no PNG or is damaged.
bool ReadFacts(png_structp png, png_infop info, FILE* file, ImageFacts& facts)
{
    PngHeader header;
    if (!ReadHeader(png, info, file, &header))
        return false;
    facts.width = static_cast<int32_t>(header.width);
    facts.height = static_cast<int32_t>(header.height);
    facts.bitDepth = header.channels * header.sampleDepth;
    facts.transparent = 0;
    facts.animated = 0;

    if ((header.colourType & PNG_COLOR_MASK_ALPHA) != 0) {
        int passes = 1;
        size_t rowBytes = 0;
        if (!PrepareRows(png, info, &passes, &rowBytes))
            return false;
        std::vector<uint8_t> row;
        try {
            // Positions that an interlace pass does not write read as opaque.
            row.assign(rowBytes, 0xFF);
        } catch (const std::bad_alloc&) {
            LogPrintf(LOG_ERRORS, "PNG facts: no memory for a row of %zu bytes\n", rowBytes);
            return false;
        }
        switch (ScanAlpha(png, &header, passes, row.data())) {
        case kScanTransparent:
            facts.transparent = 1;
            break;
        case kScanBudgetSpent:
            LogPrintf(LOG_ERRORS, "PNG facts: alpha scan stopped after %lld pixels\n",
                      static_cast<long long>(kPngScanPixelBudget));
            break;
        case kScanError:
            return false;
        case kScanOpaque:
            break;
        }
    } else if (header.colourType == PNG_COLOR_TYPE_PALETTE && header.transparentEntries > 0) {
        facts.transparent = 1;
    }
    return true;
}

} // namespace

bool ReadPngFacts(FILE* file, ImageFacts& facts)
{
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const bool read = ReadFacts(png, info, file, facts);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) {
        facts.corrupt = 1;
        return false;
    }
    facts.actualType = "PNG";
    facts.corrupt = 0;
    return true;
}
