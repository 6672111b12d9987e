// ByteSink: where the picture writers put their bytes (an open file, or memory), keeping the
// errno of a failed write for the error they report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all bytes; false when that failed (LastErrno then tells why, 0 when no system
    // call failed). Never throws: writers call it from inside C libraries.
    virtual bool Write(std::span<const uint8_t> bytes) = 0;
    // Pushes buffered bytes out; false when that failed.
    virtual bool Flush() { return true; }
    int LastErrno() const { return m_errno; }

protected:
    void SetErrno(int value) { m_errno = value; }

private:
    int m_errno = 0;
};

// An open stream; the caller keeps it.
class FileSink : public ByteSink {
public:
    explicit FileSink(FILE* file) : m_file(file) {}
    bool Write(std::span<const uint8_t> bytes) override;
    bool Flush() override;

private:
    FILE* m_file;
};

// Appends to a byte vector.
class VectorSink : public ByteSink {
public:
    explicit VectorSink(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool Write(std::span<const uint8_t> bytes) override;

private:
    std::vector<uint8_t>& m_bytes;
};
