// Reading the first image of a GIF file through giflib, record by record: extensions are
// skipped (a graphic control extension's transparent index is kept), no frame after the first
// is decoded, and reading stops at the second image or the trailer. Sizes are checked against
// the picture limits before any line is decoded.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engines/pictures/PictureDecode.h"
#include "foundation/DebugLog.h"

namespace {

// State that giflib hands back through UserData; position only grows and never passes the end of
// bytes.
struct MemoryInput {
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length)
{
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    if (length <= 0)
        return 0;
    // Copies only what is left, so a read near the end returns a short count and a read at the end
    // returns 0.
    const size_t count = std::min(static_cast<size_t>(length), input->bytes.size() - input->position);
    std::memcpy(out, input->bytes.data() + input->position, count);
    input->position += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        // Closes and frees the handle; the close's error code is ignored.
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

uint32_t GifFailure(int error)
{
    // Every giflib error is logged with its text and reported as a corrupt picture.
    const char* text = GifErrorString(error);
    LogPrintf(LOG_ERRORS, "GIF decoding failed: %s\n", text ? text : "unknown error");
    return kPictureCorrupt;
}

uint32_t CheckSize(int64_t width, int64_t height)
{
    // A zero or negative size is corrupt; a positive one is tested against the picture limits.
    if (width <= 0 || height <= 0)
        return kPictureCorrupt;
    return IsPictureSizeAllowed(width, height) ? 0 : kPictureTooLarge;
}

// The stored row of each output row: interlaced images come in four passes (rows 0, 8, 16...;
// 4, 12...; 2, 6...; 1, 3...).
std::vector<int> RowOrder(int height, bool interlaced)
{
    std::vector<int> order;
    order.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    // Example: an interlaced image of height 10 gives the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so
    // the third stored line goes to row 4.
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            order.push_back(y);
    return order;
}

uint32_t DrawFirstImage(GifFileType* gif, int transparent, Picture& picture)
{
    const GifImageDesc& desc = gif->Image;
    // The image size is checked before the line buffer and the row order are sized from it.
    if (uint32_t size = CheckSize(desc.Width, desc.Height))
        return size;
    // The image's own colour map takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr)
        return kPictureCorrupt;
    int64_t screenWidth = gif->SWidth;
    int64_t screenHeight = gif->SHeight;
    // A logical screen with a zero dimension takes the image's size instead.
    if (screenWidth == 0 || screenHeight == 0) {
        screenWidth = desc.Width;
        screenHeight = desc.Height;
    }
    if (uint32_t size = CheckSize(screenWidth, screenHeight))
        return size;
    // TryCreate gives nothing when the picture cannot be made, which is reported as too large.
    std::optional<Picture> screen =
        Picture::TryCreate(static_cast<int>(screenWidth), static_cast<int>(screenHeight), PictureFormat::Rgb32);
    if (!screen)
        return kPictureTooLarge;

    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    const std::vector<int> order = RowOrder(desc.Height, desc.Interlace);
    for (int stored = 0; stored < desc.Height; ++stored) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
            return GifFailure(gif->Error);
        // Lines that fall below the screen are still read, keeping giflib's position on the image
        // data; they are just not drawn.
        const int64_t y = int64_t{desc.Top} + order[static_cast<size_t>(stored)];
        if (y >= screenHeight)
            continue;
        uint32_t* row = screen->RgbRow(static_cast<int>(y));
        for (int x = 0; x < desc.Width; ++x) {
            const int64_t column = int64_t{desc.Left} + x;
            if (column >= screenWidth)
                break;
            const int index = line[static_cast<size_t>(x)];
            // Transparent pixels leave the screen picture's pixel at whatever it holds.
            if (index == transparent)
                continue;
            uint32_t pixel = 0xFF000000u; // indexes beyond the table are black
            if (index < map->ColorCount) {
                const GifColorType& colour = map->Colors[index];
                // The result is an opaque 0xFFRRGGBB pixel built from the map's colour.
                pixel |= uint32_t{colour.Red} << 16 | uint32_t{colour.Green} << 8 | colour.Blue;
            }
            row[column] = pixel;
        }
    }
    picture = std::move(*screen);
    return 0;
}

} // namespace

bool HasGifSignature(std::span<const uint8_t> bytes)
{
    // Only the two GIF version signatures are accepted, each 6 bytes long.
    return bytes.size() >= 6 &&
           (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

// The picture and the transparency flag are assigned only on success, so a failure leaves both as
// they were.
uint32_t DecodeGif(std::span<const uint8_t> bytes, Picture& picture, bool* transparentIndex)
{
    MemoryInput input{bytes, 0};
    int error = 0;
    GifHandle gif(DGifOpen(&input, ReadFromMemory, &error));
    if (!gif)
        return GifFailure(error);
    // A zero screen dimension becomes 1 so that files without a logical screen size pass here;
    // DrawFirstImage then checks the real size.
    if (uint32_t size = CheckSize(gif->SWidth == 0 ? 1 : gif->SWidth, gif->SHeight == 0 ? 1 : gif->SHeight))
        return size;

    // Records up to the first image, the image, then the records after it up to the next image
    // or the trailer, so that a file cut short anywhere is noticed.
    std::optional<Picture> first;
    // A value of -1 means no transparent index. Each graphic control extension replaces it, and
    // the one in force when the first image is drawn applies.
    int transparent = -1;
    bool firstTransparent = false;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return GifFailure(gif->Error);
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return GifFailure(gif->Error);
            // block[0] is the block length, bit 0 of block[1] flags transparency and block[4] is
            // the index, so a block shorter than 4 bytes is ignored.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
                transparent = (block[1] & 0x01) ? block[4] : -1;
            // Remaining sub-blocks are consumed until giflib returns null, leaving the reader at
            // the next record.
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return GifFailure(gif->Error);
            }
            continue;
        }
        // Only the first image descriptor is decoded; a second one ends the reading below.
        if (type == IMAGE_DESC_RECORD_TYPE && !first) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                return GifFailure(gif->Error);
            Picture image;
            if (uint32_t result = DrawFirstImage(gif.get(), transparent, image))
                return result;
            first = std::move(image);
            firstTransparent = transparent >= 0;
            continue;
        }
        // The first image is returned only once a second image or the trailer is reached, so a
        // file cut short after the first image is still reported as corrupt.
        if ((type == IMAGE_DESC_RECORD_TYPE || type == TERMINATE_RECORD_TYPE) && first) {
            picture = std::move(*first);
            if (transparentIndex != nullptr)
                *transparentIndex = firstTransparent;
            return 0;
        }
        return kPictureCorrupt; // no image, or a record giflib does not know
    }
}
