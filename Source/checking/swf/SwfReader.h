// CSwfReader: reads a movie's bytes: little-endian integers, bit fields (most significant bit
// first), strings, and the skippers of the geometry records.
//
// Every read stays inside the movie's data and inside the current bound, the end of the tag or
// record being read. A read that would pass the bound throws SwfBoundEnd: the handler of that tag
// or record ends and the caller goes on after it. A read that would pass the end of the data
// throws SwfDataEnd: the movie is cut, and the conversion fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

struct SwfDataEnd {};
struct SwfBoundEnd {};

class CSwfReader {
public:
    static constexpr uint64_t kNoBound = std::numeric_limits<uint64_t>::max();

    // The movie's data, borrowed; the position goes to 0 and the bound away.
    void Reset(const uint8_t* data, uint64_t size);

    uint64_t GetPos() const { return m_pos; }
    // Any position, also one past the bound or the data: the next read then throws.
    void SetPos(uint64_t pos)
    {
        m_pos = pos;
        m_bitsLeft = 0;
    }
    uint64_t GetBound() const { return m_bound; }

    // Byte-aligned reads; each drops what is left of a partly read byte.
    uint8_t UI8();
    uint16_t UI16();
    uint32_t UI32();
    int16_t SI16();
    void Skip(uint64_t count);
    // Up to the NUL, which is passed; without one, up to the bound when it lies inside the data.
    std::string_view String();

    // An unsigned bit field of any width; a value too large for 64 bits comes back as the largest.
    uint64_t UB(unsigned bits);
    void SkipBits(uint64_t bits);
    // Drops the rest of a partly read byte.
    void Align() { m_bitsLeft = 0; }

    void SkipRect();
    void SkipMatrix();
    void SkipColorTransform(bool withAlpha);

    // Narrows the bound to end (never widens it) for its lifetime.
    class BoundScope {
    public:
        BoundScope(CSwfReader& reader, uint64_t end) : m_reader(reader), m_saved(reader.m_bound)
        {
            if (end < m_saved)
                reader.m_bound = end;
        }
        ~BoundScope() { m_reader.m_bound = m_saved; }
        BoundScope(const BoundScope&) = delete;
        BoundScope& operator=(const BoundScope&) = delete;

    private:
        CSwfReader& m_reader;
        uint64_t m_saved;
    };

private:
    // Throws unless count bytes can be read at the position.
    void Need(uint64_t count) const
    {
        uint64_t end = m_bound < m_size ? m_bound : m_size;
        if (m_pos > end || count > end - m_pos)
            Overrun();
    }
    [[noreturn]] void Overrun() const;
    uint64_t LoadLittle(unsigned width);

    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;
    uint64_t m_bound = kNoBound;
    // The bit reader: the byte being read and how many of its bits are left.
    uint8_t m_bitByte = 0;
    unsigned m_bitsLeft = 0;
};
