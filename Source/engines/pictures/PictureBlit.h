// Copying between pictures: the smoothing shrink and the white-keyed copy.
#pragma once

#include "engines/pictures/Picture.h"

// Copies the source area (0, 0, srcWidth, srcHeight) onto the destination area (0, 0,
// dstWidth, dstHeight); both sizes are clipped to their pictures, and a destination side of 0 or
// less does nothing. A destination smaller in both sides gets block averages: blocks of
// (srcWidth / dstWidth) x (srcHeight / dstHeight) pixels, each channel summed over the block and
// divided by its area, so only the top-left blocks that fit the destination are read. Otherwise
// the whole source area is scaled smoothly (equal sizes copy exactly). An Indexed217 destination
// takes the nearest table colour. No memory throws the static out-of-memory error.
void SmoothStretchBlt(Picture& dst, int dstWidth, int dstHeight, const Picture& src, int srcWidth, int srcHeight);

// Copies every pixel of the source area (0, 0, width, height) whose colour is not exactly white
// (FFFFFF) to (x + column, y + row) of the destination, clipped to both pictures.
void CopyNonWhitePixels(Picture& dst, int x, int y, int width, int height, const Picture& src);
