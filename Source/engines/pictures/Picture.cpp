// Picture: storage, creation within the size limits, pixel access.
#include "engines/pictures/Picture.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engines/pictures/BitmapInfo.h"
#include "engines/pictures/FixedColours.h"
#include "foundation/Error.h"

namespace {

// Large pictures are filled and drawn all over: backed by huge pages where the system gives them
// on request, the first touch of their memory costs a fault per 2 MB instead of per 4 KB.
void AdviseHugePages(void* storage, size_t bytes)
{
    // Only buffers of at least two huge pages are advised, and the range shrinks to whole 2 MB
    // pages inside the buffer. Example: 5 MB at 0x10001000 gives 0x10200000 to 0x10400000, which
    // is one page. The result of madvise is ignored, since the call only gives advice.
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    if (bytes < 2 * kHugePage)
        return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(storage) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(storage) + bytes) & ~(kHugePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace

bool IsPictureSizeAllowed(int64_t width, int64_t height)
{
    // Done in 64 bits, and with the sides checked first, the product cannot overflow.
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

Picture::Picture(int width, int height, PictureFormat format, ptrdiff_t stride, std::unique_ptr<uint32_t[]> words)
    : m_width(width), m_height(height), m_format(format), m_stride(stride), m_words(std::move(words))
{}

// The moved-from picture is left with no size, no stride and no storage, so it counts as empty.
Picture::Picture(Picture&& other) noexcept
    : m_width(std::exchange(other.m_width, 0)), m_height(std::exchange(other.m_height, 0)), m_format(other.m_format),
      m_stride(std::exchange(other.m_stride, 0)), m_words(std::move(other.m_words))
{}

Picture& Picture::operator=(Picture&& other) noexcept
{
    if (this != &other) {
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_format = other.m_format;
        m_stride = std::exchange(other.m_stride, 0);
        m_words = std::move(other.m_words);
    }
    return *this;
}

std::optional<Picture> Picture::TryCreate(int width, int height, PictureFormat format)
{
    if (!IsPictureSizeAllowed(width, height))
        return std::nullopt;
    // Indexed rows are rounded up to whole 4-byte words: width 10 gives stride 12, with two
    // padding bytes per row.
    const ptrdiff_t stride = format == PictureFormat::Rgb32 ? ptrdiff_t{width} * 4 : (ptrdiff_t{width} + 3) / 4 * 4;
    const size_t words = static_cast<size_t>(stride / 4) * static_cast<size_t>(height);
    // nothrow new turns no memory into a nullopt instead of an exception.
    std::unique_ptr<uint32_t[]> storage(new (std::nothrow) uint32_t[words]);
    if (!storage)
        return std::nullopt;
    AdviseHugePages(storage.get(), words * 4);
    // Rgb32 words are set to white pixels; indexed storage gets kWhiteIndex in every byte, row
    // padding included.
    if (format == PictureFormat::Rgb32)
        std::fill_n(storage.get(), words, kWhitePixel);
    else
        std::memset(storage.get(), kWhiteIndex, words * 4);
    return Picture(width, height, format, stride, std::move(storage));
}

Picture Picture::Create(int width, int height, PictureFormat format)
{
    std::optional<Picture> picture = TryCreate(width, height, format);
    if (!picture)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    return std::move(*picture);
}

Picture Picture::Create(const BitmapInfo& info)
{
    const BitmapInfoHeader& header = info.header;
    // The height's sign is dropped; only its size counts.
    const int64_t height = std::llabs(int64_t{header.height});
    PictureFormat format;
    if (header.bitCount == 8)
        format = PictureFormat::Indexed217;
    else if (header.bitCount == 24 || header.bitCount == 32)
        format = PictureFormat::Rgb32;
    else
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    // Checked here in 64 bits so the narrowing to int below keeps the value.
    if (!IsPictureSizeAllowed(header.width, height))
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    return Create(header.width, static_cast<int>(height), format);
}

Picture Picture::Clone() const
{
    if (IsEmpty())
        return Picture();
    Picture copy = Create(m_width, m_height, m_format);
    // Copies stride times height bytes, padding included; Create derives the same stride from the
    // same width and format, so both buffers match.
    std::memcpy(copy.Bits(), Bits(), static_cast<size_t>(m_stride) * static_cast<size_t>(m_height));
    return copy;
}

// x and y must lie inside the picture, since nothing is checked; indexed pixels are looked up in
// the fixed table.
uint32_t Picture::PixelAt(int x, int y) const
{
    if (m_format == PictureFormat::Rgb32)
        return RgbRow(y)[x];
    return FixedColourPixels()[Row(y)[x]];
}

void Picture::SetPixel(int x, int y, uint32_t pixel)
{
    // Rgb32 stores the colour with its top byte forced to FF; an indexed picture ignores the top
    // byte and uses only red, green and blue.
    if (m_format == PictureFormat::Rgb32)
        RgbRow(y)[x] = pixel | 0xFF000000u;
    else
        Row(y)[x] = NearestFixedIndexRgb(static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                                         static_cast<uint8_t>(pixel));
}

PixelView Picture::View() const
{
    // Only indexed pictures get a palette; Rgb32 views keep the empty one.
    PixelView view{Bits(), m_width, m_height, m_stride, {}};
    if (m_format == PictureFormat::Indexed217)
        view.palette = FixedColourPixels();
    return view;
}

RgbBuffer Picture::RgbPixels()
{
    if (m_format != PictureFormat::Rgb32 || IsEmpty())
        return RgbBuffer{};
    return RgbBuffer{Bits(), m_width, m_height, m_stride};
}
