// CompoundFile: a reader of compound files (the structured storage of Office 97-2003 documents):
// header, FAT through the DIFAT, mini FAT and mini stream, directory, and the streams of the
// root storage by name.
//
// Nothing in the file is trusted: every chain is followed with a visited bitmap and a length
// bound, the directory tree is walked with a visited set, and no declared size reserves memory
// before it has been checked against the file's size. Only the streams asked for are read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/documents/ByteSource.h"

inline constexpr uint8_t kCompoundFileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// A stream's bytes; complete is false when damage (a sector past the end, a loop, a chain
// shorter than the stream) ended it early, and bytes then holds what came before.
struct StreamBytes {
    std::vector<uint8_t> bytes;
    bool complete = true;
};

class CompoundFile {
public:
    // Null when the source is not a compound file this reader takes: signature, byte order
    // FFFE, version 3 with 512-byte or version 4 with 4,096-byte sectors, 64-byte mini sectors,
    // cutoff 4,096, a root entry. The reason is logged.
    static std::unique_ptr<CompoundFile> Open(std::unique_ptr<ByteSource> source);

    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // Whether the root storage holds a stream of that name (ASCII letters compare without case).
    bool HasStream(std::string_view name) const;

    // The stream of the root storage, or nullopt when there is none.
    std::optional<StreamBytes> ReadStream(std::string_view name) const;

private:
    struct Entry;
    CompoundFile() = default;
    bool Load(std::unique_ptr<ByteSource> source);
    bool LoadFat(const uint8_t* header);
    bool ReadChain(uint32_t start, uint64_t wanted, std::vector<uint8_t>& out) const;
    bool ReadMiniChain(uint32_t start, uint64_t wanted, std::vector<uint8_t>& out) const;
    void LoadMiniStream() const;
    const Entry* FindStream(std::string_view name) const;

    std::unique_ptr<ByteSource> m_source;
    uint64_t m_fileSize = 0;
    uint32_t m_sectorShift = 9;
    bool m_version4 = false;
    uint32_t m_firstMiniFat = 0;
    std::vector<uint32_t> m_fat;
    std::vector<Entry> m_entries;
    mutable bool m_miniLoaded = false;
    mutable std::vector<uint32_t> m_miniFat;
    mutable std::vector<uint8_t> m_miniStream;
};
