// The body writer's block rules. A NUL byte before the first line end marks a body that only
// claims to be text (UTF-16 without a charset, a binary answer): it is stored unchanged.
#include "crawl/fetch/BodyWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

CBodyWriter::CBodyWriter(Sink sink, bool textMode) : m_sink(std::move(sink)), m_textMode(textMode) {}

bool CBodyWriter::Write(const char* data, size_t size)
{
    while (size > 0 && !m_failed) {
        // With nothing pending, a whole block goes straight from the caller's data without a copy;
        // the block boundaries are the same as when copying.
        if (m_pending == 0 && size >= kBlockSize) {
            WriteBlock(data, kBlockSize);
            data += kBlockSize;
            size -= kBlockSize;
            continue;
        }
        size_t take = std::min(size, kBlockSize - m_pending);
        std::memcpy(m_block + m_pending, data, take);
        m_pending += take;
        data += take;
        size -= take;
        if (m_pending == kBlockSize) {
            m_pending = 0;
            WriteBlock(m_block, kBlockSize);
        }
    }
    return !m_failed;
}

bool CBodyWriter::Finish()
{
    if (m_pending > 0 && !m_failed) {
        size_t size = std::exchange(m_pending, 0);
        WriteBlock(m_block, size);
    }
    return !m_failed;
}

bool CBodyWriter::WriteBlock(const char* data, size_t size)
{
    // The NUL test runs only until the first CR or LF has been converted; after that a NUL in any
    // block leaves text mode on.
    if (m_textMode && !m_converted && std::memchr(data, '\0', size) != nullptr)
        m_textMode = false;
    if (!m_textMode) {
        m_failed = !m_sink(data, size);
        return !m_failed;
    }
    size_t out = 0;
    for (size_t i = 0; i < size; ++i) {
        char c = data[i];
        // A CR is held back, even across blocks, until the next byte decides. "a\rb" and "a\r\nb"
        // both become "a", CR LF, "b".
        if (c == '\r') {
            m_heldCr = true;
            m_converted = true;
            continue;
        }
        if (c == '\n' || m_heldCr) {
            m_out[out++] = '\r';
            m_out[out++] = '\n';
            m_heldCr = false;
            m_converted = true;
            if (c == '\n')
                continue;
        }
        // A byte that follows a held CR is written after the CR LF that the CR became.
        m_out[out++] = c;
    }
    // A block whose only byte is a held CR writes nothing yet.
    if (out > 0)
        m_failed = !m_sink(m_out, out);
    return !m_failed;
}
