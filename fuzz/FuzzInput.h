// The fuzz input as a read-only stdio stream, for the readers that take a FILE*.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// buffer must outlive the stream. fmemopen refuses a buffer of no bytes, so one byte more is
// kept behind the input: an empty input still gives an empty stream.
inline FILE* OpenBytes(std::vector<char>& buffer)
{
    buffer.push_back('\0');
    return ::fmemopen(buffer.data(), buffer.size() - 1, "rb");
}

inline FILE* OpenBytes(std::vector<char>& buffer, const uint8_t* data, size_t size)
{
    buffer.assign(data, data + size);
    return OpenBytes(buffer);
}
