// CObjIStream: reading object-stream files.
#include "foundation/ObjIStream.h"

#include <cerrno>
#include <numeric>
#include <sys/stat.h>

#include "foundation/ByteOrder.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/PersistentClassTable.h"
#include "foundation/Rle8.h"

namespace {

// The byte-order word as a file of the other byte order reads.
constexpr uint32_t kSwappedByteOrder = 0x0000FFFE;

// An encoder's RLE8 turns two bytes into at most 255 pixels, so the pictures of a real file
// never decode to more than about 128 pixels per byte of it; the budget allows twice that.
constexpr uint64_t kPixelsPerFileByte = 256;

// A file read as written is read once; bodies that overlap (many entries naming one body, or
// older-format references leading back) would be read again and again.
constexpr uint64_t kReadsPerFileByte = 2;

} // namespace

// Id 0 stands for the null reference and has no entry object, so every loop over the table starts
// at 1. Objects that were taken by an owner, either inside the stream or through ReleaseUntaken,
// are left alone. The rest were made by this stream and are deleted here.
CObjIStream::~CObjIStream()
{
    for (uint32_t id = 1; id < m_toc.GetCount(); ++id) {
        TocEntry& entry = m_toc[id];
        if (entry.object != nullptr && !entry.taken)
            delete entry.object;
        entry.object = nullptr;
    }
}

// Always throws a heap-allocated error; when a file name is known, the error carries it. Callers
// rely on this function never returning.
void CObjIStream::Fail(uint32_t code, int line) const
{
    if (m_fileName.empty())
        throw new CError(code, 0, QV_SOURCE_FILE, line);
    throw new CReadError(m_fileName, code, QV_SOURCE_FILE, line);
}

// The seek is skipped when the stream is already at the position. Open sets m_position to
// UINT64_MAX so that its first seek really happens.
void CObjIStream::Seek(uint64_t position)
{
    if (position == m_position)
        return;
    if (::fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0)
        Fail(0xE000D, __LINE__);
    m_position = position;
}

// Every read is checked against two limits. The first is the current limit through Remaining,
// which covers the header, the table or one body. The second is the read budget, which caps the
// total bytes read at the header plus twice the file size, even when bodies are reread. A short
// read without a stream error fails with code 38; with a stream error it fails with the mapped
// errno value.
void CObjIStream::Get(void* data, size_t size)
{
    if (size > Remaining() || size > m_readBudget)
        Fail(0xE000D, __LINE__);
    m_readBudget -= size;
    if (size != 0 && ::fread_unlocked(data, 1, size, m_file) != size) {
        int error = std::ferror(m_file) ? errno : 0;
        Fail(error == 0 ? 38 : ErrnoToSystemError(error), __LINE__);
    }
    m_position += size;
}

// width is at most 8. The byte order chosen from the header decides how the bytes are assembled.
uint64_t CObjIStream::GetValue(size_t width)
{
    uint8_t bytes[8];
    Get(bytes, width);
    return m_otherByteOrder ? LoadBigEndian(bytes, width) : LoadLittleEndian(bytes, width);
}

