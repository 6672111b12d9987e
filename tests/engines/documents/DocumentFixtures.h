// Test-side writers of compound files and of the streams inside them: summary properties, Word
// documents with a piece table, Excel shared strings and labels, PowerPoint text atoms. Each
// damage the reader must survive has a knob. Used by the document tests, the fuzz seeds and the
// benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace document_fixtures {

using Bytes = std::vector<uint8_t>;

inline void PutLe(Bytes& out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void SetLe(Bytes& out, size_t at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutUtf16(Bytes& out, std::u16string_view text)
{
    for (char16_t c : text)
        PutLe(out, c, 2);
}

struct CfbStream {
    std::string name;
    Bytes data;
};

// Damage of the written file; "target" is the stream it applies to.
struct CfbOptions {
    std::string target;
    bool fatLoop = false;          // the target's second sector leads back to its first
    bool sectorPastEnd = false;    // the target's second sector lies beyond the end of the file
    bool size4GiB = false;         // the target's directory entry claims 0xFFFFFFFF bytes
    bool difatLoop = false;        // more FAT sectors declared, found through a DIFAT sector naming itself
    bool directoryChainLoop = false; // the directory's last sector leads back to its first
    bool directoryTreeCycle = false; // the last entry's right sibling is the first child again
    uint16_t majorVersion = 3;
};

constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;

// A version 3 compound file (512-byte sectors) with the streams in the root storage: streams
// below 4,096 bytes in the mini stream, the rest in regular sectors; the directory is a
// degenerate tree (each entry the right sibling of the one before).
inline Bytes WriteCompoundFile(const std::vector<CfbStream>& streams, const CfbOptions& options = {})
{
    constexpr size_t kSector = 512;
    std::vector<Bytes> sectors;
    std::vector<uint32_t> fat;
    auto addChain = [&](const Bytes& data) -> uint32_t {
        if (data.empty())
            return kEnd;
        const auto first = static_cast<uint32_t>(sectors.size());
        for (size_t at = 0; at < data.size(); at += kSector) {
            Bytes sector(data.begin() + static_cast<long>(at),
                         data.begin() + static_cast<long>(std::min(data.size(), at + kSector)));
            sector.resize(kSector, 0);
            sectors.push_back(std::move(sector));
            fat.push_back(static_cast<uint32_t>(sectors.size()));
        }
        fat.back() = kEnd;
        return first;
    };

    // The mini stream and its table.
    Bytes mini;
    std::vector<uint32_t> miniFat;
    std::vector<uint32_t> starts(streams.size(), kEnd);
    std::vector<std::pair<uint32_t, uint32_t>> regularChains(streams.size(), {kEnd, kEnd}); // first, last
    for (size_t i = 0; i < streams.size(); ++i) {
        const Bytes& data = streams[i].data;
        if (data.empty() || data.size() >= 4096)
            continue;
        starts[i] = static_cast<uint32_t>(mini.size() / 64);
        const size_t count = (data.size() + 63) / 64;
        for (size_t s = 0; s < count; ++s)
            miniFat.push_back(static_cast<uint32_t>(starts[i] + s + 1));
        miniFat.back() = kEnd;
        mini.insert(mini.end(), data.begin(), data.end());
        mini.resize(mini.size() + (64 - mini.size() % 64) % 64, 0);
    }
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].data.size() >= 4096) {
            starts[i] = addChain(streams[i].data);
            regularChains[i] = {starts[i], static_cast<uint32_t>(sectors.size() - 1)};
        }
    const uint32_t miniStart = addChain(mini);
    Bytes miniFatBytes;
    for (uint32_t entry : miniFat)
        PutLe(miniFatBytes, entry, 4);
    const uint32_t miniFatStart = addChain(miniFatBytes);
    const auto miniFatSectors = static_cast<uint32_t>((miniFatBytes.size() + kSector - 1) / kSector);

    // The directory: root, then one entry per stream.
    Bytes directory;
    auto putEntry = [&](std::u16string_view name, uint8_t type, uint32_t left, uint32_t right, uint32_t child,
                        uint32_t start, uint64_t size) {
        Bytes entry;
        PutUtf16(entry, name);
        entry.resize(64, 0);
        PutLe(entry, (name.size() + 1) * 2, 2);
        entry.push_back(type);
        entry.push_back(1); // black
        PutLe(entry, left, 4);
        PutLe(entry, right, 4);
        PutLe(entry, child, 4);
        entry.resize(116, 0);
        PutLe(entry, start, 4);
        PutLe(entry, size, 8);
        directory.insert(directory.end(), entry.begin(), entry.end());
    };
    putEntry(u"Root Entry", 5, kFree, kFree, streams.empty() ? kFree : 1, miniStart, mini.size());
    for (size_t i = 0; i < streams.size(); ++i) {
        std::u16string name(streams[i].name.begin(), streams[i].name.end());
        uint32_t right = i + 1 < streams.size() ? static_cast<uint32_t>(i + 2) : kFree;
        if (options.directoryTreeCycle && i + 1 == streams.size())
            right = 1;
        const bool target = streams[i].name == options.target;
        const uint64_t size = target && options.size4GiB ? 0xFFFFFFFFu : streams[i].data.size();
        putEntry(name, 2, kFree, right, kFree, starts[i], size);
    }
    directory.resize((directory.size() + kSector - 1) / kSector * kSector, 0);
    const uint32_t directoryStart = addChain(directory);
    if (options.directoryChainLoop)
        fat.back() = directoryStart;

    // Damage of the target's regular chain.
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].name != options.target || regularChains[i].first == kEnd)
            continue;
        if (options.fatLoop)
            fat[regularChains[i].first + 1] = regularChains[i].first;
    }

    // FAT and DIFAT sectors, counted until they cover every sector including themselves.
    size_t fatCount = 1;
    size_t difatCount = 0;
    for (;;) {
        const size_t total = sectors.size() + fatCount + difatCount + (options.difatLoop ? 1 : 0);
        const size_t neededFat = (total + 127) / 128;
        const size_t neededDifat = neededFat > 109 ? (neededFat - 109 + 126) / 127 : 0;
        if (neededFat == fatCount && neededDifat == difatCount)
            break;
        fatCount = neededFat;
        difatCount = neededDifat;
    }
    const auto fatStart = static_cast<uint32_t>(sectors.size());
    for (size_t i = 0; i < fatCount; ++i)
        fat.push_back(kFatSect);
    const auto difatStart = static_cast<uint32_t>(fat.size());
    for (size_t i = 0; i < difatCount; ++i)
        fat.push_back(kDifSect);
    uint32_t loopSector = kEnd;
    if (options.difatLoop) {
        loopSector = static_cast<uint32_t>(fat.size());
        fat.push_back(kDifSect);
    }
    fat.resize(fatCount * 128, kFree);
    for (size_t i = 0; i < streams.size(); ++i)
        if (options.sectorPastEnd && streams[i].name == options.target && regularChains[i].first != kEnd)
            fat[regularChains[i].first] = static_cast<uint32_t>(fat.size() - 1); // inside the FAT, past the file
    for (size_t i = 0; i < fatCount; ++i) {
        Bytes sector;
        for (size_t e = 0; e < 128; ++e)
            PutLe(sector, fat[i * 128 + e], 4);
        sectors.push_back(std::move(sector));
    }
    for (size_t d = 0; d < difatCount; ++d) {
        Bytes sector;
        for (size_t e = 0; e < 127; ++e) {
            const size_t index = 109 + d * 127 + e;
            PutLe(sector, index < fatCount ? fatStart + index : kFree, 4);
        }
        PutLe(sector, d + 1 < difatCount ? difatStart + d + 1 : kEnd, 4);
        sectors.push_back(std::move(sector));
    }
    if (options.difatLoop) {
        Bytes sector;
        for (size_t e = 0; e < 127; ++e)
            PutLe(sector, kFree, 4);
        PutLe(sector, loopSector, 4);
        sectors.push_back(std::move(sector));
    }

    Bytes out{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    out.resize(24, 0);
    PutLe(out, 0x3E, 2);
    PutLe(out, options.majorVersion, 2);
    PutLe(out, 0xFFFE, 2);
    PutLe(out, 9, 2);
    PutLe(out, 6, 2);
    out.resize(44, 0);
    PutLe(out, fatCount + (options.difatLoop ? 300 : 0), 4);
    PutLe(out, directoryStart, 4);
    PutLe(out, 0, 4);
    PutLe(out, 4096, 4);
    PutLe(out, miniFatStart, 4);
    PutLe(out, miniFatSectors, 4);
    PutLe(out, options.difatLoop ? loopSector : (difatCount > 0 ? difatStart : kEnd), 4);
    PutLe(out, difatCount + (options.difatLoop ? 1 : 0), 4);
    for (size_t i = 0; i < 109; ++i)
        PutLe(out, i < fatCount ? fatStart + i : kFree, 4);
    for (const Bytes& sector : sectors)
        out.insert(out.end(), sector.begin(), sector.end());
    return out;
}

