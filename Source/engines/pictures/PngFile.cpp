// CPngFile over libpng. libpng reports errors by longjmp: the jump target lives in one small
// function whose locals have no destructors, every buffer is made before it, and no C++
// exception ever passes through libpng's frames.
#include "engines/pictures/PngFile.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "engines/pictures/FixedColours.h"
#include "engines/pictures/PictureConvert.h"

namespace {


// What the callbacks learn while libpng runs.
struct PngWriteState {
    ByteSink* sink = nullptr;
    bool writeFailed = false;
    char message[256] = {};
};

void OnError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void OnWrite(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    if (!state->sink->Write(std::span<const uint8_t>(data, length))) {
        state->writeFailed = true;
        png_error(png, "write failed");
    }
}

void OnFlush(png_structp /*png*/) {}

// How the rows go to libpng: the bytes of an indexed picture; for a 32-bit one R, G, B, or the
// indexes of its fixed colours.
struct PngRows {
    const Picture& picture;
    uint8_t* row;                     // room for a converted row
    FixedColourRows* fixed = nullptr; // set when a 32-bit picture is written in fixed colours
};

const uint8_t* RowBytes(const PngRows& rows, int y)
{
    const Picture& picture = rows.picture;
    if (picture.Format() == PictureFormat::Indexed217)
        return picture.Row(y);
    uint8_t* rgbRow = rows.row;
    const uint32_t* in = picture.RgbRow(y);
    if (rows.fixed != nullptr) {
        rows.fixed->Convert(in, picture.Width(), rgbRow);
        return rgbRow;
    }
    for (int x = 0; x < picture.Width(); ++x) {
        rgbRow[x * 3] = static_cast<uint8_t>(in[x] >> 16);
        rgbRow[x * 3 + 1] = static_cast<uint8_t>(in[x] >> 8);
        rgbRow[x * 3 + 2] = static_cast<uint8_t>(in[x]);
    }
    return rgbRow;
}

// Runs libpng from the header to the end. False when it raised an error.
bool WritePng(png_structp png, png_infop info, const PngRows& rows, const png_color* palette)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const Picture& picture = rows.picture;
    const bool indexed = picture.Format() == PictureFormat::Indexed217 || rows.fixed != nullptr;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width()), static_cast<png_uint_32>(picture.Height()), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed)
        png_set_PLTE(png, info, palette, kFixedColourCount);
    png_write_info(png, info);
    for (int y = 0; y < picture.Height(); ++y)
        png_write_row(png, RowBytes(rows, y));
    png_write_end(png, info);
    return true;
}

} // namespace

void CPngFile::Write(ByteSink& sink)
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    try {
        const Picture& picture = PictureToWrite();
        std::vector<uint8_t> rgbRow(static_cast<size_t>(picture.Width()) * 3);
        std::array<png_color, kFixedColourCount> palette{};
        for (int i = 0; i < kFixedColourCount; ++i) {
            const uint32_t colour = FixedColourTable()[i];
            palette[i] = {static_cast<png_byte>(colour), static_cast<png_byte>(colour >> 8),
                          static_cast<png_byte>(colour >> 16)};
        }

        PngWriteState state;
        state.sink = &sink;
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
        if (png != nullptr)
            info = png_create_info_struct(png);
        if (png == nullptr || info == nullptr)
            throw new CWriteError(GetPath(), kWriteNoMemory, QV_SOURCE_FILE, __LINE__);
        png_set_write_fn(png, &state, OnWrite, OnFlush);
        FixedColourRows fixed;
        const PngRows rows{picture, rgbRow.data(),
                           m_fixedColours && picture.Format() == PictureFormat::Rgb32 ? &fixed : nullptr};
        const bool written = WritePng(png, info, rows, palette.data());
        png_destroy_write_struct(&png, &info);
        if (!written) {
            if (state.writeFailed)
                throw new CWriteError(GetPath(), WriteFailureCode(sink.LastErrno()), QV_SOURCE_FILE, __LINE__);
            LogPrintf(LOG_ERRORS, "libpng: %s\n", state.message);
            throw new CWriteError(GetPath(), kWriteInternalError, QV_SOURCE_FILE, __LINE__);
        }
        // Buffered writes to a full disk fail only here.
        if (!sink.Flush())
            throw new CWriteError(GetPath(), WriteFailureCode(sink.LastErrno()), QV_SOURCE_FILE, __LINE__);
    } catch (const std::bad_alloc&) {
        if (png != nullptr)
            png_destroy_write_struct(&png, &info);
        LogPrintf(LOG_ERRORS, "CPngFile::Save failed\n");
        throw new CWriteError(GetPath(), kWriteNoMemory, QV_SOURCE_FILE, __LINE__);
    } catch (...) {
        if (png != nullptr)
            png_destroy_write_struct(&png, &info);
        LogPrintf(LOG_ERRORS, "CPngFile::Save failed\n");
        throw;
    }
}
