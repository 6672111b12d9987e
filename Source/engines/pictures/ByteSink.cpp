// FileSink and VectorSink.
#include "engines/pictures/ByteSink.h"

#include <cerrno>
#include <new>

bool FileSink::Write(std::span<const uint8_t> bytes)
{
    // Nothing to write: fwrite is not called.
    if (bytes.empty())
        return true;
    // Cleared first, so a short write that sets no errno leaves LastErrno at 0.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size())
        return true;
    SetErrno(errno);
    return false;
}

bool FileSink::Flush()
{
    errno = 0;
    if (std::fflush(m_file) == 0)
        return true;
    SetErrno(errno);
    return false;
}

bool VectorSink::Write(std::span<const uint8_t> bytes)
{
    // Write must not throw, so a failed allocation becomes false with ENOMEM.
    try {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        SetErrno(ENOMEM);
        return false;
    }
    return true;
}
