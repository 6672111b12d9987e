// Fuzz target: the markup parser program's event stream as the checking side reads it, and the
// markup checker's handlers it feeds.
#include "MarkupCheckerFuzz.h"
#include "platform/XmlLayer.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    markup_fuzz::FuzzMarkupStreamAndChecker(data, size);
    return 0;
}
