// The GIF encoder. LZW codes start one bit wider than the minimum code size; the width grows
// when a newly added code's number no longer fits it, and when the table of 4,096 codes is full
// a clear code (at 12 bits) starts it afresh. Codes are packed least significant bit first into
// sub-blocks of at most 255 bytes.
#include "engines/pictures/GifEncoder.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeBits = 12;
// The table never holds more than 4,096 codes, far fewer than 9,973 slots, so every probe sequence
// meets a free slot and each lookup ends.
constexpr size_t kHashSize = 9973; // prime; the probe step 2039 visits every slot
constexpr size_t kHashStep = 2039;
// Marks an empty hash slot; no stored code reaches it, since codes stay below 4,096.
constexpr uint16_t kFree = 0xFFFF;

// Appends value as two bytes, low byte first, as GIF stores its 16-bit fields; only the low 16
// bits are kept.
void PutLittleEndian16(std::vector<uint8_t>& out, int value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

} // namespace

// The LZW string table and the bit packer of one image.
class GifEncoder::Lzw {
public:
    // The hash starts all free; prefix and suffix are indexed by code number, one entry per
    // possible code. An allocation failure throws std::bad_alloc, which GifCompressImage turns
    // into kGifNoMemory.
    Lzw(ByteSink& sink, int minCodeSize) : m_sink(sink), m_minCodeSize(minCodeSize)
    {
        m_hash.assign(kHashSize, kFree);
        m_prefix.resize(kMaxCodes);
        m_suffix.resize(kMaxCodes);
    }

    // Reads the pixels row by row as one stream. current holds the code of the longest string that
    // is already in the table. Each byte either extends that string (a hit) or ends it: current is
    // emitted and current plus byte becomes a new code. Example with minimum code size 8: clear is
    // 256, end is 257, the first new code is 258, and codes start 9 bits wide.
    int Compress(const GifImageView& image)
    {
        const int clearCode = 1 << m_minCodeSize;
        const int endCode = clearCode + 1;
        Clear(clearCode);
        Emit(clearCode);
        // -1 means no string yet; the first pixel starts one without a lookup.
        int current = -1;
        // A failed write stops the work only between rows.
        for (int y = 0; y < image.height && !m_failed; ++y) {
            const uint8_t* row = image.pixels + y * image.stride;
            for (int x = 0; x < image.width; ++x) {
                const uint8_t byte = row[x];
                if (current < 0) {
                    current = byte;
                    continue;
                }
                // Open addressing keyed on the pair (string code, next byte). For prefix 300 and
                // byte 5 the first slot is (300 XOR 1,280) % 9,973 = 1,068. On a miss the loop
                // leaves slot at the free slot where the new code is stored.
                size_t slot = HashOf(current, byte);
                int found = -1;
                while (m_hash[slot] != kFree) {
                    const uint16_t code = m_hash[slot];
                    if (m_prefix[code] == current && m_suffix[code] == byte) {
                        found = code;
                        break;
                    }
                    slot = (slot + kHashStep) % kHashSize;
                }
                if (found >= 0) {
                    current = found;
                    continue;
                }
                // On a miss the string so far goes out at the width in force before the new code
                // is added.
                Emit(current);
                // When the table is full no code is added and newCode stays at kFree, which
                // exceeds every 12-bit value and so triggers the clear below.
                int newCode = kFree;
                if (m_nextCode < kMaxCodes) {
                    newCode = m_nextCode++;
                    m_prefix[newCode] = static_cast<uint16_t>(current);
                    m_suffix[newCode] = byte;
                    m_hash[slot] = static_cast<uint16_t>(newCode);
                }
                current = byte;
                // Example: with codes 9 bits wide, adding code 512 makes every later code 10 bits
                // wide.
                if (newCode > (1 << m_codeBits) - 1) {
                    // At 12 bits the table is full. The clear code goes out at 12 bits, then Clear
                    // resets the table, the next code and the width, while current keeps the byte
                    // that starts the next string.
                    if (m_codeBits == kMaxCodeBits) {
                        Emit(clearCode);
                        Clear(clearCode);
                    } else {
                        ++m_codeBits;
                    }
                }
            }
        }
        // The unfinished string, if any pixel was read, is the last data code; an image with no
        // pixels writes only clear and end.
        if (current >= 0)
            Emit(current);
        Emit(endCode);
        // Emit leaves fewer than 8 bits pending; they go out as one last byte padded with zero
        // bits.
        if (m_bitCount > 0)
            PutByte(static_cast<uint8_t>(m_bits));
        // Sends the last partial sub-block; the zero-length terminator comes from
        // GifCompressImage.
        FlushBlock();
        return m_failed ? kGifWriteFailed : kGifOk;
    }

private:
    // Shifts the byte above the low 8 bits, XORs it with the prefix code, and reduces the result
    // modulo the table size.
    static size_t HashOf(int prefix, uint8_t byte)
    {
        return static_cast<size_t>(static_cast<unsigned>(prefix) ^ (static_cast<unsigned>(byte) << 8)) % kHashSize;
    }

