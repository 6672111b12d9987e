// The system's character-set converter, standing in for the Windows multi-byte conversion:
// decodes legacy 8-bit and multi-byte encodings into UTF-8 through glibc iconv.
//
// Only the converters of this enumeration are ever opened; no name from page text reaches
// iconv_open. UTF-8 and UTF-16 are not here: foundation decodes those with its own code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class SystemCharset : uint8_t {
    Ascii,
    Ibm866,
    Iso8859_1,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_9,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    MacCyrillic,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    Gbk,
    Gb18030,
    Big5Hkscs,
    Cp950,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Count
};

// The iconv name of a converter (for logs and tests).
const char* SystemCharsetName(SystemCharset charset);

// Decodes bytes from the charset into UTF-8. A byte the charset cannot decode becomes U+FFFD
// and is skipped; a sequence cut off at the end becomes one U+FFFD. Each call starts in the
// initial shift state. Safe to call from any thread.
std::string SystemCharsetToUtf8(SystemCharset charset, std::string_view bytes);
