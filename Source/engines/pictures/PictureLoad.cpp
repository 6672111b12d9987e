// Reading picture files, decoding, shrinking to the maximums and mapping to the fixed colours.
#include "engines/pictures/PictureLoad.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engines/pictures/PictureBlit.h"
#include "engines/pictures/PictureConvert.h"
#include "engines/pictures/PictureDecode.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FileHandle.h"
#include "platform/gfx/ImageReader.h"

namespace {

// A failed load's code and whether it is a system error.
struct LoadStatus {
    uint32_t code = 0;
    bool system = false;
};

[[noreturn]] void ThrowLoadFailure(const std::string& path, LoadStatus status)
{
    if (status.system)
        LogPrintf(LOG_ERRORS, "CBitmapFile::Load failed err=%d\n", static_cast<int>(status.code));
    else
        LogPrintf(LOG_ERRORS, "CBitmapFile::Load failed hr=%x\n", status.code);
    throw new CReadError(path, status.code, QV_SOURCE_FILE, __LINE__);
}

LoadStatus SystemFailure(int error)
{
    // A failed call that left errno at 0 is reported as kPictureCorrupt, never as a system error
    // built from 0.
    return error == 0 ? LoadStatus{kPictureCorrupt, false} : LoadStatus{ErrnoToSystemError(error), true};
}

LoadStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    CFileHandle file;
    // The errno of the failed open becomes the reported system error.
    if (!file.fopen(path, "rb"))
        return SystemFailure(errno);
    struct stat info {};
    // Only a regular file whose fstat succeeds is checked and reserved up front. For a pipe or
    // device the size is unknown, and the loop below enforces the limit as bytes arrive.
    if (::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode)) {
        // The size is known before any read, so a file one byte over 64 MB is refused without
        // reserving or reading anything.
        if (static_cast<uint64_t>(info.st_size) > kMaxPictureFileBytes)
            return {kPictureTooLarge, false};
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    uint8_t buffer[65536];
    for (;;) {
        // Cleared so that a ferror after a short read reports this read's errno. If that errno is
        // still 0, SystemFailure turns it into kPictureCorrupt.
        errno = 0;
        const size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        // The check comes before the insert, so bytes never grows past the limit; a file of
        // exactly kMaxPictureFileBytes passes. Example: 67,100,000 bytes held plus a full
        // 65,536-byte read gives 67,165,536, which exceeds 67,108,864 and is refused.
        if (bytes.size() + count > kMaxPictureFileBytes)
            return {kPictureTooLarge, false};
        bytes.insert(bytes.end(), buffer, buffer + count);
        // A short read means end of file or an error. A file whose length is a multiple of 65536
        // needs one more fread, which returns 0.
        if (count < sizeof buffer) {
            if (std::ferror(file.get()))
                return SystemFailure(errno);
            return {};
        }
    }
}

LoadStatus ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    // The reserve and insert may throw bad_alloc, which is reported as a picture too large.
    try {
        return ReadWholeFile(path, bytes);
    } catch (const std::bad_alloc&) {
        return {kPictureTooLarge, false};
    }
}

LoadStatus Decode(std::span<const uint8_t> bytes, Picture& picture, PictureDetails* details = nullptr)
{
    try {
        // A nonzero code from DecodePicture is passed on as one of the program's own codes, not a
        // system error.
        if (uint32_t code = DecodePicture(bytes, picture, details))
            return {code, false};
    } catch (const std::bad_alloc&) {
        return {kPictureTooLarge, false};
    }
    return {};
}

