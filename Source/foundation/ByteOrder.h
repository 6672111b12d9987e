// Multi-byte values in files: stored byte by byte with shifts, never through the host's
// byte order or a struct's layout.
#pragma once

#include <cstddef>
#include <cstdint>

inline void StoreLittleEndian(uint8_t* out, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void StoreBigEndian(uint8_t* out, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out[width - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t LoadLittleEndian(const uint8_t* in, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

inline uint64_t LoadBigEndian(const uint8_t* in, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | in[i];
    return value;
}
