// Fuzz target: the document filter (compound files with their properties and Office text, plain
// text) on arbitrary bytes. No crash, memory within the options' limit, chunks valid UTF-8.
#include "DocFilterFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return docfilter_fuzz::FuzzDocFilter(data, size);
}
