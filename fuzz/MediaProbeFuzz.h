// The body of the media probe fuzz target, shared with the replay test: the input written into
// the process's temporary folder and probed there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engines/media/MediaProbe.h"
#include "foundation/TempFiles.h"

namespace media_probe_fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The play length the probe found (never negative).
inline int32_t FuzzMediaProbe(const uint8_t* data, size_t size)
{
    const std::string path = GetProcessTempFolder() + "fuzz-media.bin";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Require(static_cast<bool>(out));
    }
    const int32_t duration = ProbeMediaDurationMs(path);
    Require(duration >= 0);
    std::remove(path.c_str());
    return duration;
}

} // namespace media_probe_fuzz
