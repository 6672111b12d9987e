// Strict UTF-8 for the markup stream.
#include "platform/sgml/SgmlUtf8.h"

namespace sgml_utf8 {

// Reads text[pos] before any size check, so pos must be below text.size(). Example: C3 A9 has lead
// C3 and length 2, and the code point is (0x03 << 6) | 0x29 = U+00E9.
size_t Decode(std::string_view text, size_t pos, uint32_t& codePoint)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads C0 and C1 could only encode values below U+0080 (overlong), and leads above F4 only
    // values beyond U+10FFFF, so both fall to the return of 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range does the strict checks. After E0 it must be A0..BF, which
        // rejects overlong three-byte forms. After ED it must be 80..9F, which rejects the
        // surrogates D800..DFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 the second byte must be 90..BF, which rejects overlong forms. After F4 it must
        // be 80..8F, which stops at U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - pos < length || byte(1) < low || byte(1) > high)
        return 0;
    // Keeps the lead's payload bits: 0xFF >> 3 = 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    codePoint = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        // Byte 1 was already held to low..high, which lies inside 80..BF, so only the later bytes
        // need the plain continuation test.
        if (i > 1 && (byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    return length;
}

bool IsXmlText(std::string_view text)
{
    // An empty text passes.
    for (size_t pos = 0; pos < text.size();) {
        uint32_t c = 0;
        size_t length = Decode(text, pos, c);
        if (length == 0 || !IsXmlChar(c))
            return false;
        pos += length;
    }
    return true;
}

void AppendXmlChar(std::string& out, uint32_t c)
{
    // Replaced before encoding, so surrogates and values above U+10FFFF never reach the branches
    // below.
    if (!IsXmlChar(c))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace sgml_utf8