// A summary information property: an id, a type and the value's bytes after the type.
struct Property {
    uint32_t id;
    uint32_t type;
    Bytes value;
};

inline Property WideProperty(uint32_t id, std::u16string_view text)
{
    Bytes value;
    PutLe(value, text.size() + 1, 4);
    PutUtf16(value, text);
    PutLe(value, 0, 2);
    value.resize((value.size() + 3) / 4 * 4, 0);
    return {id, 0x1F, value};
}

inline Property NarrowProperty(uint32_t id, std::string_view bytes)
{
    Bytes value;
    PutLe(value, bytes.size() + 1, 4);
    value.insert(value.end(), bytes.begin(), bytes.end());
    value.push_back(0);
    value.resize((value.size() + 3) / 4 * 4, 0);
    return {id, 0x1E, value};
}

inline Property CodePageProperty(uint16_t codePage)
{
    Bytes value;
    PutLe(value, codePage, 2);
    PutLe(value, 0, 2);
    return {1, 0x02, value};
}

// The "\005SummaryInformation" stream. offsetPastSection: the last property's offset points
// beyond its section.
inline Bytes SummaryStream(const std::vector<Property>& properties, bool offsetPastSection = false)
{
    Bytes out;
    PutLe(out, 0xFFFE, 2);
    PutLe(out, 0, 2);
    PutLe(out, 0x00020006, 4);
    out.resize(24, 0);
    PutLe(out, 1, 4);
    for (uint8_t b : {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10, 0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9})
        out.push_back(b);
    PutLe(out, 48, 4);
    Bytes section;
    PutLe(section, 0, 4); // size, set below
    PutLe(section, properties.size(), 4);
    const size_t valuesStart = 8 + 8 * properties.size();
    Bytes values;
    for (size_t i = 0; i < properties.size(); ++i) {
        PutLe(section, properties[i].id, 4);
        const size_t offset = offsetPastSection && i + 1 == properties.size() ? 0x7FFFFF00 : valuesStart + values.size();
        PutLe(section, offset, 4);
        PutLe(values, properties[i].type, 4);
        values.insert(values.end(), properties[i].value.begin(), properties[i].value.end());
    }
    section.insert(section.end(), values.begin(), values.end());
    SetLe(section, 0, section.size(), 4);
    out.insert(out.end(), section.begin(), section.end());
    return out;
}

