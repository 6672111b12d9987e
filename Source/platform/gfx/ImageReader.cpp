// Picture reading over QImageReader on a memory buffer.
#include "platform/gfx/ImageReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <array>
#include <cstring>

namespace {

// Icon files carry no signature that Qt's content test recognises, so they are told apart here.
bool IsIconFile(std::span<const uint8_t> bytes)
{
    // Fewer than four bytes never count as an icon; longer data is compared only on its first four
    // bytes.
    static constexpr std::array<uint8_t, 4> kIcon = {0x00, 0x00, 0x01, 0x00};
    return bytes.size() >= kIcon.size() && std::memcmp(bytes.data(), kIcon.data(), kIcon.size()) == 0;
}

bool IsAcceptedFormat(const QByteArray& format)
{
    // These are the format names QImageReader reports; any other format it could decode still ends
    // as Unsupported.
    return format == "bmp" || format == "png" || format == "jpeg" || format == "ico";
}

uint8_t OverWhite(uint32_t channel, uint32_t alpha)
{
    // Blends the channel over white with rounding: alpha 0 gives (0 + 65025 + 127) / 255 = 255,
    // pure white; channel 0 at alpha 128 gives (32385 + 127) / 255 = 127.
    return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace

ImageReadResult ReadImageWithQt(std::span<const uint8_t> bytes, const RgbAllocator& allocate, ImageReadDetails* details)
{
    // fromRawData wraps the bytes without copying, so they must stay alive until read() below has
    // finished.
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return ImageReadResult::Unsupported;
    // Only data with the icon signature names a format ("ico"); all other data gives none.
    QImageReader reader(&buffer, IsIconFile(bytes) ? QByteArray("ico") : QByteArray());
    reader.setDecideFormatFromContent(true);
    // Without this an orientation tag could rotate the picture, so its size would no longer match
    // the header size used for the buffer.
    reader.setAutoTransform(false);
    // Both answers are gone once read() has run.
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (!IsAcceptedFormat(format) || !size.isValid() || size.isEmpty())
        return ImageReadResult::Unsupported;

    // The buffer is asked for before decoding, so a refused size costs no decoder memory.
    RgbBuffer target = allocate(size.width(), size.height());
    if (target.bits == nullptr)
        return ImageReadResult::TooLarge;

    QImage image = reader.read();
    // The target was sized from the header, so a decode of any other size is refused rather than
    // copied out of bounds.
    if (image.isNull() || image.size() != size)
        return ImageReadResult::Unsupported;
    // Recorded before the conversion below, which would hide the decoded format.
    if (details != nullptr) {
        const QImage::Format decoded = image.format();
        details->palette = decoded == QImage::Format_Indexed8 || decoded == QImage::Format_Mono ||
                           decoded == QImage::Format_MonoLSB;
        details->alpha = image.hasAlphaChannel();
    }
    // A null image after conversion means the memory for it could not be had, hence TooLarge.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return ImageReadResult::TooLarge;
    // Copied row by row because the target's stride can differ from the image's; the result is
    // always opaque.
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint32_t* out = target.Row(y);
        for (int x = 0; x < size.width(); ++x) {
            QRgb pixel = in[x];
            uint32_t alpha = static_cast<uint32_t>(qAlpha(pixel));
            if (alpha == 255) {
                out[x] = pixel;
                continue;
            }
            out[x] = 0xFF000000u | (uint32_t{OverWhite(qRed(pixel), alpha)} << 16) |
                     (uint32_t{OverWhite(qGreen(pixel), alpha)} << 8) | OverWhite(qBlue(pixel), alpha);
        }
    }
    return ImageReadResult::Ok;
}
