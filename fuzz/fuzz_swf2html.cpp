// Fuzz target: a Flash movie through the converter the Flash checker uses. No crash, no read
// outside the movie, no memory beyond the caps, a page within the output cap.
#include "Swf2HtmlFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return swf_fuzz::FuzzSwf2Html(data, size);
}
