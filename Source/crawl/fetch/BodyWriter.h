// CBodyWriter: writes a response body to a page's local file in blocks of 1,024 bytes counted
// from the start of the body. Text bodies get CR LF line ends, because the checkers and the
// source view count positions in the stored file. Data may come in pieces of any size: the
// block boundaries, and so the file, stay the same.
#pragma once

#include <cstddef>
#include <functional>

class CBodyWriter {
public:
    static constexpr size_t kBlockSize = 1024;
    // Takes the bytes of one block after conversion; false for a short write.
    using Sink = std::function<bool(const char* data, size_t size)>;

    // textMode: convert line ends (a text type whose charset is not a 16-bit one).
    CBodyWriter(Sink sink, bool textMode);

    // Takes the next body bytes; full blocks are written as they complete. False once a write
    // failed; nothing more is written then.
    bool Write(const char* data, size_t size);
    // Writes the last, partial block. A CR still held back is dropped.
    bool Finish();

    // Bytes that complete the current block.
    size_t RoomInBlock() const { return kBlockSize - m_pending; }
    bool IsTextMode() const { return m_textMode; }

private:
    bool WriteBlock(const char* data, size_t size);

    Sink m_sink;
    bool m_textMode;
    bool m_converted = false; // a CR or LF was processed
    bool m_heldCr = false;
    bool m_failed = false;
    size_t m_pending = 0;
    char m_block[kBlockSize];
    // Every byte may become CR LF, and the first may also write a CR held from the block before.
    char m_out[2 * kBlockSize + 1];
};