    // The pixel values, clear and end take codes 0 to clearCode + 1, so new codes start after
    // them; the width restarts at one bit over the minimum code size.
    void Clear(int clearCode)
    {
        std::fill(m_hash.begin(), m_hash.end(), kFree);
        m_nextCode = clearCode + 2;
        m_codeBits = m_minCodeSize + 1;
    }

    // Packs the code above the pending bits, least significant bit first, and sends each complete
    // byte. At most 7 bits stay pending, so even a 12-bit code needs no more than 19 bits of the
    // accumulator.
    void Emit(int code)
    {
        m_bits |= static_cast<uint32_t>(code) << m_bitCount;
        m_bitCount += m_codeBits;
        while (m_bitCount >= 8) {
            PutByte(static_cast<uint8_t>(m_bits & 0xFF));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }

    // Index 0 of m_block is kept for the length, so data bytes sit at 1 to 255; a full sub-block
    // is sent before the next byte goes in.
    void PutByte(uint8_t byte)
    {
        if (m_blockLength == 255)
            FlushBlock();
        m_block[++m_blockLength] = byte;
    }

    // Prefixes the sub-block with its length and writes it in one call; after a failure no further
    // sub-blocks are written.
    void FlushBlock()
    {
        if (m_blockLength == 0 || m_failed)
            return;
        m_block[0] = static_cast<uint8_t>(m_blockLength);
        if (!m_sink.Write(std::span<const uint8_t>(m_block.data(), m_blockLength + 1)))
            m_failed = true;
        m_blockLength = 0;
    }

    ByteSink& m_sink;
    int m_minCodeSize;
    int m_codeBits = 0;
    int m_nextCode = 0;
    std::vector<uint16_t> m_hash;
    std::vector<uint16_t> m_prefix;
    std::vector<uint8_t> m_suffix;
    // Bits not yet sent, oldest in the lowest bits; m_bitCount says how many there are.
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    std::array<uint8_t, 256> m_block{}; // length byte, then up to 255 data bytes
    // Count of data bytes in m_block, 0 to 255.
    size_t m_blockLength = 0;
    // Set by the first failed write and reported by Compress.
    bool m_failed = false;
};

GifEncoder::GifEncoder() = default;
GifEncoder::~GifEncoder() = default;

// Headers and extensions go straight to the sink; m_sink is set by GifCreate, which must come
// first.
int GifEncoder::Put(std::span<const uint8_t> bytes)
{
    return m_sink->Write(bytes) ? kGifOk : kGifWriteFailed;
}

// Picks the smallest table of 2 to 256 entries that holds the colours: 217 colours give 8 bits and
// 256 entries, and an empty list gives 2 entries.
int GifEncoder::GifCreate(std::span<const uint32_t> colours, ByteSink& sink, int width, int height)
{
    m_sink = &sink;
    m_tableBits = 1;
    while ((size_t{1} << m_tableBits) < colours.size() && m_tableBits < 8)
        ++m_tableBits;
    const size_t tableSize = size_t{1} << m_tableBits;
    try {
        m_colourTable.assign(tableSize * 3, 0);
    } catch (const std::bad_alloc&) {
        return kGifNoMemory;
    }
    for (size_t i = 0; i < colours.size() && i < tableSize; ++i) {
        // A COLORREF holds red in its low byte, then green, then blue; GIF stores red, green and
        // blue in that order.
        m_colourTable[i * 3] = static_cast<uint8_t>(colours[i]);
        m_colourTable[i * 3 + 1] = static_cast<uint8_t>(colours[i] >> 8);
        m_colourTable[i * 3 + 2] = static_cast<uint8_t>(colours[i] >> 16);
    }

    std::vector<uint8_t> header = {'G', 'I', 'F', '8', '7', 'a'};
    PutLittleEndian16(header, width);
    PutLittleEndian16(header, height);
    constexpr int kColourResolution = 8;
    // Packed field: bit 7 says a global table follows, bits 4 to 6 hold the resolution minus 1,
    // and bits 0 to 2 hold the table bits minus 1. For 8 table bits that is 0x80 | 0x70 | 7 =
    // 0xF7.
    header.push_back(static_cast<uint8_t>(0x80 | ((kColourResolution - 1) << 4) | (m_tableBits - 1)));
    header.push_back(0); // background index
    header.push_back(0); // aspect
    return Put(header);
}

// Needs GifCreate just before: the global colour table written here has to follow the screen
// descriptor that GifCreate wrote.
int GifEncoder::GifCompressImage(const GifImageView& image)
{
    if (int result = Put(m_colourTable); result != kGifOk)
        return result;
    // Graphic control extension: transparent index 255, which no pixel of the fixed table uses.
    std::vector<uint8_t> head = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0xFF, 0x00, 0x2C};
    // The bytes are the extension introducer, the label, block size 4, a flags byte with only the
    // transparency bit set, a zero delay, the index and a terminator. 0x2C then starts the image
    // descriptor, whose left and top are 0.
    PutLittleEndian16(head, 0);
    PutLittleEndian16(head, 0);
    PutLittleEndian16(head, image.width);
    PutLittleEndian16(head, image.height);
    head.push_back(0); // no local table, not interlaced
    // GIF allows no minimum code size below 2, so a 1-bit table still codes with 2: clear code 4,
    // with codes starting 3 bits wide.
    const int minCodeSize = std::max(m_tableBits, 2);
    head.push_back(static_cast<uint8_t>(minCodeSize));
    if (int result = Put(head); result != kGifOk)
        return result;

