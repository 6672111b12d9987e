// The object stream: a graph of persistent objects in one binary file, the format of the
// site-check document. A file has a 128-byte header, the bodies of the objects and a table of
// contents (CToc); objects refer to each other by TOC id, so shared objects are written once
// and cycles are allowed. CObjOStream writes, CObjIStream reads; CObjStream is their shared part.
//
// Header (every value little-endian):
//   0 magic "FBOZ"      4 format version (2 written; 1 and 2 read)   8 guard 00 0A 0D 1B
//   12 byte-order word 00 00 FF FE     16 kind tag    20 second tag   24 build number
//   28 data start       32 data size   36 TOC offset  40 TOC size     44 20 zero bytes
//   64 producer text "<version> build <n>", zero-terminated, cut to 63 bytes, zero-padded
// Tags are stored as 32-bit values, so their letters appear reversed in the file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

#include "foundation/PersistentClass.h"
#include "foundation/Toc.h"

inline constexpr uint32_t kObjStreamMagic = 0x5A4F4246;     // "FBOZ" in file order
inline constexpr uint32_t kObjStreamGuard = 0x1B0D0A00;     // NUL LF CR ESC: text-mode transfers break it
inline constexpr uint32_t kObjStreamByteOrder = 0xFEFF0000; // reads 0x0000FFFE in the other byte order
inline constexpr uint32_t kObjStreamVersion = 2;
inline constexpr size_t kObjStreamHeaderSize = 128;
inline constexpr size_t kObjStreamProducerSize = 64;

// Accepts any kind of file when reading.
inline constexpr uint32_t kAnyKindTag = MakeTag("****");
// The kind tags of the site-check document.
inline constexpr uint32_t kDocumentKindTag = MakeTag("KELV");
inline constexpr uint32_t kDocumentSecondTag = MakeTag("Site");

// Called after each object body: (done, total).
using ObjStreamProgress = std::function<void(uint32_t done, uint32_t total)>;

struct ObjStreamHeader {
    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t guard = 0;
    uint32_t byteOrder = 0;
    uint32_t kind = 0;
    uint32_t second = 0;
    uint32_t build = 0;
    uint32_t dataStart = 0;
    uint32_t dataSize = 0;
    uint32_t tocOffset = 0;
    uint32_t tocSize = 0;
    std::array<char, kObjStreamProducerSize> producer{};

    // The 128 bytes; with otherByteOrder the fields before offset 44 are stored reversed.
    std::array<uint8_t, kObjStreamHeaderSize> Encode(bool otherByteOrder = false) const;
    static ObjStreamHeader Decode(const uint8_t* bytes, bool otherByteOrder);
};

class CObjStream {
public:
    uint32_t GetDepth() const { return m_depth; }
    uint32_t GetMaxDepth() const { return m_maxDepth; }
    const CToc& GetToc() const { return m_toc; }
    const ObjStreamHeader& GetHeader() const { return m_header; }

protected:
    CObjStream() = default;
    ~CObjStream() = default;
    CObjStream(const CObjStream&) = delete;
    CObjStream& operator=(const CObjStream&) = delete;

    // One level of object nesting for as long as it lives.
    class DepthScope {
    public:
        explicit DepthScope(CObjStream& stream) : m_stream(stream)
        {
            if (++m_stream.m_depth > m_stream.m_maxDepth)
                m_stream.m_maxDepth = m_stream.m_depth;
        }
        ~DepthScope() { --m_stream.m_depth; }
        DepthScope(const DepthScope&) = delete;
        DepthScope& operator=(const DepthScope&) = delete;

    private:
        CObjStream& m_stream;
    };

    uint32_t m_expectedKind = 0;
    uint32_t m_expectedSecond = 0;
    FILE* m_file = nullptr;
    ObjStreamHeader m_header;
    CToc m_toc;
    uint32_t m_depth = 0;
    uint32_t m_maxDepth = 0;
    ObjStreamProgress m_progress;
};
