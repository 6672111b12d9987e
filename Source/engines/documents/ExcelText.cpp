// Excel text: the BIFF8 record walk, the shared-string table across its CONTINUE records (a
// string's characters that run into a CONTINUE start it with a fresh flags byte), and LABEL.
#include "engines/documents/ExcelText.h"

#include <algorithm>
#include <span>

#include "engines/documents/CompoundFile.h"
#include "engines/documents/TextChunks.h"
#include "foundation/ByteOrder.h"
#include "foundation/DebugLog.h"

namespace {

// Record types of the BIFF8 stream that are read here; every other record type is stepped over by
// its size.
constexpr uint16_t kRecordFilePass = 0x002F;
constexpr uint16_t kRecordContinue = 0x003C;
constexpr uint16_t kRecordSst = 0x00FC;
constexpr uint16_t kRecordLabel = 0x0204;
// Bits of a string's flags byte: 16-bit characters, an extended-data size field, and a rich-text
// run count field.
constexpr uint8_t kFlagHighByte = 0x01;
constexpr uint8_t kFlagExtended = 0x04;
constexpr uint8_t kFlagRich = 0x08;

// Reads across the payloads of an SST record and its CONTINUE records.
class SegmentReader {
public:
    // The segments are views into the workbook bytes and must outlive the reader; m_segment and
    // m_offset point at the next byte to read.
    explicit SegmentReader(std::vector<std::span<const uint8_t>> segments) : m_segments(std::move(segments)) {}

    // Steps over used-up and empty segments first, so an empty CONTINUE payload does not end the
    // strings.
    bool AtEnd()
    {
        SkipEmpty();
        return m_segment >= m_segments.size();
    }

    // Builds the value little-endian, one byte at a time, so a number may cross a CONTINUE
    // boundary without a flags byte: bytes 0x34 then 0x12 give 0x1234. Returns false when the data
    // runs out first.
    bool Read(uint64_t width, uint64_t& value)
    {
        value = 0;
        for (uint64_t i = 0; i < width; ++i) {
            if (AtEnd())
                return false;
            value |= uint64_t{m_segments[m_segment][m_offset++]} << (8 * i);
        }
        return true;
    }

    // Skips bytes of runs or extended data, which continue without a flags byte.
    bool Skip(uint64_t count)
    {
        while (count > 0) {
            if (AtEnd())
                return false;
            // Takes no more than the current segment holds; the next AtEnd call moves on to the
            // following segment.
            const uint64_t step = std::min<uint64_t>(count, m_segments[m_segment].size() - m_offset);
            m_offset += step;
            count -= step;
        }
        return true;
    }

    // count characters, 8- or 16-bit by highByte; at each CONTINUE boundary a fresh flags byte.
    bool ReadCharacters(uint64_t count, bool highByte, std::u16string& out)
    {
        while (count > 0) {
            // The current segment is used up. The next one begins with a flags byte whose
            // high-byte bit sets the width of the remaining characters, so one string can switch
            // between 8-bit and 16-bit part-way through.
            if (m_offset >= m_segments[m_segment].size()) {
                if (++m_segment >= m_segments.size() || m_segments[m_segment].empty())
                    return false;
                m_offset = 0;
                highByte = (m_segments[m_segment][m_offset++] & kFlagHighByte) != 0;
                continue;
            }
            const std::span<const uint8_t> segment = m_segments[m_segment];
            if (highByte) {
                // A 16-bit character split across two segments is treated as damage.
                if (m_offset + 2 > segment.size())
                    return false;
                out.push_back(static_cast<char16_t>(segment[m_offset] | (segment[m_offset + 1] << 8)));
                m_offset += 2;
            } else {
                out.push_back(static_cast<char16_t>(segment[m_offset++])); // Latin-1
            }
            --count;
        }
        return true;
    }

private:
    void SkipEmpty()
    {
        while (m_segment < m_segments.size() && m_offset >= m_segments[m_segment].size()) {
            ++m_segment;
            m_offset = 0;
        }
    }