    // The string table is allocated per image; a failed allocation is returned as kGifNoMemory
    // instead of passing on as an exception.
    std::unique_ptr<Lzw> lzw;
    try {
        lzw = std::make_unique<Lzw>(*m_sink, minCodeSize);
    } catch (const std::bad_alloc&) {
        return kGifNoMemory;
    }
    if (int result = lzw->Compress(image); result != kGifOk)
        return result;
    // A zero-length sub-block ends the image data.
    static constexpr uint8_t kTerminator = 0;
    return Put(std::span<const uint8_t>(&kTerminator, 1));
}

// An empty text is refused because a zero-length sub-block would read as the end of the extension;
// more than 255 bytes would not fit one sub-block's length byte.
int GifEncoder::GifWriteComment(std::string_view text)
{
    if (text.empty() || text.size() > 255)
        return kGifWriteFailed;
    // Extension introducer, comment label, then one sub-block: its length, the text and a zero
    // terminator.
    std::vector<uint8_t> block = {0x21, 0xFE, static_cast<uint8_t>(text.size())};
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
    return Put(block);
}

// Frees the colour table and writes the trailer; after this GifCompressImage would write no colour
// table.
int GifEncoder::GifClose()
{
    m_colourTable.clear();
    m_colourTable.shrink_to_fit();
    static constexpr uint8_t kTrailer = 0x3B;
    return Put(std::span<const uint8_t>(&kTrailer, 1));
}
