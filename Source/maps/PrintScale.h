// The two drawing-scale steps of printing a map picture: the scale of logical units to printer
// pixels, and where the picture goes within the printable rectangle. They work on the page
// setup's settings and leave their result in the canvas's mapping.
#pragma once

#include <cstdint>

#include "foundation/Rect.h"
#include "platform/gfx/Canvas.h"

class CPageSetup;

// Sets a mapping of 1000 logical units to factor x 10 device pixels both ways and returns the
// effective scale in percent. unit := dpiX * 3 / 240. A scale of 0 or more gives factor = unit
// x scale; a scale below 0 fits the picture (the page setup's extent, else the current root
// map's picture rectangle) into printable: factor = the smaller of the two side ratios x 100.
// A picture without width or height counts as factor 100.
int32_t ScalePrintPicture(int32_t scale, int dpiX, const CanvasRect& printable, const CPageSetup& setup,
                          Canvas& canvas);

// Moves the mapping's viewport origin so that the picture extent (converted to device pixels by
// the mapping in force) lies in printable by the alignments (0 left or top, 1 centred, 2 right
// or bottom; any other value puts it at 0).
void AlignPrintPicture(const Rect32& extent, const CanvasRect& printable, Canvas& canvas, int32_t horizontal,
                       int32_t vertical);
