// Text conversions: Os and UTF-8 (the same form here, repaired), UTF-16 by our own code, and
// legacy encodings through the system converter, chosen only from the tables below.
#include "foundation/TextConvert.h"

#include <algorithm>
#include <unordered_map>

#include "foundation/Utf8.h"
#include "platform/Charset.h"

namespace {

// How a declared charset or code page is decoded.
enum class DecodeKind : uint8_t {
    // Also the fallback for any unknown, empty or over-long label in LookUpCharset.
    Utf8OrWestern, // valid UTF-8 stays, anything else is read as windows-1252
    // The fallback for any code page missing from kCodePages.
    Utf8,          // repaired
    Utf16LE,
    Utf16BE,
    // Empty input stays empty.
    Replacement, // encodings browsers refuse: the whole text is one U+FFFD
    UserDefined, // x-user-defined: high bytes to U+F780..U+F7FF
    System,      // the system converter
};

// charset is read only when kind is System. For the other kinds the Windows1252 default goes
// unused.
struct Decoder {
    DecodeKind kind;
    SystemCharset charset = SystemCharset::Windows1252;
};

// Shorthand for the System entries in the tables below.
constexpr Decoder System(SystemCharset charset)
{
    return {DecodeKind::System, charset};
}

// The labels browsers accept (the WHATWG Encoding Standard), blank-separated per decoder.
// ISO-8859-1 and ASCII mean windows-1252 as in browsers, GBK is read by the GB18030 decoder
// (its superset), and EUC-KR and Shift_JIS by the Windows code pages browsers really use.
struct LabelGroup {
    Decoder decoder;
    // Lookups are made in lower case only, so labels must be written in lower case here.
    std::string_view labels;
};

// Each label must appear only once. LabelMap uses emplace, so a repeated label would keep only its
// first group.
const LabelGroup kLabelGroups[] = {
    {{DecodeKind::Utf8OrWestern},
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8 ansi_x3.4-1968 ascii us-ascii"},
    {System(SystemCharset::Ibm866), "866 cp866 csibm866 ibm866"},
    {System(SystemCharset::Iso8859_2),
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {System(SystemCharset::Iso8859_3),
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {System(SystemCharset::Iso8859_4),
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {System(SystemCharset::Iso8859_5),
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {System(SystemCharset::Iso8859_6),
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {System(SystemCharset::Iso8859_7),
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {System(SystemCharset::Iso8859_8),
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual csiso88598i iso-8859-8-i logical"},
    {System(SystemCharset::Iso8859_10), "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {System(SystemCharset::Iso8859_13), "iso-8859-13 iso8859-13 iso885913"},
    {System(SystemCharset::Iso8859_14), "iso-8859-14 iso8859-14 iso885914"},
    {System(SystemCharset::Iso8859_15), "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {System(SystemCharset::Iso8859_16), "iso-8859-16"},
    {System(SystemCharset::Koi8R), "cskoi8r koi koi8 koi8-r koi8_r"},
    {System(SystemCharset::Koi8U), "koi8-ru koi8-u"},
    {System(SystemCharset::Macintosh), "csmacintosh mac macintosh x-mac-roman"},
    {System(SystemCharset::Windows874), "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {System(SystemCharset::Windows1250), "cp1250 windows-1250 x-cp1250"},
    {System(SystemCharset::Windows1251), "cp1251 windows-1251 x-cp1251"},
    {System(SystemCharset::Windows1252),
     "cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 "
     "latin1 windows-1252 x-cp1252"},
    {System(SystemCharset::Windows1253), "cp1253 windows-1253 x-cp1253"},
    {System(SystemCharset::Windows1254),
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {System(SystemCharset::Windows1255), "cp1255 windows-1255 x-cp1255"},
    {System(SystemCharset::Windows1256), "cp1256 windows-1256 x-cp1256"},
    {System(SystemCharset::Windows1257), "cp1257 windows-1257 x-cp1257"},
    {System(SystemCharset::Windows1258), "cp1258 windows-1258 x-cp1258"},
    {System(SystemCharset::MacCyrillic), "x-mac-cyrillic x-mac-ukrainian"},
    {System(SystemCharset::Gb18030),
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk gb18030"},
    {System(SystemCharset::Big5Hkscs), "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {System(SystemCharset::EucJp), "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {System(SystemCharset::Iso2022Jp), "csiso2022jp iso-2022-jp"},
    {System(SystemCharset::ShiftJis), "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {System(SystemCharset::EucKr),
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    {{DecodeKind::Replacement}, "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {{DecodeKind::Utf16BE}, "unicodefffe utf-16be"},
    {{DecodeKind::Utf16LE}, "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {{DecodeKind::UserDefined}, "x-user-defined"},
};

// Longer cleaned labels cannot be in the table; they are not even lower-cased.
constexpr size_t kMaxLabelLength = 32;

const std::unordered_map<std::string_view, Decoder>& LabelMap()
{
    // Built once on first use. The keys are views into the string literals above, which live for
    // the whole program.
    static const auto map = [] {
        std::unordered_map<std::string_view, Decoder> labels;
        for (const LabelGroup& group : kLabelGroups) {
            std::string_view rest = group.labels;
            while (!rest.empty()) {
                // find gives npos for the last label, and min turns that into the remaining
                // length.
                size_t end = std::min(rest.find(' '), rest.size());
                labels.emplace(rest.substr(0, end), group.decoder);
                // Drops the label and its following space. For the last label end + 1 passes the
                // size, so min empties rest and the loop ends.
                rest.remove_prefix(std::min(end + 1, rest.size()));
            }
        }
        return labels;
    }();
    return map;
}

struct CodePage {
    uint32_t number;
    Decoder decoder;
};

// Code page numbers mapped to decoders, searched linearly. 936 uses the system GBK and 28591 the
// system ISO-8859-1, unlike the labels gbk and iso-8859-1 in the table above.
const CodePage kCodePages[] = {
    {874, System(SystemCharset::Windows874)},
    {932, System(SystemCharset::ShiftJis)},
    {936, System(SystemCharset::Gbk)},
    {949, System(SystemCharset::EucKr)},
    {950, System(SystemCharset::Cp950)},
    {1200, {DecodeKind::Utf16LE}},
    {1201, {DecodeKind::Utf16BE}},
    {1250, System(SystemCharset::Windows1250)},
    {1251, System(SystemCharset::Windows1251)},
    {1252, System(SystemCharset::Windows1252)},
    {1253, System(SystemCharset::Windows1253)},
    {1254, System(SystemCharset::Windows1254)},
    {1255, System(SystemCharset::Windows1255)},
    {1256, System(SystemCharset::Windows1256)},
    {1257, System(SystemCharset::Windows1257)},
    {1258, System(SystemCharset::Windows1258)},
    {20127, System(SystemCharset::Ascii)},
    {20866, System(SystemCharset::Koi8R)},
    {21866, System(SystemCharset::Koi8U)},
    {28591, System(SystemCharset::Iso8859_1)},
    {28592, System(SystemCharset::Iso8859_2)},
    {28593, System(SystemCharset::Iso8859_3)},
    {28594, System(SystemCharset::Iso8859_4)},
    {28595, System(SystemCharset::Iso8859_5)},
    {28596, System(SystemCharset::Iso8859_6)},
    {28597, System(SystemCharset::Iso8859_7)},
    {28598, System(SystemCharset::Iso8859_8)},
    {28599, System(SystemCharset::Iso8859_9)},
    {28603, System(SystemCharset::Iso8859_13)},
    {28605, System(SystemCharset::Iso8859_15)},
    {51932, System(SystemCharset::EucJp)},
    {54936, System(SystemCharset::Gb18030)},
};

bool IsLabelTrim(char c)
{
    // The whitespace of header values plus both quote marks, so a quoted "utf-8" is unwrapped.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '"' || c == '\'';
}

// Trims both ends only. Inner blanks stay, and LookUpCharset cuts at them.
std::string_view TrimLabel(std::string_view label)
{
    while (!label.empty() && IsLabelTrim(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && IsLabelTrim(label.back()))
        label.remove_suffix(1);
    return label;
}

// A declared charset as a header or meta tag gives it ("\"UTF-8\"; x=y") reduced to the bare,
// lower-case label.
Decoder LookUpCharset(std::string_view charset)
{
    std::string_view label = TrimLabel(charset);
    // Cuts at the first separator and trims again, so a closing quote before it goes too. For
    // example, "\"UTF-8\"; x=y" first trims to UTF-8"; x=y, is then cut to UTF-8" and finally
    // trimmed to UTF-8.
    label = TrimLabel(label.substr(0, std::min(label.find_first_of(";, \t\n\f\r"), label.size())));
    // Over 32 bytes cannot match any label, so lower-casing is skipped and the default decoder is
    // used.
    if (label.size() > kMaxLabelLength)
        return {DecodeKind::Utf8OrWestern};
    std::string lower(label);
    // ASCII-only lower-casing, independent of the C locale. For example, UTF-8 becomes utf-8,
    // which finds Utf8OrWestern.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const auto& map = LabelMap();
    auto it = map.find(lower);
    // An unknown label falls back to UTF-8 or windows-1252 instead of failing.
    return it != map.end() ? it->second : Decoder{DecodeKind::Utf8OrWestern};
}

Decoder LookUpCodePage(uint32_t codePage)
{
    for (const CodePage& entry : kCodePages)
        if (entry.number == codePage)
            return entry.decoder;
    // Any number not in the table, 0 included, is read as repaired UTF-8.
    return {DecodeKind::Utf8};
}

// UTF-16 code units to UTF-8; unit(i) gives the i-th unit.
template <typename Unit> void AppendUtf16(std::string& out, size_t count, Unit unit)
{
    for (size_t i = 0; i < count; ++i) {
        char32_t c = unit(i);
        // ASCII is appended as one byte, skipping AppendUtf8.
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // A high surrogate combines only with an immediately following low one. For example, D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // AppendUtf8 turns an unpaired surrogate into U+FFFD.
        AppendUtf8(out, c);
    }
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
    // Whole units only. A trailing odd byte becomes one U+FFFD after them.
    size_t count = bytes.size() / 2;
    // In big-endian order the first byte of each pair is the high half, so bytes 00 41 give unit
    // 0x41; in little-endian the same bytes give 0x4100.
    if (bigEndian)
        AppendUtf16(out, count, [&](size_t i) { return (byte(2 * i) << 8) | byte(2 * i + 1); });
    else
        AppendUtf16(out, count, [&](size_t i) { return byte(2 * i) | (byte(2 * i + 1) << 8); });
    if (bytes.size() % 2 != 0)
        out.append(kUtf8Replacement);
    return out;
}

std::string UserDefinedToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        // Bytes below 0x80 are ASCII. 0x80 maps to U+F780 and 0xFF to U+F7FF.
        if (b < 0x80)
            out += c;
        else
            AppendUtf8(out, 0xF780 + (b - 0x80));
    }
    return out;
}

bool IsSevenBit(std::string_view bytes)
{
    // True for empty input, so empty text takes the ASCII shortcut in Decode.
    return std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string Decode(const Decoder& decoder, std::string_view bytes)
{
    switch (decoder.kind) {
    case DecodeKind::Utf16LE:
        return Utf16BytesToUtf8(bytes, false);
    case DecodeKind::Utf16BE:
        return Utf16BytesToUtf8(bytes, true);
    case DecodeKind::Replacement:
        // Non-empty text of any length becomes a single U+FFFD, and its bytes are never examined.
        return bytes.empty() ? std::string() : std::string(kUtf8Replacement);
    default:
        break;
    }
    // Every other decoder reads 7-bit text as ASCII, except ISO-2022-JP, whose escape
    // sequences are 7-bit.
    bool asciiCompatible = !(decoder.kind == DecodeKind::System && decoder.charset == SystemCharset::Iso2022Jp);
    // 7-bit text is already valid UTF-8 and is returned unchanged. ISO-2022-JP always goes to the
    // system converter.
    if (asciiCompatible && IsSevenBit(bytes))
        return std::string(bytes);
    switch (decoder.kind) {
    case DecodeKind::Utf8OrWestern:
        // Valid UTF-8 is kept. Otherwise the whole text is decoded as windows-1252, not just the
        // bad bytes; that recursive call skips the 7-bit check and lands in the System case.
        if (IsValidUtf8(bytes))
            return std::string(bytes);
        return Decode(System(SystemCharset::Windows1252), bytes);
    case DecodeKind::UserDefined:
        return UserDefinedToUtf8(bytes);
    case DecodeKind::System: {
        // The system converter's output is UTF-8; checked so the promise does not rest on it.
        std::string out = SystemCharsetToUtf8(decoder.charset, bytes);
        if (!IsValidUtf8(out))
            out = RepairUtf8(out);
        return out;
    }
    default:
        // Reached only by Utf8, the one kind not handled above.
        return RepairUtf8(bytes);
    }
}

} // namespace

std::string OsToUtf8(const char* text)
{
    // Os text is UTF-8 here, so conversion is only a repair. Null gives an empty string.
    return text != nullptr ? RepairUtf8(text) : std::string();
}

std::string OsToUtf8(std::string_view text)
{
    return RepairUtf8(text);
}

std::string Utf8ToOs(const char* text)
{
    // Identical to OsToUtf8, since both forms are UTF-8 here.
    return text != nullptr ? RepairUtf8(text) : std::string();
}

std::string Utf8ToOs(std::string_view text)
{
    return RepairUtf8(text);
}

std::u16string OsToWide(const char* text)
{
    return text != nullptr ? OsToWide(std::string_view(text)) : std::u16string();
}

// Decodes one UTF-8 sequence at a time and writes UTF-16. A code point below 0x10000 becomes one
// unit, and a larger one a surrogate pair: for U+1F600, v = 0xF600 gives units D83D and DE00.
std::u16string OsToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        Utf8Char c = DecodeUtf8Char(text, pos);
        pos += c.length;
        if (c.codePoint < 0x10000) {
            out += static_cast<char16_t>(c.codePoint);
        } else {
            char32_t v = c.codePoint - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string WideToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Surrogate pairs are joined, and unpaired surrogates become U+FFFD through AppendUtf16.
    AppendUtf16(out, text.size(), [&](size_t i) { return static_cast<char32_t>(text[i]); });
    return out;
}

std::string WideToUtf8(const char16_t* text)
{
    return text != nullptr ? WideToUtf8(std::u16string_view(text)) : std::string();
}

std::string WideToOs(std::u16string_view text)
{
    // The Os form is UTF-8, so this is just WideToUtf8.
    return WideToUtf8(text);
}

std::string WideToOs(const char16_t* text)
{
    return WideToUtf8(text);
}

std::string BstrToUtf8(const char16_t* text)
{
    // Reads up to the first zero unit through WideToUtf8. Null gives an empty string.
    return WideToUtf8(text);
}

std::string MakeStdString(const char* text)
{
    // Null gives an empty string. Other text is copied as is, without repair.
    return text != nullptr ? std::string(text) : std::string();
}

std::string CodePageToUtf8(uint32_t codePage, std::string_view bytes)
{
    // The number is looked up in kCodePages; unknown ones are read as repaired UTF-8.
    return Decode(LookUpCodePage(codePage), bytes);
}

std::string CharsetToUtf8(std::string_view charset, std::string_view bytes)
{
    // charset is the raw declared value, quotes and parameters allowed. Unknown labels fall back
    // to UTF-8 or windows-1252.
    return Decode(LookUpCharset(charset), bytes);
}
