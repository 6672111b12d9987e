// The map picture list: the 25 x 16 images of bitmap resource 50030 on white (image 0 blank,
// image 1 the new-page badge), drawn with white as the transparent colour.
#pragma once

#include "platform/gfx/Canvas.h"

inline constexpr int kMapPictureWidth = 25;
inline constexpr int kMapPictureHeight = 16;
inline constexpr uint32_t kMapPictureResource = 50030;

// Draws image n at the rectangle's top-left corner, clipped to the rectangle, leaving out its
// white pixels; an image number outside the list draws nothing. The list is built on first use
// (any thread) and freed by the picture-list clean-up at process end. Throws CResourceError when
// the resource cannot be read.
void DrawPageIcon(const CanvasRect& rect, Canvas& canvas, int n);
