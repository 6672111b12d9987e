// Fuzz target: the GIF, PNG and JPEG fact readers on arbitrary bytes, in each MIME type's order.
// No crash, no allocation from a declared size (see the options' memory limit), facts in range.
#include "PictureFactsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return picture_facts_fuzz::FuzzPictureFacts(data, size);
}
