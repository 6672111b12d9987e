// The drawing layer's bridge from borrowed pixel buffers to QImage, without copying the pixels.
// Internal to the layer: callers outside it never see a Qt type.
#pragma once

#include <QImage>

#include "platform/gfx/PixelView.h"

// A read-only QImage over the view's pixels (indexed views get their palette as colour table).
// The view must outlive the image and every shallow copy of it.
QImage WrapPixelView(const PixelView& view);

// A writable QImage over the buffer's pixels, 96 dots per inch. Painting writes straight into the
// buffer; a detached copy would take the drawing, so it must never be copied while painting.
QImage WrapRgbBuffer(const RgbBuffer& buffer);

// COLORREF to QColor.
QColor ColorFromColorRef(uint32_t colour);
