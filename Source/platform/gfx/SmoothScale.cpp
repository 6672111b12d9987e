// Smooth scaling over QImage::scaled.
#include "platform/gfx/SmoothScale.h"

#include <QImage>
#include <QList>

#include <algorithm>

#include "platform/gfx/QtPixels.h"

bool SmoothScale(const PixelView& source, const RgbBuffer& target)
{
    // An empty source or target has nothing to scale and counts as success.
    if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0)
        return true;
    QImage wrapped = WrapPixelView(source);
    if (wrapped.isNull())
        return false;
    // Equal sizes skip scaling, so pixels (palette entries expanded) come through exactly.
    QImage scaled = wrapped.size() == QSize(target.width, target.height)
                        ? wrapped.convertToFormat(QImage::Format_RGB32)
                        : wrapped.scaled(target.width, target.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    // Nothing has been written to the target yet, so a failure leaves it unchanged.
    if (scaled.isNull())
        return false;
    // Only width pixels per row are copied, whatever either stride is.
    for (int y = 0; y < target.height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(scaled.constScanLine(y));
        std::copy(in, in + target.width, target.Row(y));
    }
    return true;
}