    std::vector<std::span<const uint8_t>> m_segments;
    size_t m_segment = 0;
    size_t m_offset = 0;
};

// Each string becomes one paragraph. An empty string adds no chunk, and CR or LF inside a string
// become line breaks.
void AddString(const std::u16string& text, std::vector<std::string>& chunks)
{
    ParagraphBuilder builder(chunks);
    for (char16_t unit : text)
        builder.Add(unit);
    builder.EndParagraph();
}

// The strings of an SST record; ends at the declared count or the end of the data.
void ReadSharedStrings(std::vector<std::span<const uint8_t>> segments, std::vector<std::string>& chunks)
{
    // The header holds the total reference count, which is read only to get past it, then the
    // count of unique strings, which bounds the loop.
    SegmentReader reader(std::move(segments));
    uint64_t total = 0;
    uint64_t unique = 0;
    if (!reader.Read(4, total) || !reader.Read(4, unique))
        return;
    for (uint64_t i = 0; i < unique && !reader.AtEnd(); ++i) {
        uint64_t characters = 0;
        uint64_t flags = 0;
        uint64_t runs = 0;
        uint64_t extended = 0;
        if (!reader.Read(2, characters) || !reader.Read(1, flags))
            return;
        // The optional fields follow the flags in this order: run count, then extended size. For
        // example, flags 0x09 means 16-bit characters with a run count.
        if ((flags & kFlagRich) != 0 && !reader.Read(2, runs))
            return;
        if ((flags & kFlagExtended) != 0 && !reader.Read(4, extended))
            return;
        std::u16string text;
        // The characters read so far are kept even if the data ended mid-string; only after that
        // does the walk stop.
        const bool whole = reader.ReadCharacters(characters, (flags & kFlagHighByte) != 0, text);
        AddString(text, chunks);
        // Each formatting run takes 4 bytes. The runs and the extended data follow the characters
        // and are skipped.
        if (!whole || !reader.Skip(runs * 4) || !reader.Skip(extended))
            return;
    }
}

void ReadLabel(std::span<const uint8_t> payload, std::vector<std::string>& chunks)
{
    // Nine bytes are the least a LABEL needs: six skipped bytes, the 2-byte character count at 6
    // and the flags byte at 8. The characters start at 9.
    if (payload.size() < 9)
        return;
    const uint64_t count = LoadLittleEndian(payload.data() + 6, 2);
    const bool highByte = (payload[8] & kFlagHighByte) != 0;
    // Only whole characters inside the payload are read. A 14-byte payload with 16-bit characters
    // gives (14 - 9) / 2 = 2, so a larger declared count is cut to 2.
    const uint64_t available = (payload.size() - 9) / (highByte ? 2 : 1);
    std::u16string text;
    for (uint64_t i = 0; i < std::min(count, available); ++i)
        text.push_back(highByte ? static_cast<char16_t>(payload[9 + 2 * i] | (payload[10 + 2 * i] << 8))
                                : static_cast<char16_t>(payload[9 + i]));
    AddString(text, chunks);
}

} // namespace

void ReadExcelText(const CompoundFile& file, std::vector<std::string>& chunks)
{
    const std::optional<StreamBytes> workbook = file.ReadStream("Workbook");
    if (!workbook)
        return;
    const std::vector<uint8_t>& bytes = workbook->bytes;
    // Text gathers in found and reaches chunks only at the end, so an encrypted workbook appends
    // nothing even if strings came before its FILEPASS record.
    std::vector<std::string> found;
    size_t position = 0;
    std::vector<std::span<const uint8_t>> sst;
    // Reads the pending SST with its CONTINUE payloads, then resets sst; clear() leaves the
    // moved-from vector empty for the next SST.
    auto flushSst = [&] {
        if (!sst.empty())
            ReadSharedStrings(std::move(sst), found);
        sst.clear();
    };
    while (position + 4 <= bytes.size()) {
        const auto type = static_cast<uint16_t>(LoadLittleEndian(bytes.data() + position, 2));
        const size_t size = static_cast<size_t>(LoadLittleEndian(bytes.data() + position + 2, 2));
        // A record whose declared size runs past the stream ends the walk.
        if (position + 4 + size > bytes.size())
            break;
        const std::span<const uint8_t> payload(bytes.data() + position + 4, size);
        position += 4 + size;
        // A CONTINUE record joins the SST only while one is pending; any other record closes the
        // pending SST first.
        if (type == kRecordContinue && !sst.empty()) {
            sst.push_back(payload);
            continue;
        }
        flushSst();
        if (type == kRecordFilePass) {
            LogPrintf(LOG_ERRORS, "Excel text: encrypted workbook\n");
            return;
        }
        if (type == kRecordSst)
            sst.push_back(payload);
        else if (type == kRecordLabel)
            ReadLabel(payload, found);
    }
    // An SST that runs up to the last record is read here.
    flushSst();
    chunks.insert(chunks.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}
