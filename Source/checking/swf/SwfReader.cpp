// CSwfReader.
#include "checking/swf/SwfReader.h"

#include <cstring>

void CSwfReader::Reset(const uint8_t* data, uint64_t size)
{
    m_data = data;
    m_size = size;
    // Resetting drops any tag bound, so until one is set again reads are limited only by the
    // data's size.
    m_bound = kNoBound;
    SetPos(0);
}

void CSwfReader::Overrun() const
{
    // A bound inside the data is the end of a tag or record; past the data the movie is cut.
    if (m_bound <= m_size)
        throw SwfBoundEnd{};
    throw SwfDataEnd{};
}

uint64_t CSwfReader::LoadLittle(unsigned width)
{
    Need(width);
    // A whole-byte read discards any bits left from a bit field, so it always starts at the next
    // whole byte.
    m_bitsLeft = 0;
    uint64_t value = 0;
    // Little-endian assembly: the bytes 0x34 0x12 read with width 2 give 0x1234.
    for (unsigned i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(m_data[m_pos + i]) << (8 * i);
    m_pos += width;
    return value;
}

uint8_t CSwfReader::UI8()
{
    return static_cast<uint8_t>(LoadLittle(1));
}

uint16_t CSwfReader::UI16()
{
    return static_cast<uint16_t>(LoadLittle(2));
}

uint32_t CSwfReader::UI32()
{
    return static_cast<uint32_t>(LoadLittle(4));
}

int16_t CSwfReader::SI16()
{
    return static_cast<int16_t>(UI16());
}

void CSwfReader::Skip(uint64_t count)
{
    Need(count);
    m_bitsLeft = 0;
    m_pos += count;
}

std::string_view CSwfReader::String()
{
    Need(1);
    m_bitsLeft = 0;
    // A string may run only to the nearer of the current bound and the data's end.
    uint64_t end = m_bound < m_size ? m_bound : m_size;
    const auto* start = m_data + m_pos;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(start, 0, static_cast<size_t>(end - m_pos)));
    if (nul == nullptr) {
        // A string cut by the end of its tag ends there; one cut by the end of the data is a cut movie.
        if (end == m_size && m_bound > m_size)
            throw SwfDataEnd{};
        m_pos = end;
        // Here start minus m_data equals m_pos, so the view spans the rest of the tag without a
        // terminator; the position now sits at the bound, so the next read overruns.
        return {reinterpret_cast<const char*>(start), static_cast<size_t>(end - (start - m_data))};
    }
    // The position moves past the NUL, but the view leaves it out.
    m_pos = static_cast<uint64_t>(nul - m_data) + 1;
    return {reinterpret_cast<const char*>(start), static_cast<size_t>(nul - start)};
}

uint64_t CSwfReader::UB(unsigned bits)
{
    uint64_t value = 0;
    bool tooLarge = false;
    while (bits > 0) {
        if (m_bitsLeft == 0) {
            Need(1);
            m_bitByte = m_data[m_pos++];
            m_bitsLeft = 8;
        }
        unsigned take = bits < m_bitsLeft ? bits : m_bitsLeft;
        // Bits come most significant first: with m_bitByte 0b10110000 and 8 bits left, taking 3
        // gives 0b101 and leaves 5.
        uint64_t chunk = (m_bitByte >> (m_bitsLeft - take)) & ((1u << take) - 1);
        // Set bits that the shift would push past 64 mark the field as too wide; such a field
        // yields all ones rather than its low 64 bits.
        if ((value >> (64 - take)) != 0)
            tooLarge = true;
        value = (value << take) | chunk;
        m_bitsLeft -= take;
        bits -= take;
    }
    return tooLarge ? ~uint64_t{0} : value;
}

void CSwfReader::SkipBits(uint64_t bits)
{
    // Bits still buffered in m_bitByte cover the skip without moving the position.
    if (bits <= m_bitsLeft) {
        m_bitsLeft -= static_cast<unsigned>(bits);
        return;
    }
    bits -= m_bitsLeft;
    m_bitsLeft = 0;
    uint64_t whole = bits / 8;
    unsigned rest = static_cast<unsigned>(bits % 8);
    // One check covers the whole bytes and the partly used last byte: skipping 20 bits with 3
    // buffered leaves 17, that is 2 whole bytes and 1 bit, so 3 bytes are needed and the third is
    // loaded with 7 bits left.
    Need(whole + (rest != 0 ? 1 : 0));
    m_pos += whole;
    if (rest != 0) {
        m_bitByte = m_data[m_pos++];
        m_bitsLeft = 8 - rest;
    }
}

void CSwfReader::SkipRect()
{
    Align();
    // The 5-bit count gives the width of each of the four fields that follow.
    auto bits = static_cast<unsigned>(UB(5));
    SkipBits(4 * bits);
    Align();
}

void CSwfReader::SkipMatrix()
{
    Align();
    if (UB(1) != 0) // scale
        SkipBits(2 * UB(5));
    if (UB(1) != 0) // rotate and skew
        SkipBits(2 * UB(5));
    SkipBits(2 * UB(5)); // translation
    Align();
}

void CSwfReader::SkipColorTransform(bool withAlpha)
{
    Align();
    bool hasAdd = UB(1) != 0;
    bool hasMult = UB(1) != 0;
    uint64_t bits = UB(4);
    // Each term present adds one field a channel: with both terms, alpha and 8-bit fields, 2 × 4 ×
    // 8 = 64 bits are skipped.
    uint64_t terms = (hasAdd ? 1 : 0) + (hasMult ? 1 : 0);
    SkipBits(terms * (withAlpha ? 4 : 3) * bits);
    Align();
}
