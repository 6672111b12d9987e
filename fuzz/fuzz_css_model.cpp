// Fuzz target: any bytes through the style-sheet checker into a page model (CssModelFuzz.h): the
// model comes out closed and serialises to XML that parses again, whatever names, escapes and
// bytes the sheet holds.
#include "CssModelFuzz.h"
#include "platform/XmlLayer.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    css_model_fuzz::EnterErrorRule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return css_model_fuzz::FuzzCssModel(data, size);
}
