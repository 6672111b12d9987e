// Random-access input of the document filter: a file read with pread, or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies up to count bytes from offset; fewer at the end of the input or on a read error.
    virtual size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const = 0;
};

// The regular file at path, or null when it cannot be opened (logged).
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

std::unique_ptr<ByteSource> MakeMemorySource(std::vector<uint8_t> bytes);

// Up to maxBytes from the start of the source.
std::vector<uint8_t> ReadPrefix(const ByteSource& source, size_t maxBytes);
