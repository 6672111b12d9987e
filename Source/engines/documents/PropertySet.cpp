// Reading the summary information property set: header, the section of the summary format id,
// its property offsets, and the string values.
#include "engines/documents/PropertySet.h"

#include <cstring>
#include <map>

#include "foundation/ByteOrder.h"
#include "foundation/TextConvert.h"

namespace {

// F29F85E0-4FF9-1068-AB91-08002B27B3D9 as stored.
constexpr uint8_t kSummaryFormatId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                          0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
// The property types that are read: a 2-byte integer (used for the code page), a narrow string and
// a wide string.
constexpr uint16_t kTypeI2 = 0x0002;
constexpr uint16_t kTypeLpstr = 0x001E;
constexpr uint16_t kTypeLpwstr = 0x001F;
constexpr uint32_t kDefaultCodePage = 1252;
constexpr uint32_t kUtf16CodePage = 1200;

// A bounds-checked view of one section.
struct Section {
    std::span<const uint8_t> bytes;

    // Written as count <= size - offset so that a large offset plus count cannot overflow. U32 and
    // U16 do no checks of their own, so each read must follow a Has check.
    bool Has(uint64_t offset, uint64_t count) const { return offset <= bytes.size() && count <= bytes.size() - offset; }
    uint32_t U32(uint64_t offset) const { return static_cast<uint32_t>(LoadLittleEndian(bytes.data() + offset, 4)); }
    uint16_t U16(uint64_t offset) const { return static_cast<uint16_t>(LoadLittleEndian(bytes.data() + offset, 2)); }
};

std::string NarrowValue(std::span<const uint8_t> value, uint32_t codePage)
{
    // The value ends at its first NUL. For the UTF-16 code page that is the first zero unit at an
    // even offset; otherwise it is the first zero byte.
    size_t length = value.size();
    if (codePage == kUtf16CodePage) {
        for (size_t i = 0; i + 1 < value.size(); i += 2)
            if (value[i] == 0 && value[i + 1] == 0) {
                length = i;
                break;
            }
    } else if (const void* nul = std::memchr(value.data(), 0, value.size())) {
        length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - value.data());
    }
    return CodePageToUtf8(codePage, std::string_view(reinterpret_cast<const char*>(value.data()), length));
}

std::string WideValue(std::span<const uint8_t> value)
{
    std::u16string text;
    // Reads little-endian units up to the first zero unit; an odd trailing byte is dropped.
    for (size_t i = 0; i + 1 < value.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return WideToUtf8(text);
}

} // namespace

std::vector<std::pair<uint32_t, std::string>> ReadSummaryProperties(std::span<const uint8_t> stream)
{
    std::vector<std::pair<uint32_t, std::string>> properties;
    const Section whole{stream};
    // The 28-byte header starts with the byte-order word 0xFFFE and holds the section count at
    // offset 24. The list of 20-byte entries, each a 16-byte format id then a 4-byte offset,
    // starts at 28.
    if (!whole.Has(0, 28) || whole.U16(0) != 0xFFFE)
        return properties;
    const uint32_t sectionCount = whole.U32(24);
    uint64_t sectionOffset = 0;
    bool found = false;
    for (uint64_t i = 0; i < sectionCount && whole.Has(28 + 20 * i, 20); ++i) {
        if (std::memcmp(stream.data() + 28 + 20 * i, kSummaryFormatId, sizeof kSummaryFormatId) == 0) {
            sectionOffset = whole.U32(28 + 20 * i + 16);
            found = true;
            break;
        }
    }
    if (!found || !whole.Has(sectionOffset, 8))
        return properties;
    const uint32_t declared = whole.U32(sectionOffset);
    // The section's declared size is clamped to what the stream holds: with a 500-byte stream and
    // a section at 48 that declares 1000 bytes, the view is 452 bytes.
    const Section section{stream.subspan(static_cast<size_t>(sectionOffset),
                                         std::min<uint64_t>(declared, stream.size() - sectionOffset))};
    if (!section.Has(0, 8))
        return properties;
    const uint32_t count = section.U32(4);

    // Id to offset; the first entry of an id counts.
    std::map<uint32_t, uint32_t> offsets;
    // Each entry is an id and an offset from the start of the section. The map sorts by id, which
    // gives property-number order, and emplace keeps the first offset of a repeated id.
    for (uint64_t i = 0; i < count && section.Has(8 + 8 * i, 8); ++i)
        offsets.emplace(section.U32(8 + 8 * i), section.U32(8 + 8 * i + 4));

    uint32_t codePage = kDefaultCodePage;
    // The code page value follows the 2-byte type and 2 bytes of padding. A code page of 1200
    // makes NarrowValue look for 16-bit NULs.
    if (auto it = offsets.find(kPropertyCodePage); it != offsets.end() && section.Has(it->second, 6) &&
                                                   section.U16(it->second) == kTypeI2)
        codePage = section.U16(it->second + 4);

    for (const auto& [id, offset] : offsets) {
        // Only ids 2 to 9 are read; an offset without room for the 8-byte type-and-length header
        // is skipped.
        if (id < kPropertyTitle || id > kPropertyRevisionNumber || !section.Has(offset, 8))
            continue;
        const uint16_t type = section.U16(offset);
        const uint64_t length = section.U32(offset + 4);
        std::string value;
        // A narrow length counts bytes and a wide length counts 2-byte characters. A value that
        // does not fit in the section stays empty and is dropped.
        if (type == kTypeLpstr && section.Has(offset + 8, length))
            value = NarrowValue(section.bytes.subspan(offset + 8, static_cast<size_t>(length)), codePage);
        else if (type == kTypeLpwstr && section.Has(offset + 8, length * 2))
            value = WideValue(section.bytes.subspan(offset + 8, static_cast<size_t>(length * 2)));
        if (!value.empty())
            properties.emplace_back(id, std::move(value));
    }
    return properties;
}
