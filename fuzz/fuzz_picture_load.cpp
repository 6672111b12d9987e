// Fuzz target: picture loading on arbitrary bytes, at its own size and shrunk to a thumbnail.
// Any input gives a clean error or an Indexed217 picture within the limits, which the GIF
// writer then encodes into memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engines/pictures/ByteSink.h"
#include "engines/pictures/FixedColours.h"
#include "engines/pictures/GifFile.h"
#include "engines/pictures/PictureLoad.h"
#include "foundation/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const auto& [maxWidth, maxHeight] : {std::pair{0, 0}, std::pair{60, 44}}) {
        try {
            Picture picture = LoadPictureFromMemory(std::span<const uint8_t>(data, size), maxWidth, maxHeight);
            if (picture.Format() != PictureFormat::Indexed217 ||
                !IsPictureSizeAllowed(picture.Width(), picture.Height()))
                std::abort();
            if (maxWidth > 0 && (picture.Width() > maxWidth || picture.Height() > maxHeight))
                std::abort();
            for (int y = 0; y < picture.Height(); ++y)
                for (int x = 0; x < picture.Width(); ++x)
                    if (picture.Row(y)[x] >= kFixedColourCount)
                        std::abort();
            std::vector<uint8_t> gif;
            VectorSink sink(gif);
            CGIFFile(picture).Write(sink);
        } catch (CError* e) {
            DeleteError(e);
        }
    }
    return 0;
}
