// Fuzz target: the markup parser program's event stream as the checking side reads it.
#include "MarkupStreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    markup_fuzz::FuzzMarkupStream(data, size);
    return 0;
}