// A Word 97 document: the "WordDocument" stream and its "1Table" stream. The text (with Word's
// control characters: 0x0D paragraph ends, 0x13/0x14/0x15 fields...) is stored in pieces of at
// most pieceLength characters, 8-bit or UTF-16.
struct WordSpec {
    std::u16string text;
    bool eightBit = false;
    size_t pieceLength = 7;
    bool encrypted = false;
    uint16_t nFib = 0x00C1;
    bool fallingPositions = false; // the second piece's end position lies before its start
};

inline std::vector<CfbStream> WordStreams(const WordSpec& spec)
{
    constexpr size_t kTextStart = 0x600;
    Bytes document(kTextStart, 0);
    SetLe(document, 0, 0xA5EC, 2);
    SetLe(document, 2, spec.nFib, 2);
    SetLe(document, 0x0A, 0x0200 | (spec.encrypted ? 0x0100 : 0), 2);
    SetLe(document, 0x4C, spec.text.size(), 4);
    Bytes positions;
    Bytes descriptors;
    size_t pieces = 0;
    for (size_t at = 0; at < spec.text.size(); at += spec.pieceLength, ++pieces) {
        const std::u16string_view piece = std::u16string_view(spec.text).substr(at, spec.pieceLength);
        PutLe(positions, at, 4);
        const size_t offset = document.size();
        PutLe(descriptors, 0, 2);
        if (spec.eightBit) {
            PutLe(descriptors, (offset * 2) | 0x40000000u, 4);
            for (char16_t c : piece)
                document.push_back(static_cast<uint8_t>(c));
        } else {
            PutLe(descriptors, offset, 4);
            PutUtf16(document, piece);
        }
        PutLe(descriptors, 0, 2);
    }
    PutLe(positions, spec.text.size(), 4);
    if (spec.fallingPositions && pieces >= 2)
        SetLe(positions, 8, 1, 4);
    Bytes table(16, 0);
    const size_t clx = table.size();
    table.insert(table.end(), {0x01, 0x02, 0x00, 0xAA, 0xBB}); // a Prc block of two bytes
    table.push_back(0x02);
    PutLe(table, positions.size() + descriptors.size(), 4);
    table.insert(table.end(), positions.begin(), positions.end());
    table.insert(table.end(), descriptors.begin(), descriptors.end());
    SetLe(document, 0x01A2, clx, 4);
    SetLe(document, 0x01A6, table.size() - clx, 4);
    return {{"WordDocument", document}, {"1Table", table}};
}

// A Word document titled "Annual report" by "A. Writer" with the keywords "finance, report" and
// two paragraphs, the second holding a HYPERLINK field whose result is "the report".
inline std::vector<CfbStream> ReportDocument(bool eightBit)
{
    std::vector<CfbStream> streams =
        WordStreams({u"First paragraph.\rSee \x13 HYPERLINK \"http://example.com/\" \x14the report\x15 here.\r", eightBit});
    streams.push_back({"\005SummaryInformation",
                       SummaryStream({WideProperty(2, u"Annual report"), WideProperty(4, u"A. Writer"),
                                      WideProperty(5, u"finance, report")})});
    return streams;
}

// BIFF8 records.
inline void PutRecord(Bytes& out, uint16_t type, const Bytes& payload)
{
    PutLe(out, type, 2);
    PutLe(out, payload.size(), 2);
    out.insert(out.end(), payload.begin(), payload.end());
}

inline Bytes LabelPayload(std::string_view text)
{
    Bytes payload;
    PutLe(payload, 0, 2);
    PutLe(payload, 0, 2);
    PutLe(payload, 15, 2);
    PutLe(payload, text.size(), 2);
    payload.push_back(0);
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

// PowerPoint records: a container holds its children.
inline Bytes PptRecord(uint16_t type, const Bytes& body, bool container = false)
{
    Bytes out;
    PutLe(out, container ? 0x000F : 0x0000, 2);
    PutLe(out, type, 2);
    PutLe(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace document_fixtures
