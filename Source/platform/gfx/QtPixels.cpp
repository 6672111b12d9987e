// QImage wrappers over borrowed pixel buffers.
#include "platform/gfx/QtPixels.h"

#include <QColor>
#include <QList>

namespace {

// 96 dots per inch, the resolution every picture of the program counts as.
constexpr int kDotsPerMetre96 = 3780;

} // namespace

QImage WrapPixelView(const PixelView& view)
{
    if (view.palette.empty())
        return QImage(view.bits, view.width, view.height, static_cast<qsizetype>(view.stride), QImage::Format_RGB32);
    QImage image(view.bits, view.width, view.height, static_cast<qsizetype>(view.stride), QImage::Format_Indexed8);
    // Indexes beyond the palette read as black.
    QList<QRgb> table(256, qRgb(0, 0, 0));
    for (size_t i = 0; i < view.palette.size() && i < 256; ++i)
        table[static_cast<qsizetype>(i)] = view.palette[i];
    image.setColorTable(table);
    return image;
}

QImage WrapRgbBuffer(const RgbBuffer& buffer)
{
    QImage image(buffer.bits, buffer.width, buffer.height, static_cast<qsizetype>(buffer.stride), QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMetre96);
    image.setDotsPerMeterY(kDotsPerMetre96);
    return image;
}

QColor ColorFromColorRef(uint32_t colour)
{
    return QColor::fromRgb(ColorRefToPixel(colour));
}
