// Whole reads and writes on descriptors, past interruptions, and the request frames.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace sgml_program {

// False at the end of the input or on an error.
inline bool ReadExact(int fd, char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

inline bool WriteExact(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// One framed request body from descriptor 0: its 32-bit little-endian length, then the body.
// False at the end of the input or on a frame larger than maxSize.
inline bool ReadRequest(std::string& body, uint32_t maxSize)
{
    unsigned char length[4];
    if (!ReadExact(0, reinterpret_cast<char*>(length), 4))
        return false;
    uint32_t size = length[0] | (length[1] << 8) | (length[2] << 16) | (static_cast<uint32_t>(length[3]) << 24);
    if (size > maxSize)
        return false;
    body.resize(size);
    return ReadExact(0, body.data(), size);
}

} // namespace sgml_program
