// Fuzz target: the media probe on arbitrary bytes written to a file. No crash, no other file or
// address opened (the whitelists), and an answer within the probe's time limit.
#include <chrono>

#include "MediaProbeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto start = std::chrono::steady_clock::now();
    media_probe_fuzz::FuzzMediaProbe(data, size);
    // The limit plus a second for opening and closing.
    media_probe_fuzz::Require(std::chrono::steady_clock::now() - start < kMediaProbeTimeLimit + std::chrono::seconds(1));
    return 0;
}