// The order of steps matters. The file size comes first, because both budgets derive from it. Then
// the header is read and checked, then the table of contents, then every class is checked. A
// version 2 file is read in full before the stream is positioned at dataStart.
void CObjIStream::Open(FILE* file, uint32_t kind, uint32_t second, ObjStreamProgress progress,
                       std::string_view fileName)
{
    if (file == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    m_file = file;
    m_fileName = fileName;
    m_expectedKind = kind;
    m_expectedSecond = second;
    m_progress = std::move(progress);

    struct stat st;
    int fd = ::fileno(file);
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        m_fileSize = static_cast<uint64_t>(st.st_size);
    } else {
        // Not a plain file (a stream in memory, for one): its end tells the size.
        off_t end = -1;
        if (::fseeko(file, 0, SEEK_END) == 0)
            end = ::ftello(file);
        if (end < 0)
            Fail(0xE000D, __LINE__);
        m_fileSize = static_cast<uint64_t>(end);
    }

    // Example: for a 1,000-byte file the pixel budget is kMaxDib8Pixels + 256,000 and the read
    // budget is the header size + 2,000.
    m_pixelBudget = kMaxDib8Pixels + kPixelsPerFileByte * m_fileSize;
    m_readBudget = kObjStreamHeaderSize + kReadsPerFileByte * m_fileSize;
    m_limit = kObjStreamHeaderSize;
    m_position = UINT64_MAX; // where the caller left the file is unknown
    Seek(0);
    uint8_t bytes[kObjStreamHeaderSize];
    Get(bytes, sizeof bytes);
    // The byte-order word at offset 12 is always read little-endian. Seeing the swapped value
    // means every later value must be read big-endian.
    m_otherByteOrder = LoadLittleEndian(bytes + 12, 4) == kSwappedByteOrder;
    m_header = ObjStreamHeader::Decode(bytes, m_otherByteOrder);
    const ObjStreamHeader& h = m_header;
    if (h.magic != kObjStreamMagic)
        Fail(0xE000B, __LINE__);
    if (h.guard != kObjStreamGuard)
        Fail(0xE000E, __LINE__);
    if (h.version == 0 || h.version > kObjStreamVersion)
        Fail(0xE000F, __LINE__);
    if (h.second != second || (kind != kAnyKindTag && h.kind != kind))
        Fail(0xE000B, __LINE__);

    // Where the table lies, checked before anything is reserved for it.
    const uint64_t tocOffset = h.tocOffset;
    // These checks require header ≤ dataStart ≤ tocOffset, and require that the table's count word
    // lies inside the file.
    if (h.dataStart < kObjStreamHeaderSize || tocOffset < h.dataStart || tocOffset + 4 > m_fileSize)
        Fail(0xE000D, __LINE__);
    Seek(tocOffset);
    // The limit is narrowed so that only the 4-byte count word can be read.
    m_limit = tocOffset + 4;
    const uint32_t count = ReadUInt32();
    // Entry 0 is reserved, so the count is at least 1. Example: a count of 3 requires tocSize = 4
    // + 3 × kTocEntrySize, and the whole table must end within the file.
    if (count < 1 || h.tocSize != 4 + uint64_t{count} * kTocEntrySize || tocOffset + h.tocSize > m_fileSize)
        Fail(0xE000D, __LINE__);
    m_limit = tocOffset + h.tocSize;
    if (!m_toc.Read(*this, count, TocBounds{h.dataStart, h.tocOffset, h.version}))
        Fail(0xE000D, __LINE__);

    // Files of an older release name the isometric map 'NetM'.
    bool hasSimMapStyle = false;
    // 'NetM' entries are retagged only in files that also hold a CSimMapStyle entry; in other
    // files that tag is left as it is.
    for (uint32_t id = 1; id < count; ++id)
        hasSimMapStyle = hasSimMapStyle || m_toc[id].tag == PersistentClassInfoOf("CSimMapStyle").tag;
    if (hasSimMapStyle) {
        for (uint32_t id = 1; id < count; ++id)
            if (m_toc[id].tag == kOldSimMapTag)
                m_toc[id].tag = PersistentClassInfoOf("CSimMap").tag;
    }
    // Unknown classes, and class versions newer than this build reads, are rejected before any
    // object is created.
    for (uint32_t id = 1; id < count; ++id) {
        const CPersistentClass* record = CPersistentClass::Lookup(m_toc[id].tag);
        if (record == nullptr) {
            LogPrintf(LOG_ERRORS, "CObjIStream::Open unknown class '%s'\n", TagToString(m_toc[id].tag).c_str());
            Fail(0xE000A, __LINE__);
        }
        if (m_toc[id].version > record->version)
            Fail(0xE000F, __LINE__);
    }

    // Each id starts as its own owner root for FindOwnerRoot and MarkTaken.
    m_owner.resize(count);
    std::iota(m_owner.begin(), m_owner.end(), 0u);
    // From here on, body reads may not reach into the table of contents.
    m_limit = tocOffset;
    if (h.version == 2)
        ReadAll();
    Seek(h.dataStart);
}

// Works in two passes. First every standalone object is created and attached, so that a reference
// read in any body finds its object already present. Then the bodies are read.
void CObjIStream::ReadAll()
{
    const uint32_t count = m_toc.GetCount();
    // Every standalone object first, so that references resolve in any order.
    std::vector<uint32_t> created;
    for (uint32_t id = 1; id < count; ++id) {
        const CPersistentClass& record = CPersistentClass::Find(m_toc[id].tag);
        if (!record.standalone)
            continue; // read by its owner in place
        std::unique_ptr<CPersistentObj> object = record.factory();
        m_toc.Attach(id, object.get());
        object.release();
        created.push_back(id);
    }
    // Last first: an object's Read may rely on what it refers to (normally higher ids) being
    // read. Only the objects made here: the others are read by their owners as they go.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        ReadBody(*it, false, false);
        if (m_progress)
            m_progress(count - *it, count);
    }
}

