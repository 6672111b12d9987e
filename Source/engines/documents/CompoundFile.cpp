// The compound-file reader.
#include "engines/documents/CompoundFile.h"

#include <algorithm>
#include <cstring>

#include "foundation/ByteOrder.h"
#include "foundation/DebugLog.h"

namespace {

constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderBytes = 512;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kEntryBytes = 128;
constexpr uint32_t kMiniSectorShift = 6;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

uint32_t U32(const uint8_t* p)
{
    // Fields are little-endian whatever the host's byte order.
    return static_cast<uint32_t>(LoadLittleEndian(p, 4));
}

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(LoadLittleEndian(p, 2));
}

char16_t FoldAscii(char16_t c)
{
    // Only a to z are folded; every other code unit, accented letters included, must match
    // exactly.
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Follows a chain through table over sectors of 1 << shift bytes taken by readSector, until
// wanted bytes are read or the chain ends. False when damage ended it before wanted bytes
// (wanted UINT64_MAX: the whole chain, damage still reported).
template <typename ReadSector>
bool FollowChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t wanted, uint32_t shift,
                 uint64_t stepBound, std::vector<uint8_t>& out, ReadSector readSector)
{
    const size_t sectorSize = size_t{1} << shift;
    // Each sector may be taken once (visited) and at most stepBound steps are made, so a looping
    // or endless chain ends in false rather than running on.
    std::vector<bool> visited(table.size());
    uint32_t sector = start;
    uint64_t steps = 0;
    while (out.size() < wanted) {
        if (sector == kEndOfChain)
            return wanted == UINT64_MAX;
        // Any number not below the table's size ends the chain as damage, and so does every marker
        // value that is.
        if (sector >= table.size() || visited[sector] || ++steps > stepBound)
            return false;
        visited[sector] = true;
        // Only what the stream still needs is read from its last sector: a 1,000-byte stream in
        // 512-byte sectors reads 512 and then 488.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sectorSize, wanted - out.size()));
        const size_t before = out.size();
        out.resize(before + want);
        const size_t got = readSector(sector, out.data() + before, want);
        // Shrinking to got keeps out holding only bytes that were actually read when a sector lies
        // past the end of the file.
        out.resize(before + got);
        if (got < want)
            return false;
        sector = table[sector];
    }
    return true;
}

} // namespace

struct CompoundFile::Entry {
    std::u16string name;
    uint8_t type = 0;
    uint32_t left = kNoStream;
    uint32_t right = kNoStream;
    uint32_t child = kNoStream;
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
};

CompoundFile::~CompoundFile() = default;

std::unique_ptr<CompoundFile> CompoundFile::Open(std::unique_ptr<ByteSource> source)
{
    if (!source)
        return nullptr;
    // new is used because the constructor is private and out of reach of make_unique.
    std::unique_ptr<CompoundFile> file(new CompoundFile());
    if (!file->Load(std::move(source)))
        return nullptr;
    return file;
}

bool CompoundFile::Load(std::unique_ptr<ByteSource> source)
{
    m_source = std::move(source);
    m_fileSize = m_source->Size();
    uint8_t header[kHeaderBytes];
    // A source shorter than 512 bytes fails here just as one with another signature does.
    if (m_source->ReadAt(0, header, kHeaderBytes) != kHeaderBytes ||
        std::memcmp(header, kCompoundFileSignature, sizeof kCompoundFileSignature) != 0) {
        LogPrintf(LOG_ERRORS, "compound file: no signature\n");
        return false;
    }
    const uint16_t major = U16(header + 26);
    m_sectorShift = U16(header + 30);
    // The field at offset 28 must be FFFE. The major version (offset 26) and the sector shift
    // (offset 30) must pair as 3 with 9 or 4 with 12, that is 512 or 4,096-byte sectors. The mini
    // shift (offset 32) and the cutoff (offset 56) must equal the constants this reader assumes.
    if (U16(header + 28) != 0xFFFE || !((major == 3 && m_sectorShift == 9) || (major == 4 && m_sectorShift == 12)) ||
        U16(header + 32) != kMiniSectorShift || U32(header + 56) != kMiniCutoff) {
        LogPrintf(LOG_ERRORS, "compound file: header not supported (version %u, shift %u)\n", major, m_sectorShift);
        return false;
    }
    m_version4 = major == 4;
    // This is kept for LoadMiniStream, which reads the mini FAT only when a small stream is first
    // asked for.
    m_firstMiniFat = U32(header + 60);
    if (!LoadFat(header))
        return false;

    std::vector<uint8_t> directory;
    ReadChain(U32(header + 48), UINT64_MAX, directory); // a damaged chain keeps the entries before
    // A trailing piece shorter than 128 bytes is not an entry and is dropped.
    const size_t count = directory.size() / kEntryBytes;
    m_entries.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* raw = directory.data() + i * kEntryBytes;
        Entry& entry = m_entries[i];
        const uint16_t nameBytes = U16(raw + 64);
        // The length counts bytes including the terminating zero: "Root Entry", 10 characters, is
        // 22 bytes, and the loop copies 10 units. An odd or out-of-range length leaves the name
        // empty.
        if (nameBytes >= 2 && nameBytes <= 64 && nameBytes % 2 == 0)
            for (size_t c = 0; c + 1 < nameBytes / 2u; ++c)
                entry.name.push_back(static_cast<char16_t>(U16(raw + 2 * c)));
        entry.type = raw[66];
        entry.left = U32(raw + 68);
        entry.right = U32(raw + 72);
        entry.child = U32(raw + 76);
        entry.start = U32(raw + 116);
        // Version 3 reads only the low 4 bytes of the size; version 4 takes all 8.
        entry.size = m_version4 ? LoadLittleEndian(raw + 120, 8) : U32(raw + 120);
    }
    // FindStream and LoadMiniStream use m_entries[0] as the root without checking; this test is
    // what lets them.
    if (m_entries.empty() || m_entries[0].type != kTypeRoot) {
        LogPrintf(LOG_ERRORS, "compound file: no root entry\n");
        return false;
    }
    return true;
}

