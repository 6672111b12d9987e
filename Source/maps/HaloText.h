// Text with a halo: drawn four times in the canvas's background colour around the spot, then once
// in its text colour, so that a label stays legible on any colour of a map picture.
#pragma once

#include <string_view>

#include "platform/gfx/Canvas.h"

// The halo's offset: 1 on a canvas in pixel units, else ceil(dpi / 100) (at least 1).
int HaloOffset(bool pixelUnits, int dpi);

// Draws UTF-8 text into rect with the caller's TextFlags plus word break, no prefix and end
// ellipsis: at (+d, +d), (-d, +d), (+d, -d) and (-d, -d) in the background colour, then at
// (0, 0) in the text colour. The text is laid out once for the five passes.
void DrawHaloText(const CanvasRect& rect, std::string_view text, Canvas& canvas, unsigned format);
