// Fuzz target: any bytes through the style-sheet engine with a handler that checks every
// callback against the engine's promises (CssFuzz.h): pairs closed and nested, locations inside
// the text, property names at rising offsets, valid UTF-8 texts.
#include "CssFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return css_fuzz::FuzzCss(data, size);
}
