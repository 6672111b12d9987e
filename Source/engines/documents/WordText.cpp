// Word text: the FIB, the piece table in the table stream's Clx, and the characters of each
// piece, 8-bit (windows-1252) or UTF-16.
#include "engines/documents/WordText.h"

#include <algorithm>

#include "foundation/ByteOrder.h"
#include "foundation/DebugLog.h"
#include "engines/documents/CompoundFile.h"
#include "engines/documents/TextChunks.h"

namespace {

// Offsets into the FIB: the flags word, the main-text character count, and the table-stream offset
// and size of the Clx.
constexpr uint16_t kWordIdent = 0xA5EC;
constexpr uint16_t kFirstWord97Fib = 0x00C1;
constexpr uint16_t kFlagEncrypted = 0x0100;
constexpr uint16_t kFlagTable1 = 0x0200;
constexpr size_t kFibFlags = 0x0A;
constexpr size_t kFibCcpText = 0x4C;
constexpr size_t kFibFcClx = 0x01A2;
constexpr size_t kFibLcbClx = 0x01A6;
// The number of field nesting levels whose code or result state is tracked; any deeper level
// counts as code.
constexpr size_t kMaxFieldDepth = 64;

// windows-1252 at 0x80-0x9F; the five unassigned bytes keep their own value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F come from the table; every other byte maps to the code point of the same
// value.
char16_t FromWindows1252(uint8_t byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint32_t>(LoadLittleEndian(bytes.data() + offset, 4));
}

// Word's special characters on their way into the paragraph builder: paragraph and cell ends,
// line and page breaks, fields (code dropped, result kept), hyphens.
class WordCharacters {
public:
    // m_depth counts the open fields, and m_inCode[level] is true while that level is still in its
    // code part.
    explicit WordCharacters(ParagraphBuilder& out) : m_out(out) {}

    void Put(char16_t c)
    {
        switch (c) {
        // Example: 0x13 "PAGE" 0x14 "3" 0x15 marks level 0 as code, drops "PAGE", switches level 0
        // to its result, passes "3" and closes the field.
        case 0x13: // field begin: its code follows
            if (m_depth < kMaxFieldDepth)
                m_inCode[m_depth] = true;
            ++m_depth;
            return;
        case 0x14: // field separator: the result follows
            if (m_depth > 0 && m_depth <= kMaxFieldDepth)
                m_inCode[m_depth - 1] = false;
            return;
        // The closed level's flag is not cleared; the next field begin at that level sets it
        // again.
        case 0x15: // field end
            if (m_depth > 0)
                --m_depth;
            return;
        default:
            break;
        }
        // Any open level still in its code hides the character, so a field nested in another
        // field's code stays hidden even inside its own result.
        if (InFieldCode())
            return;
        switch (c) {
        // 0x0D and 0x07 end a paragraph, 0x0B and 0x0C become line breaks, 0x1E becomes a plain
        // hyphen, and 0x1F is dropped.
        case 0x0D:
        case 0x07:
            m_out.EndParagraph();
            return;
        case 0x0B:
        case 0x0C:
            m_out.LineBreak();
            return;
        case 0x1E:
            m_out.Add(u'-');
            return;
        case 0x1F:
            return;
        default:
            m_out.Add(c);
        }
    }

private:
    // Nesting deeper than the tracked levels counts as field code.
    bool InFieldCode() const
    {
        if (m_depth > kMaxFieldDepth)
            return true;
        for (size_t level = 0; level < m_depth; ++level)
            if (m_inCode[level])
                return true;
        return false;
    }

    ParagraphBuilder& m_out;
    size_t m_depth = 0;
    bool m_inCode[kMaxFieldDepth] = {};
};

// The piece table (PlcPcd) inside the Clx: skips Prc blocks, returns the Pcdt's bounds.
bool FindPieceTable(const std::vector<uint8_t>& table, uint64_t position, uint64_t end, uint64_t& plc, uint64_t& size)
{
    // A Prc block (type 1) carries a 2-byte size and is skipped. The Pcdt (type 2) carries a
    // 4-byte size, and the PlcPcd follows it. Any other type byte, or a size that runs past end,
    // ends the search with false.
    while (position < end) {
        const uint8_t type = table[position];
        if (type == 0x01) {
            if (position + 3 > end)
                return false;
            position += 3 + LoadLittleEndian(table.data() + position + 1, 2);
        } else if (type == 0x02) {
            if (position + 5 > end)
                return false;
            size = U32(table, position + 1);
            plc = position + 5;
            return plc + size <= end;
        } else {
            return false;
        }
    }
    return false;
}

} // namespace

