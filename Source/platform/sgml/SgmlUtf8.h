// UTF-8 as the markup stream holds it: strict decoding, the characters XML allows, encoding.
// (qv_platform has UTF-8 helpers of its own, but the parser program links only this module.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sgml_utf8 {

// The characters an XML document may hold: tab, LF, CR and from U+0020 up, less the
// surrogates, U+FFFE and U+FFFF.
inline bool IsXmlChar(uint32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return c < 0xD800 || (c > 0xDFFF && c < 0xFFFE) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the strict UTF-8 character at text[pos] (no overlong forms, surrogates or
// values above U+10FFFF) and its code point; 0 when the bytes there are not one.
size_t Decode(std::string_view text, size_t pos, uint32_t& codePoint);

// The text is strict UTF-8 of characters XML allows.
bool IsXmlText(std::string_view text);

// Appends a character; one XML does not allow becomes U+FFFD.
void AppendXmlChar(std::string& out, uint32_t c);

} // namespace sgml_utf8