// Steps after decoding: the shrink to the maximums, then the fixed colours.
LoadStatus FitAndConvert(Picture& picture, int maxWidth, int maxHeight)
{
    // Errors from the shrink or from ConvertToFixedColours (whose failure for lack of memory is a
    // CError*) are deleted here and reported as kPictureTooLarge, so their own codes are lost.
    try {
        // If either maximum is 0 or below, the shrink is skipped and only the colour mapping runs.
        if (maxWidth > 0 && maxHeight > 0) {
            const int64_t width = picture.Width();
            const int64_t height = picture.Height();
            // Each axis takes a rounded-up quotient, and the larger one wins; int64 keeps width +
            // maxWidth - 1 from overflowing. Example: 1000x300 against 60x44 gives max(17, 7) =
            // 17, so the result is 58x17.
            const int64_t factor = std::max((width + maxWidth - 1) / maxWidth, (height + maxHeight - 1) / maxHeight);
            // A factor of 1 means the picture already fits, and no copy is made.
            if (factor > 1) {
                // A very narrow picture keeps at least one pixel across.
                const int newWidth = static_cast<int>(std::max<int64_t>(1, width / factor));
                const int newHeight = static_cast<int>(std::max<int64_t>(1, height / factor));
                Picture shrunk = Picture::Create(newWidth, newHeight, PictureFormat::Rgb32);
                SmoothStretchBlt(shrunk, newWidth, newHeight, picture, picture.Width(), picture.Height());
                // The full-size source is released once the shrunk copy replaces it.
                picture = std::move(shrunk);
            }
        }
        // The Rgb32 picture, shrunk or not, is replaced by its Indexed217 form.
        picture = ConvertToFixedColours(picture);
    } catch (CError* error) {
        DeleteError(error);
        return {kPictureTooLarge, false};
    } catch (const std::bad_alloc&) {
        return {kPictureTooLarge, false};
    }
    return {};
}

} // namespace

uint32_t DecodePicture(std::span<const uint8_t> bytes, Picture& picture, PictureDetails* details)
{
    // The format is chosen by content, not by file name. For a GIF, details are written only on
    // success, with gif and palette both true.
    if (HasGifSignature(bytes)) {
        bool transparent = false;
        const uint32_t code = DecodeGif(bytes, picture, &transparent);
        if (code == 0 && details != nullptr)
            *details = {true, true, transparent};
        return code;
    }
    std::optional<Picture> target;
    ImageReadDetails read;
    // The reader calls the lambda with the size it found, so the target is allocated only after
    // the header is read. An empty RgbBuffer tells the reader that allocation failed.
    const ImageReadResult result = ReadImageWithQt(
        bytes,
        [&target](int width, int height) {
            target = Picture::TryCreate(width, height, PictureFormat::Rgb32);
            return target ? target->RgbPixels() : RgbBuffer{};
        },
        &read);
    if (result == ImageReadResult::TooLarge)
        return kPictureTooLarge;
    // A result other than Ok, or Ok with no target ever made, gives kPictureCorrupt.
    if (result != ImageReadResult::Ok || !target)
        return kPictureCorrupt;
    // picture is assigned only on success and is left untouched on every failure.
    picture = std::move(*target);
    if (details != nullptr)
        *details = {false, read.palette, read.alpha};
    return 0;
}

// The steps run in order (read, decode, fit and convert). The first nonzero code skips the rest
// and is thrown with the path.
Picture LoadPictureFile(const std::string& path, int maxWidth, int maxHeight)
{
    std::vector<uint8_t> bytes;
    LoadStatus status = ReadFile(path, bytes);
    Picture picture;
    if (status.code == 0)
        status = Decode(bytes, picture);
    if (status.code == 0)
        status = FitAndConvert(picture, maxWidth, maxHeight);
    if (status.code != 0)
        ThrowLoadFailure(path, status);
    return picture;
}

// There is no read step, and an empty path goes into the thrown error.
Picture LoadPictureFromMemory(std::span<const uint8_t> bytes, int maxWidth, int maxHeight)
{
    Picture picture;
    LoadStatus status = Decode(bytes, picture);
    if (status.code == 0)
        status = FitAndConvert(picture, maxWidth, maxHeight);
    if (status.code != 0)
        ThrowLoadFailure(std::string(), status);
    return picture;
}

// No shrink and no colour mapping, so the result stays Rgb32 at its decoded size.
Picture LoadPictureRgb(const std::string& path)
{
    std::vector<uint8_t> bytes;
    LoadStatus status = ReadFile(path, bytes);
    Picture picture;
    if (status.code == 0)
        status = Decode(bytes, picture);
    if (status.code != 0)
        ThrowLoadFailure(path, status);
    return picture;
}

// The whole picture is decoded just to learn its size. For a GIF, the decoded picture is its
// logical screen.
PictureProbe ProbePictureFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    LoadStatus status = ReadFile(path, bytes);
    Picture picture;
    PictureDetails details;
    if (status.code == 0)
        status = Decode(bytes, picture, &details);
    if (status.code != 0)
        ThrowLoadFailure(path, status);
    return {picture.Width(), picture.Height(), details.gif, details.palette, details.transparent};
}