void ReadWordText(const CompoundFile& file, std::vector<std::string>& chunks)
{
    const std::optional<StreamBytes> word = file.ReadStream("WordDocument");
    if (!word)
        return;
    const std::vector<uint8_t>& document = word->bytes;
    // The FIB must reach the Clx size field at 0x01A6 and start with the Word identifier.
    if (document.size() < kFibLcbClx + 4 || LoadLittleEndian(document.data(), 2) != kWordIdent)
        return;
    if (LoadLittleEndian(document.data() + 2, 2) < kFirstWord97Fib)
        return; // Word 6 and 95: properties only
    const auto flags = static_cast<uint16_t>(LoadLittleEndian(document.data() + kFibFlags, 2));
    if ((flags & kFlagEncrypted) != 0) {
        LogPrintf(LOG_ERRORS, "Word text: encrypted document\n");
        return;
    }
    // The table-stream flag chooses which of the two table streams holds the Clx.
    const std::optional<StreamBytes> tableStream = file.ReadStream((flags & kFlagTable1) != 0 ? "1Table" : "0Table");
    if (!tableStream)
        return;
    const std::vector<uint8_t>& table = tableStream->bytes;
    const auto ccpText = static_cast<int32_t>(U32(document, kFibCcpText));
    const uint64_t fcClx = U32(document, kFibFcClx);
    const uint64_t lcbClx = U32(document, kFibLcbClx);
    uint64_t plc = 0;
    uint64_t plcSize = 0;
    // The count is read as signed, so a value with the top bit set is rejected along with zero.
    if (ccpText <= 0 || fcClx + lcbClx > table.size() || !FindPieceTable(table, fcClx, fcClx + lcbClx, plc, plcSize) ||
        plcSize < 4)
        return;

    // The PlcPcd holds pieces + 1 character positions of 4 bytes each, then one 8-byte descriptor
    // per piece. A size of 28 gives 2 pieces, with 12 bytes of positions and 16 bytes of
    // descriptors.
    const uint64_t pieces = (plcSize - 4) / 12;
    const uint64_t descriptors = plc + (pieces + 1) * 4;
    ParagraphBuilder builder(chunks);
    WordCharacters characters(builder);
    // Only ccpText characters are read: with a ccpText of 10 and pieces of 6 and 8 characters, the
    // second piece is cut to 4 and the loop stops.
    uint64_t remaining = static_cast<uint64_t>(ccpText);
    for (uint64_t i = 0; i < pieces && remaining > 0; ++i) {
        const uint32_t start = U32(table, static_cast<size_t>(plc + 4 * i));
        const uint32_t end = U32(table, static_cast<size_t>(plc + 4 * (i + 1)));
        if (end <= start)
            break; // positions must rise
        const uint64_t count = std::min<uint64_t>(end - start, remaining);
        // The piece's file offset sits 2 bytes into its descriptor. Bit 30 marks 8-bit text, whose
        // byte offset is the stored value halved.
        const uint32_t fc = U32(table, static_cast<size_t>(descriptors + 8 * i + 2));
        const bool compressed = (fc & 0x40000000u) != 0;
        // Example: fc 0x40000800 gives 8-bit text at byte 0x400, taking count bytes; fc 0x800
        // gives UTF-16 text at byte 0x800, taking count * 2 bytes.
        const uint64_t offset = compressed ? (fc & 0x3FFFFFFFu) / 2 : (fc & 0x3FFFFFFFu);
        const uint64_t bytes = compressed ? count : count * 2;
        // A piece that runs past the end of the WordDocument stream ends the text; the paragraphs
        // already built are kept.
        if (offset + bytes > document.size())
            break;
        const uint8_t* text = document.data() + offset;
        if (compressed)
            for (uint64_t c = 0; c < count; ++c)
                characters.Put(FromWindows1252(text[c]));
        else
            for (uint64_t c = 0; c < count; ++c)
                characters.Put(static_cast<char16_t>(text[2 * c] | (text[2 * c + 1] << 8)));
        remaining -= count;
    }
    // Flushes a last paragraph that did not end with a paragraph mark.
    builder.EndParagraph();
}
