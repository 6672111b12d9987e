// Whole reads and writes on descriptors, past interruptions.
#pragma once

#include <cerrno>
#include <cstddef>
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

} // namespace sgml_program
