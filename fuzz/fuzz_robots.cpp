// Fuzz target: a robots.txt through its scanner, grammar and compiler into a fresh site. No crash
// or leak; every exclusion is a pattern of the site's own root ending in '*'.
#include "ScanFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    scan_fuzz::ScanFuzzSetUp();
    return scan_fuzz::FuzzRobots(data, size);
}