bool CompoundFile::LoadFat(const uint8_t* header)
{
    const size_t sectorSize = size_t{1} << m_sectorShift;
    // A file of 1,000,000 bytes with 512-byte sectors gives 1,953 + 1 = 1,954 steps.
    const uint64_t stepBound = m_fileSize / sectorSize + 1;
    // The declared FAT sector count is bounded by the sectors the file can hold.
    const uint64_t fatCount = std::min<uint64_t>(U32(header + 44), stepBound);
    std::vector<uint32_t> fatSectors;
    // Up to 109 FAT sector numbers sit in the header from offset 76; any more come from the DIFAT
    // chain, which starts at the number at offset 68.
    for (size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(U32(header + 76 + 4 * i));

    // The DIFAT chain: sectorSize / 4 - 1 entries and the next sector's number in each.
    std::vector<uint8_t> block(sectorSize);
    std::vector<bool> visited(static_cast<size_t>(stepBound));
    uint32_t difat = U32(header + 68);
    // Numbers above kMaxRegularSector, end of chain and free among them, end the DIFAT walk
    // without error.
    while (fatSectors.size() < fatCount && difat <= kMaxRegularSector) {
        if (difat >= stepBound || visited[difat])
            break; // past the end of the file, or a loop
        visited[difat] = true;
        // Sector n starts at (n + 1) << shift because the header's room comes first: sector 0 of a
        // version 3 file is at byte 512.
        if (m_source->ReadAt((uint64_t{difat} + 1) << m_sectorShift, block.data(), sectorSize) != sectorSize)
            break;
        // With 512-byte sectors that is 127 FAT sector numbers, and the 128th slot holds the next
        // DIFAT sector.
        const size_t perSector = sectorSize / 4 - 1;
        for (size_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(block.data() + 4 * i));
        difat = U32(block.data() + 4 * perSector);
    }

    const size_t perSector = sectorSize / 4;
    // Entries start out free. FAT sector i supplies entries from i * perSector on, for example 128
    // to 255 for i = 1 with 512-byte sectors. A marker in place of a sector number, or a short
    // read, leaves its entries free.
    m_fat.assign(fatSectors.size() * perSector, kFreeSector);
    for (size_t i = 0; i < fatSectors.size(); ++i) {
        const uint32_t sector = fatSectors[i];
        if (sector > kMaxRegularSector)
            continue;
        const size_t got = m_source->ReadAt((uint64_t{sector} + 1) << m_sectorShift, block.data(), sectorSize);
        for (size_t e = 0; e < got / 4; ++e)
            m_fat[i * perSector + e] = U32(block.data() + 4 * e);
    }
    // This is reached when the header declares no FAT sectors at all.
    if (m_fat.empty()) {
        LogPrintf(LOG_ERRORS, "compound file: no FAT\n");
        return false;
    }
    return true;
}

bool CompoundFile::ReadChain(uint32_t start, uint64_t wanted, std::vector<uint8_t>& out) const
{
    // Memory is reserved only up to the file's size, so a forged stream size cannot force a large
    // allocation before any byte is read.
    if (wanted != UINT64_MAX)
        out.reserve(static_cast<size_t>(std::min<uint64_t>(wanted, m_fileSize)));
    const uint64_t stepBound = (m_fileSize >> m_sectorShift) + 1;
    return FollowChain(m_fat, start, wanted, m_sectorShift, stepBound, out,
                       [this](uint32_t sector, uint8_t* to, size_t count) {
                           return m_source->ReadAt((uint64_t{sector} + 1) << m_sectorShift, to, count);
                       });
}

bool CompoundFile::ReadMiniChain(uint32_t start, uint64_t wanted, std::vector<uint8_t>& out) const
{
    if (wanted != UINT64_MAX)
        out.reserve(static_cast<size_t>(std::min<uint64_t>(wanted, m_miniStream.size())));
    // The bound counts mini sectors: a 4,096-byte mini stream allows 65 steps.
    const uint64_t stepBound = (m_miniStream.size() >> kMiniSectorShift) + 1;
    return FollowChain(m_miniFat, start, wanted, kMiniSectorShift, stepBound, out,
                       [this](uint32_t sector, uint8_t* to, size_t count) -> size_t {
                           // Mini sector n lies at n * 64 in the mini stream, so sector 3 is at
                           // byte 192; one past the end reads nothing, which FollowChain reports
                           // as damage.
                           const uint64_t offset = uint64_t{sector} << kMiniSectorShift;
                           if (offset >= m_miniStream.size())
                               return 0;
                           const size_t available = std::min<uint64_t>(count, m_miniStream.size() - offset);
                           std::memcpy(to, m_miniStream.data() + offset, available);
                           return available;
                       });
}

void CompoundFile::LoadMiniStream() const
{
    if (m_miniLoaded)
        return;
    // The flag is set before reading, so a damaged mini FAT or mini stream is read only once, and
    // later calls use whatever was recovered.
    m_miniLoaded = true;
    std::vector<uint8_t> table;
    ReadChain(m_firstMiniFat, UINT64_MAX, table);
    m_miniFat.resize(table.size() / 4);
    for (size_t i = 0; i < m_miniFat.size(); ++i)
        m_miniFat[i] = U32(table.data() + 4 * i);
    // The mini stream is the root entry's chain in the regular FAT, root.size bytes long.
    const Entry& root = m_entries[0];
    if (!ReadChain(root.start, root.size, m_miniStream))
        LogPrintf(LOG_ERRORS, "compound file: mini stream damaged\n");
}

const CompoundFile::Entry* CompoundFile::FindStream(std::string_view name) const
{
    // The root's children form a tree by their left and right ids; it is never trusted to be
    // balanced or free of cycles.
    std::vector<bool> visited(m_entries.size());
    // Only the root's direct children are searched: no child link other than the root's is
    // followed, so entries inside nested storages are never reached.
    std::vector<uint32_t> pending{m_entries[0].child};
    while (!pending.empty()) {
        const uint32_t id = pending.back();
        pending.pop_back();
        if (id >= m_entries.size() || visited[id])
            continue;
        visited[id] = true;
        const Entry& entry = m_entries[id];
        if (entry.name.size() == name.size() &&
            std::equal(entry.name.begin(), entry.name.end(), name.begin(), [](char16_t a, char b) {
                return FoldAscii(a) == FoldAscii(static_cast<char16_t>(static_cast<unsigned char>(b)));
            }))
            return entry.type == kTypeStream ? &entry : nullptr;
        pending.push_back(entry.left);
        pending.push_back(entry.right);
    }
    return nullptr;
}

bool CompoundFile::HasStream(std::string_view name) const
{
    return FindStream(name) != nullptr;
}

std::optional<StreamBytes> CompoundFile::ReadStream(std::string_view name) const
{
    const Entry* entry = FindStream(name);
    if (entry == nullptr)
        return std::nullopt;
    StreamBytes stream;
    // Streams under 4,096 bytes are read from the mini stream, which is loaded on the first such
    // read; those of 4,096 bytes and up are read through the FAT.
    if (entry->size < kMiniCutoff) {
        LoadMiniStream();
        stream.complete = ReadMiniChain(entry->start, entry->size, stream.bytes);
    } else {
        stream.complete = ReadChain(entry->start, entry->size, stream.bytes);
    }
    // An incomplete stream is still returned with its leading bytes.
    if (!stream.complete)
        LogPrintf(LOG_ERRORS, "compound file: stream damaged after %zu of %llu bytes\n", stream.bytes.size(),
                  static_cast<unsigned long long>(entry->size));
    return stream;
}
