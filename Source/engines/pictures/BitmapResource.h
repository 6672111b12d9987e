// Bitmap resources: PNG pictures compiled into the program (resources/bitmaps/<id>.png).
#pragma once

#include <cstdint>

#include "engines/pictures/Picture.h"

// The bitmap resource id as an Rgb32 picture. A missing or unreadable id throws CResourceError.
Picture LoadBitmapResource(uint32_t id);
