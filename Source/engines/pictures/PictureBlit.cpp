// SmoothStretchBlt and CopyNonWhitePixels.
#include "engines/pictures/PictureBlit.h"

#include <algorithm>

#include "foundation/Error.h"
#include "platform/gfx/SmoothScale.h"

namespace {

// Each destination pixel is the channel mean of its own block, with integer division. Example: 100
// x 70 into 30 x 20 gives 3 x 3 blocks of area 9 over the top-left 90 x 60 pixels, so columns 90
// to 99 and rows 60 to 69 are never read. The caller passes dstWidth below srcWidth and dstHeight
// below srcHeight, so each block side is at least 1 and the area is never 0.
void AverageBlocks(Picture& dst, int dstWidth, int dstHeight, const Picture& src, int srcWidth, int srcHeight)
{
    const int blockWidth = srcWidth / dstWidth;
    const int blockHeight = srcHeight / dstHeight;
    const uint64_t area = static_cast<uint64_t>(blockWidth) * static_cast<uint64_t>(blockHeight);
    for (int dy = 0; dy < dstHeight; ++dy) {
        for (int dx = 0; dx < dstWidth; ++dx) {
            // Sums in 64 bits, because a block can be as large as the whole source area.
            uint64_t red = 0;
            uint64_t green = 0;
            uint64_t blue = 0;
            for (int y = dy * blockHeight; y < (dy + 1) * blockHeight; ++y) {
                for (int x = dx * blockWidth; x < (dx + 1) * blockWidth; ++x) {
                    const uint32_t pixel = src.PixelAt(x, y);
                    red += (pixel >> 16) & 0xFF;
                    green += (pixel >> 8) & 0xFF;
                    blue += pixel & 0xFF;
                }
            }
            dst.SetPixel(dx, dy, static_cast<uint32_t>((red / area) << 16 | (green / area) << 8 | (blue / area)));
        }
    }
}

// An Rgb32 destination is scaled into directly: its buffer is narrowed to the clipped size but
// keeps its stride, so rows still line up. An indexed destination goes through a temporary Rgb32
// picture whose pixels are then mapped one by one to their nearest table indices.
void ScaleSmoothly(Picture& dst, int dstWidth, int dstHeight, const Picture& src, int srcWidth, int srcHeight)
{
    const PixelView source = src.View().Part(0, 0, srcWidth, srcHeight);
    if (dst.Format() == PictureFormat::Rgb32) {
        RgbBuffer target = dst.RgbPixels();
        target.width = dstWidth;
        target.height = dstHeight;
        // SmoothScale reports failure by returning false; that is treated as no memory.
        if (!SmoothScale(source, target))
            throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
        return;
    }
    // Create throws the out-of-memory error itself if the temporary picture cannot be made.
    Picture scaled = Picture::Create(dstWidth, dstHeight, PictureFormat::Rgb32);
    if (!SmoothScale(source, scaled.RgbPixels()))
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    for (int y = 0; y < dstHeight; ++y)
        for (int x = 0; x < dstWidth; ++x)
            dst.SetPixel(x, y, scaled.RgbRow(y)[x]);
}

} // namespace

void SmoothStretchBlt(Picture& dst, int dstWidth, int dstHeight, const Picture& src, int srcWidth, int srcHeight)
{
    // Both sizes are cut to their pictures first, so the choice of method sees the clipped sizes.
    dstWidth = std::min(dstWidth, dst.Width());
    dstHeight = std::min(dstHeight, dst.Height());
    srcWidth = std::min(srcWidth, src.Width());
    srcHeight = std::min(srcHeight, src.Height());
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    // Averaging only when both sides shrink; if either side grows or stays the same, the smooth
    // scaler handles the whole area.
    if (dstWidth < srcWidth && dstHeight < srcHeight)
        AverageBlocks(dst, dstWidth, dstHeight, src, srcWidth, srcHeight);
    else
        ScaleSmoothly(dst, dstWidth, dstHeight, src, srcWidth, srcHeight);
}

void CopyNonWhitePixels(Picture& dst, int x, int y, int width, int height, const Picture& src)
{
    width = std::min(width, src.Width());
    height = std::min(height, src.Height());
    // In 64 bits: far-off positions must not wrap round into the picture.
    const int64_t left = x;
    const int64_t top = y;
    // Each range is clamped to the source size: rows run from max(0, -y) up to min(height,
    // destination height - y). Example: y = -3, height 10 and destination height 5 give rows 3 to
    // 7, written to destination rows 0 to 4.
    const int rowEnd = static_cast<int>(std::clamp<int64_t>(dst.Height() - top, 0, height));
    const int columnEnd = static_cast<int>(std::clamp<int64_t>(dst.Width() - left, 0, width));
    for (int row = static_cast<int>(std::clamp<int64_t>(-top, 0, height)); row < rowEnd; ++row) {
        for (int column = static_cast<int>(std::clamp<int64_t>(-left, 0, width)); column < columnEnd; ++column) {
            // Forcing the top byte to FF makes the test ignore whatever the source held there, so
            // only the colour decides.
            const uint32_t pixel = src.PixelAt(column, row) | 0xFF000000u;
            if (pixel != kWhitePixel)
                dst.SetPixel(static_cast<int>(left + column), static_cast<int>(top + row), pixel);
        }
    }
}
