// Fuzz target: a downloaded page through the link extractor's scanner, grammar and compiler into a
// fresh model. No crash or leak; titles, DOCTYPEs and links are valid UTF-8, link texts hold no
// tab or line end, and the position override reaches every link.
#include "ScanFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    scan_fuzz::ScanFuzzSetUp();
    return scan_fuzz::FuzzHtmlLinks(data, size);
}
