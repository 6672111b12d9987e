// Test input streams: a FILE* (glibc fopencookie) that serves bytes of a text and may report a
// read error once a given number of bytes has been read, and an owner that closes it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <sys/types.h>

namespace failing_stream_detail {

struct Source {
    std::string bytes;
    size_t failAfter;
    size_t position = 0;
};

inline ssize_t Read(void* cookie, char* buffer, size_t size)
{
    auto* source = static_cast<Source*>(cookie);
    if (source->position >= source->failAfter) {
        errno = EIO;
        return -1;
    }
    size_t end = std::min(source->failAfter, source->bytes.size());
    size_t count = source->position < end ? std::min(size, end - source->position) : 0;
    std::memcpy(buffer, source->bytes.data() + source->position, count);
    source->position += count;
    return static_cast<ssize_t>(count);
}

inline int Seek(void* cookie, off64_t* offset, int whence)
{
    auto* source = static_cast<Source*>(cookie);
    off64_t base = whence == SEEK_SET ? 0
                   : whence == SEEK_CUR ? static_cast<off64_t>(source->position)
                                        : static_cast<off64_t>(source->bytes.size());
    if (base + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    source->position = static_cast<size_t>(base + *offset);
    *offset = static_cast<off64_t>(source->position);
    return 0;
}

inline int Close(void* cookie)
{
    delete static_cast<Source*>(cookie);
    return 0;
}

} // namespace failing_stream_detail

// A read-only FILE* over bytes whose reads fail with EIO once failAfter bytes have been served
// (with failAfter beyond the bytes, the stream simply ends). It can be rewound, and fails again
// past failAfter. Close with fclose.
inline FILE* OpenFailingStream(std::string bytes, size_t failAfter)
{
    using namespace failing_stream_detail;
    auto* source = new Source{std::move(bytes), failAfter};
    cookie_io_functions_t functions{};
    functions.read = Read;
    functions.seek = Seek;
    functions.close = Close;
    FILE* file = fopencookie(source, "r", functions);
    if (file == nullptr)
        delete source;
    return file;
}

// Owns a test stream and closes it.
struct StreamCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using OwnedStream = std::unique_ptr<FILE, StreamCloser>;

// A rewindable stream over the bytes that never fails.
inline OwnedStream OpenTextStream(std::string bytes)
{
    return OwnedStream(OpenFailingStream(std::move(bytes), static_cast<size_t>(-1)));
}
