// The XML and HTML escapers: one pass over the input, unchanged runs appended whole.
#include "foundation/Escape.h"

#include <array>
#include <atomic>

#include "foundation/TextConvert.h"
#include "foundation/Utf8.h"

namespace {

std::atomic<UrlCanonicalizer> g_canonicalizer{nullptr};

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendPercentByte(std::string& out, unsigned char byte)
{
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// What XmlEscape does with each byte: copy it, drop it, write its reference, or (high bytes)
// check the UTF-8 sequence it starts.
enum class XmlByte : uint8_t { Copy, Drop, Reference, Multibyte };

constexpr std::array<XmlByte, 256> MakeXmlByteTable()
{
    std::array<XmlByte, 256> table{};
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x80)
            table[b] = XmlByte::Multibyte;
        else if (b == 9 || b == 10 || b == 13 || b == '"' || b == '&' || b == '\'' || b == '<' || b == '>')
            table[b] = XmlByte::Reference;
        else if (b < 0x20)
            table[b] = XmlByte::Drop;
        else
            table[b] = XmlByte::Copy;
    }
    return table;
}

constexpr std::array<XmlByte, 256> kXmlBytes = MakeXmlByteTable();

std::string_view XmlReference(unsigned char byte)
{
    switch (byte) {
    case 9: return "&#9;";
    case 10: return "&#10;";
    case 13: return "&#13;";
    case '"': return "&#34;";
    case '&': return "&#38;";
    case '\'': return "&#39;";
    case '<': return "&#60;";
    default: return "&#62;";
    }
}

} // namespace

std::string XmlEscape(const char* text)
{
    return text != nullptr ? XmlEscape(std::string_view(text)) : std::string();
}

std::string XmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 16);
    size_t run = 0; // start of the bytes not yet appended
    size_t pos = 0;
    while (pos < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[pos]);
        XmlByte kind = kXmlBytes[byte];
        if (kind == XmlByte::Copy) {
            ++pos;
            continue;
        }
        if (kind == XmlByte::Multibyte) {
            Utf8Char c = DecodeUtf8Char(text, pos);
            // U+FFFE and U+FFFF are valid UTF-8 but no XML character.
            if (c.valid && c.codePoint != 0xFFFE && c.codePoint != 0xFFFF) {
                pos += c.length;
                continue;
            }
            out.append(text.substr(run, pos - run));
            out.append(kUtf8Replacement);
            pos += c.length;
            run = pos;
            continue;
        }
        out.append(text.substr(run, pos - run));
        if (kind == XmlByte::Reference)
            out.append(XmlReference(byte));
        ++pos;
        run = pos;
    }
    out.append(text.substr(run));
    return out;
}

std::string XmlEscapeUrl(std::string_view address)
{
    std::string out;
    out.reserve(address.size() + address.size() / 8 + 16);
    for (char c : address) {
        unsigned char byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out.append("&quot;"); break;
        case '&': out.append("&amp;"); break;
        case '\'': out.append("&apos;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        default:
            if (byte >= 0x21 && byte <= 0x7E)
                out += c;
            else
                AppendPercentByte(out, byte);
        }
    }
    return out;
}

void SetUrlCanonicalizer(UrlCanonicalizer canonicalizer)
{
    g_canonicalizer.store(canonicalizer);
}

std::string CanonicalizeUrlText(std::string_view address, int protocolKind)
{
    std::string text = Utf8ToOs(address);
    if (UrlCanonicalizer canonicalizer = g_canonicalizer.load()) {
        uint32_t flags = protocolKind == 2 ? kCanonicalizeDecodeNoEncode : 0;
        // Decoding may turn %XX into bytes that are no UTF-8.
        if (std::optional<std::string> canonical = canonicalizer(text, flags))
            text = OsToUtf8(*canonical);
    }
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

std::string EscapeUrlForHtml(std::string_view address)
{
    std::string out;
    out.reserve(address.size() + address.size() / 8 + 16);
    size_t pos = 0;
    while (pos < address.size()) {
        unsigned char byte = static_cast<unsigned char>(address[pos]);
        if (byte >= 0x80) {
            Utf8Char c = DecodeUtf8Char(address, pos);
            if (c.valid)
                out.append(address.substr(pos, c.length));
            else
                out.append(kUtf8Replacement);
            pos += c.length;
            continue;
        }
        switch (byte) {
        case '&': out.append("&amp;"); break;
        case '\'': out.append("&#39;"); break;
        case '"': out.append("&quot;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                AppendPercentByte(out, byte);
            else
                out += static_cast<char>(byte);
        }
        ++pos;
    }
    return out;
}

std::string CanonicalizeUrlForHtml(std::string_view address, int protocolKind)
{
    return EscapeUrlForHtml(CanonicalizeUrlText(address, protocolKind));
}
