// Text of any bytes as one printable line, for test messages and golden files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// A backslash, CR, LF and tab become \\, \r, \n and \t, the quote character (when one is given)
// gets a backslash before it, and other control bytes and bytes from 0x7F up become \xHH.
inline std::string EscapedText(std::string_view text, char quote = '\0')
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\' || (quote != '\0' && c == static_cast<unsigned char>(quote))) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}