// The position, limit and current id are saved so that nested reads restore the outer body's
// state. In version 2 each body is confined to [offset, offset+size). In version 1 the body starts
// 4 bytes after the entry's offset. An in-place read is assumed to already be there.
void CObjIStream::ReadBody(uint32_t id, bool inPlace, bool returnAfter)
{
    TocEntry& entry = m_toc[id];
    const uint64_t savedPosition = m_position;
    const uint64_t savedLimit = m_limit;
    const uint32_t savedCurrent = m_current;
    if (m_header.version == 2) {
        Seek(entry.offset);
        m_limit = uint64_t{entry.offset} + entry.size;
    } else if (!inPlace && m_position != uint64_t{entry.offset} + 4) {
        // Version 1: the body follows the reference that first named the object.
        Seek(uint64_t{entry.offset} + 4);
    }
    // While reading is true, ReadEntryInto refuses this entry. m_current names the body doing the
    // reading, for MarkTaken and ReadEntryInto.
    entry.reading = true;
    m_current = id;
    entry.object->Read(*this);
    m_current = savedCurrent;
    entry.reading = false;
    if (!entry.object->IsValid())
        Fail(0xE000D, __LINE__);
    // In version 1 the position is left after the body, because the body lies inline in the
    // referring data and reading continues from there.
    if (m_header.version == 2) {
        m_limit = savedLimit;
        if (returnAfter)
            Seek(savedPosition);
    }
}

// Deeply nested references fail with a read error instead of exhausting the stack.
void CObjIStream::CheckStack()
{
    if (!HasStackSpace())
        Fail(0xE000D, __LINE__);
}

uint32_t CObjIStream::ReadId()
{
    uint32_t id = ReadUInt32();
    // Id 0 passes this check and means "no object"; any id at or beyond the table size fails.
    if (id >= m_toc.GetCount())
        Fail(0xE000D, __LINE__);
    return id;
}

CPersistentObj* CObjIStream::ReadObject()
{
    uint32_t id = 0;
    return ReadObjectAndId(id);
}

// A second reference to the same id returns the object already made, without rereading it. Shared
// objects and cycles therefore resolve to one instance. During the object's own Read, that
// instance is returned even though it is only partly read.
CPersistentObj* CObjIStream::ReadObjectAndId(uint32_t& id)
{
    DepthScope depth(*this);
    CheckStack();
    id = ReadId();
    if (id == 0)
        return nullptr;
    if (m_toc[id].object != nullptr)
        return m_toc[id].object;
    // The unique_ptr holds the new object until Attach makes the entry its owner.
    std::unique_ptr<CPersistentObj> object = CPersistentClass::Find(m_toc[id].tag).factory();
    m_toc.Attach(id, object.get());
    object.release(); // owned through the entry from here on
    ReadBody(id, false);
    return m_toc[id].object;
}

// Uses path halving: each step points the id at its grandparent. Example: owners 5→3, 3→1, 1→1.
// Starting from 5 sets owner[5]=1, moves to 1 and returns 1.
uint32_t CObjIStream::FindOwnerRoot(uint32_t id)
{
    while (m_owner[id] != id) {
        m_owner[id] = m_owner[m_owner[id]];
        id = m_owner[id];
    }
    return id;
}

// Taking the same object twice fails. Taking an object that is the owner root of the body doing
// the taking also fails. Example: if 4 owns 7 and body 7 takes 4, FindOwnerRoot(7) is 4, so the
// read fails instead of forming an ownership cycle.
void CObjIStream::MarkTaken(uint32_t id)
{
    TocEntry& entry = m_toc[id];
    if (entry.taken)
        Fail(0xE000D, __LINE__);
    // The body being read takes the object; it must not be (or belong to) the object itself.
    if (m_current != 0 && FindOwnerRoot(m_current) == id)
        Fail(0xE000D, __LINE__);
    entry.taken = true;
    m_owner[id] = m_current;
}

// Reads into an object the caller already holds. Here id 0 is an error, unlike in
// ReadObjectIntoIfAny.
void CObjIStream::ReadObjectInto(CPersistentObj& object)
{
    DepthScope depth(*this);
    CheckStack();
    uint32_t id = ReadId();
    if (id == 0)
        Fail(0xE000D, __LINE__);
    ReadEntryInto(id, object);
}

bool CObjIStream::ReadObjectIntoIfAny(CPersistentObj& object)
{
    DepthScope depth(*this);
    CheckStack();
    uint32_t id = ReadId();
    if (id == 0)
        return false;
    ReadEntryInto(id, object);
    return true;
}

void CObjIStream::ReadEntryInto(uint32_t id, CPersistentObj& object)
{
    TocEntry& entry = m_toc[id];
    // The entry must have the object's class tag, must have no object yet, and must not be in the
    // middle of its own read. A second in-place read of the same id, or one after ReadObjectAndId
    // made it, fails.
    if (entry.tag != object.GetClassTag() || entry.object != nullptr || entry.reading)
        Fail(0xE000D, __LINE__);
    m_toc.Attach(id, &object);
    // Marked taken so that neither the destructor nor ReleaseUntaken deletes or hands out an
    // object its owner holds.
    entry.taken = true; // its owner holds it
    m_owner[id] = m_current;
    ReadBody(id, true);
}

