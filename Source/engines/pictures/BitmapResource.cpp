// LoadBitmapResource over the drawing layer's compiled-in files.
#include "engines/pictures/BitmapResource.h"

#include <string>

#include "engines/pictures/PictureDecode.h"
#include "foundation/Error.h"
#include "platform/gfx/ResourceBytes.h"

Picture LoadBitmapResource(uint32_t id)
{
    std::string bytes;
    Picture picture;
    // A missing resource and a PNG that fails to decode throw the same error.
    if (!ReadResourceBytes(":/bitmaps/" + std::to_string(id) + ".png", bytes) ||
        DecodePicture(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), picture) != 0)
        throw new CResourceError(QV_SOURCE_FILE, __LINE__);
    return picture;
}
