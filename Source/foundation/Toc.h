// CToc: the table of contents of an object stream, one entry per object.
//
// On disk: a 32-bit count (entry 0 included), then 18 bytes per entry: id, class tag, body
// offset, body size (32 bits each) and class version (16 bits). Entry 0 is the null entry
// {0, -1, -1, -1, 0}; id 0 is the null reference. In memory an entry also holds its object,
// and the table maps objects back to their ids by address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class CObjIStream;
class CObjOStream;
class CPersistentObj;

inline constexpr uint32_t kTocNone = 0xFFFFFFFF;
inline constexpr size_t kTocEntrySize = 18;

struct TocEntry {
    uint32_t id = 0;
    uint32_t tag = kTocNone;
    uint32_t offset = kTocNone;
    uint32_t size = kTocNone;
    uint16_t version = 0;
    // Writing: the object to write (borrowed). Reading: the object read for this entry, which
    // the reader owns until an owner takes it (objects read in place count as taken).
    CPersistentObj* object = nullptr;
    bool taken = false;
    bool reading = false; // its body is being read

    bool IsNull() const { return id == 0 && tag == kTocNone && offset == kTocNone && size == kTocNone && version == 0; }
};

// Where a table read from a file may point.
struct TocBounds {
    uint32_t dataStart = 0;
    uint32_t tocOffset = 0;
    uint32_t formatVersion = 0;
};

class CToc {
public:
    CToc(); // only the null entry
    // Frees the entries, never the objects.
    ~CToc() = default;
    CToc(const CToc&) = delete;
    CToc& operator=(const CToc&) = delete;

    // Appends an entry whose id is its index and maps its object (when it has one).
    uint32_t Add(const TocEntry& entry);
    // Sets an entry's object and maps it.
    void Attach(uint32_t id, CPersistentObj* object);
    // The entry of an object: the null entry for no object, null when it has none.
    const TocEntry* Find(const CPersistentObj* object) const;

    // The count, then every entry. Logs the counts (trace).
    void Write(CObjOStream& os) const;
    // Empties the table, then reads count entries at the stream's position. False when an
    // entry fails IsValidEntry; read errors are thrown by the stream.
    bool Read(CObjIStream& is, uint32_t count, const TocBounds& bounds);

    static void WriteEntry(CObjOStream& os, const TocEntry& entry);
    static TocEntry ReadEntry(CObjIStream& is);
    // Entry 0 is exactly the null entry; every other entry has its index as id, a tag, offset
    // and size, a version above 0, and a body inside the data (version 1 files keep only the
    // reference there; their bodies follow it).
    static bool IsValidEntry(const TocEntry& entry, uint32_t index, const TocBounds& bounds);

    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.size()); }
    size_t GetMapCount() const { return m_objects.size(); }
    TocEntry& operator[](uint32_t id) { return m_entries[id]; }
    const TocEntry& operator[](uint32_t id) const { return m_entries[id]; }
    void Reserve(size_t count);

private:
    std::vector<TocEntry> m_entries;
    std::unordered_map<const CPersistentObj*, uint32_t> m_objects;
};