// The first loop only counts, to reserve the vector. Each released object is marked taken, so the
// destructor leaves it alone and a second call returns an empty vector.
std::vector<std::unique_ptr<CPersistentObj>> CObjIStream::ReleaseUntaken()
{
    size_t untaken = 0;
    for (uint32_t id = 1; id < m_toc.GetCount(); ++id)
        untaken += (m_toc[id].object != nullptr && !m_toc[id].taken) ? 1 : 0;
    std::vector<std::unique_ptr<CPersistentObj>> objects;
    objects.reserve(untaken);
    for (uint32_t id = 1; id < m_toc.GetCount(); ++id) {
        TocEntry& entry = m_toc[id];
        if (entry.object != nullptr && !entry.taken) {
            entry.taken = true;
            objects.emplace_back(entry.object);
        }
    }
    return objects;
}

// Returns the class version stored for the object in the table, so Read methods can handle older
// layouts. Objects that did not come from this stream cause an internal error.
uint16_t CObjIStream::StoredVersion(const CPersistentObj* object) const
{
    const TocEntry* entry = m_toc.Find(object);
    if (entry == nullptr || object == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    return entry->version;
}

uint8_t CObjIStream::ReadByte()
{
    uint8_t value = 0;
    Get(&value, 1);
    return value;
}

Rect32 CObjIStream::ReadRect()
{
    Rect32 rect;
    rect.left = ReadInt32();
    rect.top = ReadInt32();
    rect.right = ReadInt32();
    rect.bottom = ReadInt32();
    return rect;
}

// minSize is the least number of bytes each element takes. Example: a count of 1,000 with minSize
// 4 needs 4,000 bytes left within the limit. This stops a large count from causing a large
// allocation.
uint32_t CObjIStream::ReadCount(uint64_t minSize)
{
    uint32_t count = ReadUInt32();
    if (count * minSize > Remaining())
        Fail(0xE000D, __LINE__);
    return count;
}

std::string CObjIStream::ReadString()
{
    // The size is checked against the bytes left before the string is allocated, so the allocation
    // can never exceed what the current limit allows.
    int32_t size = ReadInt32();
    if (size < 0 || static_cast<uint64_t>(size) > Remaining())
        Fail(0xE000D, __LINE__);
    std::string text(static_cast<size_t>(size), '\0');
    Get(text.data(), text.size());
    return text;
}

PooledString CObjIStream::ReadPooledString()
{
    return PooledString(ReadString());
}

std::vector<uint8_t> CObjIStream::ReadGlobal()
{
    int32_t size = ReadInt32();
    if (size < 0 || static_cast<uint64_t>(size) > Remaining())
        Fail(0xE000D, __LINE__);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    Get(block.data(), block.size());
    return block;
}

// A size of 0 means no bitmap. The header must describe an 8-bit picture with compression 1, whose
// data is decoded as RLE8 below. Its sides must be within kMaxDib8Side, and its area within
// kMaxDib8Pixels.
std::optional<Dib8> CObjIStream::ReadBitmap()
{
    uint32_t size = ReadUInt32();
    if (size == 0)
        return std::nullopt;
    if (size > 0x7FFFFFFF || size > Remaining())
        Fail(0xE000D, __LINE__);
    int32_t width = ReadInt32();
    int32_t height = ReadInt32();
    uint32_t bitCount = ReadUInt32();
    uint32_t compression = ReadUInt32();
    if (width < 1 || width > kMaxDib8Side || height < 1 || height > kMaxDib8Side ||
        int64_t{width} * height > kMaxDib8Pixels || bitCount != 8 || compression != 1)
        Fail(0xE000D, __LINE__);
    // Both the colour table and the compressed data must fit within the current limit.
    if (uint64_t{size} + sizeof(Dib8::colorTable) > Remaining())
        Fail(0xE000D, __LINE__);
    const auto pixels = static_cast<uint64_t>(int64_t{width} * height);
    // The pixel budget is shared by all the bitmaps of the stream, so many small pictures cannot
    // add up to more than the file size allows.
    if (pixels > m_pixelBudget)
        Fail(0xE000D, __LINE__);
    m_pixelBudget -= pixels;
    try {
        Dib8 bitmap(width, height);
        Get(bitmap.colorTable.data(), bitmap.colorTable.size());
        std::vector<uint8_t> data(size);
        Get(data.data(), data.size());
        DecodeRle8(data, width, height, bitmap.pixels);
        return bitmap;
    } catch (const std::bad_alloc&) {
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
}
