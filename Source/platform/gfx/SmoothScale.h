// Smooth scaling of a picture onto another size, in place of the platform's halftone stretching.
#pragma once

#include "platform/gfx/PixelView.h"

// Scales the whole source onto the whole target with Qt's smooth transformation; equal sizes
// copy exactly. False when memory ran out (the target is then unchanged).
bool SmoothScale(const PixelView& source, const RgbBuffer& target);
