// The strict UTF-8 decoder, validator and repairer, and the safe cut.
#include "foundation/Utf8.h"

#include <cstring>

namespace {

inline unsigned char ByteAt(std::string_view text, size_t pos)
{
    return static_cast<unsigned char>(text[pos]);
}

inline bool IsContinuation(unsigned char byte)
{
    // Continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
    return (byte & 0xC0) == 0x80;
}

// True when the eight bytes at p are all ASCII.
inline bool IsAsciiWord(const char* p)
{
    uint64_t word;
    // memcpy reads the eight bytes without needing alignment; the caller checks that eight remain.
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

} // namespace

Utf8Char DecodeUtf8Char(std::string_view text, size_t pos)
{
    unsigned char lead = ByteAt(text, pos);
    if (lead < 0x80)
        return {lead, 1, true};
    // The first continuation byte has a narrower range after E0, ED, F0 and F4: that is what
    // rules out overlong forms, surrogates and values above U+10FFFF.
    unsigned need;
    char32_t codePoint;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms, so they fall to the last branch with F5 to FF and
    // stray continuations, each one byte of U+FFFD.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        codePoint = lead & 0x0F;
        // After E0 the range A0 to BF rejects values below U+0800; after ED the cap 9F rejects
        // D800 to DFFF.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        codePoint = lead & 0x07;
        // F0 needs at least 90 to pass U+FFFF; F4 is capped at 8F to stay at or below U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {kReplacementCodePoint, 1, false};
    }
    for (unsigned i = 1; i <= need; ++i) {
        // The length i covers the lead and the continuations that were good so far: ED A0 80 stops
        // at A0 with length 1, then A0 and 80 each give length 1, three U+FFFD in all.
        if (pos + i >= text.size())
            return {kReplacementCodePoint, i, false};
        unsigned char byte = ByteAt(text, pos + i);
        if (byte < low || byte > high)
            return {kReplacementCodePoint, i, false};
        // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {codePoint, need + 1, true};
}

size_t FindInvalidUtf8(std::string_view text, size_t from)
{
    size_t pos = from;
    const size_t size = text.size();
    while (pos < size) {
        // Eight ASCII bytes are skipped in one test when eight remain.
        if (pos + 8 <= size && IsAsciiWord(text.data() + pos)) {
            pos += 8;
            continue;
        }
        if (ByteAt(text, pos) < 0x80) {
            ++pos;
            continue;
        }
        Utf8Char c = DecodeUtf8Char(text, pos);
        if (!c.valid)
            return pos;
        pos += c.length;
    }
    return std::string_view::npos;
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = kReplacementCodePoint;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void AppendRepairedUtf8(std::string& out, std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t bad = FindInvalidUtf8(text, pos);
        if (bad == std::string_view::npos) {
            out.append(text.substr(pos));
            return;
        }
        out.append(text.substr(pos, bad - pos));
        out.append(kUtf8Replacement);
        // Skips exactly the subpart the decoder reported, at least one byte, so each subpart gives
        // one U+FFFD and the loop always advances.
        pos = bad + DecodeUtf8Char(text, bad).length;
    }
}

std::string RepairUtf8(std::string_view text)
{
    size_t bad = FindInvalidUtf8(text);
    if (bad == std::string_view::npos)
        return std::string(text);
    std::string out;
    // Each invalid byte grows to at most three.
    out.reserve(text.size() + 16);
    // The valid prefix is copied as it is; only the rest is scanned again.
    out.append(text.substr(0, bad));
    AppendRepairedUtf8(out, text.substr(bad));
    return out;
}

std::string_view Utf8Truncate(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // Find the last lead byte among the (at most three) bytes before the cut; when the
    // sequence it starts reaches past the cut, drop it whole.
    size_t lead = cut;
    // Example: "a E2 82 AC" cut at 3 steps back over 82 to E2, whose length 3 ends past 3, so the
    // result is "a". A maxBytes of 0 skips the loop and gives an empty view.
    while (lead > 0 && cut - lead < 3) {
        --lead;
        if (!IsContinuation(ByteAt(text, lead))) {
            if (lead + DecodeUtf8Char(text, lead).length > cut)
                cut = lead;
            break;
        }
    }
    return text.substr(0, cut);
}
