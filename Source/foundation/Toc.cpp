// The table of contents.
#include "foundation/Toc.h"

#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"

CToc::CToc()
{
    // Index 0 holds the null entry, so Add hands out ids from 1.
    m_entries.emplace_back();
}

uint32_t CToc::Add(const TocEntry& entry)
{
    // The id is the index the entry takes, whatever id the caller set.
    auto id = static_cast<uint32_t>(m_entries.size());
    m_entries.push_back(entry);
    m_entries.back().id = id;
    // Entries without an object stay unmapped; an object added twice maps to its later id.
    if (entry.object != nullptr)
        m_objects[entry.object] = id;
    return id;
}

void CToc::Attach(uint32_t id, CPersistentObj* object)
{
    // Mapped first: when that fails the entry does not point at an object its caller frees.
    if (object != nullptr)
        m_objects[object] = id;
    // id must be below GetCount(); the index is unchecked.
    m_entries[id].object = object;
}

const TocEntry* CToc::Find(const CPersistentObj* object) const
{
    if (object == nullptr)
        return &m_entries[0];
    auto it = m_objects.find(object);
    return it == m_objects.end() ? nullptr : &m_entries[it->second];
}

void CToc::Reserve(size_t count)
{
    m_entries.reserve(count);
    m_objects.reserve(count);
}

void CToc::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CToc::Write %d toc entries, %d map entries\n", static_cast<int>(m_entries.size()),
              static_cast<int>(m_objects.size()));
    // The count includes the null entry: 4 + 18 × count bytes in all.
    os.WriteUInt32(static_cast<uint32_t>(m_entries.size()));
    for (const TocEntry& entry : m_entries)
        WriteEntry(os, entry);
}

void CToc::WriteEntry(CObjOStream& os, const TocEntry& entry)
{
    os.WriteUInt32(entry.id);
    os.WriteUInt32(entry.tag);
    os.WriteUInt32(entry.offset);
    os.WriteUInt32(entry.size);
    os.WriteUInt16(entry.version);
}

TocEntry CToc::ReadEntry(CObjIStream& is)
{
    TocEntry entry;
    entry.id = is.ReadUInt32();
    entry.tag = is.ReadUInt32();
    entry.offset = is.ReadUInt32();
    entry.size = is.ReadUInt32();
    entry.version = is.ReadUInt16();
    return entry;
}

bool CToc::IsValidEntry(const TocEntry& entry, uint32_t index, const TocBounds& bounds)
{
    if (index == 0)
        return entry.IsNull();
    if (entry.id != index || entry.tag == kTocNone || entry.offset == kTocNone || entry.size == kTocNone ||
        entry.version == 0 || entry.offset < bounds.dataStart)
        return false;
    // Summed in 64 bits so the end cannot wrap: offset 0xFFFFFFF0 plus size 0x20 gives 0x100000010
    // and fails; version 1 checks only the 4-byte reference.
    uint64_t end = uint64_t{entry.offset} + (bounds.formatVersion == 1 ? 4 : entry.size);
    return end <= bounds.tocOffset;
}

bool CToc::Read(CObjIStream& is, uint32_t count, const TocBounds& bounds)
{
    // Read aside, so that a table that fails keeps its null entry.
    std::vector<TocEntry> entries;
    entries.reserve(count);
    // Entry i must carry id i; the first bad entry stops the read with the table unchanged.
    for (uint32_t i = 0; i < count; ++i) {
        TocEntry entry = ReadEntry(is);
        if (!IsValidEntry(entry, i, bounds))
            return false;
        entries.push_back(entry);
    }
    // Read entries carry no objects, so the object map is dropped. A count of 0 leaves no entries,
    // not even the null entry.
    m_entries = std::move(entries);
    m_objects.clear();
    m_objects.reserve(count);
    return true;
}
