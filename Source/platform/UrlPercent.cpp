// Percent escapes of the address library.
//
// The model form must decode to itself, so AppendModelForm decides from byte values alone and
// judges UTF-8 on the bytes as they will read after decoding, whether each came raw or escaped.
#include "platform/UrlPercent.h"

#include "platform/AsciiCase.h"

#include <array>
#include <vector>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsHexDigit(unsigned char c)
{
    return AsciiHexValue(c) >= 0;
}

bool IsContinuation(std::string_view text, size_t pos, unsigned char low, unsigned char high)
{
    if (pos >= text.size())
        return false;
    auto b = static_cast<unsigned char>(text[pos]);
    return b >= low && b <= high;
}

bool IsControl(unsigned char b)
{
    return b < 0x20 || b == 0x7F;
}

// Bytes that the wire form and the Encode mode escape.
constexpr std::array<bool, 256> kUnsafeBytes = [] {
    std::array<bool, 256> unsafe{};
    for (size_t b = 0; b < 256; ++b)
        unsafe[b] = b <= 0x20 || b >= 0x7F;
    for (unsigned char c : std::string_view("\"<>\\^`{|}"))
        unsafe[c] = true;
    return unsafe;
}();

// Decoded bytes that stay escaped: turning them raw would make data a delimiter (or, for '\',
// a '/' on the next pass), or put a control byte into the text.
bool KeptEscaped(unsigned char b, bool keepColon)
{
    switch (b) {
    case '/':
    case '?':
    case '#':
    case '%':
    case '&':
    case '=':
    case '+':
    case '\\':
        return true;
    case ':':
        return keepColon;
    default:
        return IsControl(b);
    }
}

enum class Origin : unsigned char { Raw, Decoded, KeptEscape };

} // namespace

size_t Utf8CharLength(std::string_view text, size_t pos)
{
    auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return IsContinuation(text, pos + 1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
        unsigned char high = b == 0xED ? 0x9F : 0xBF;
        return IsContinuation(text, pos + 1, low, high) && IsContinuation(text, pos + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        unsigned char low = b == 0xF0 ? 0x90 : 0x80;
        unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
        return IsContinuation(text, pos + 1, low, high) && IsContinuation(text, pos + 2, 0x80, 0xBF) &&
                       IsContinuation(text, pos + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

bool StartsEscape(std::string_view text, size_t pos)
{
    return pos + 2 < text.size() && text[pos] == '%' && IsHexDigit(text[pos + 1]) && IsHexDigit(text[pos + 2]);
}

void AppendEscape(std::string& out, unsigned char byte)
{
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

void AppendModelForm(std::string& out, std::string_view part, bool keepColon, bool escapeLonePercent)
{
    bool plain = true;
    for (char c : part)
        plain = plain && c != '%' && c >= 0x20 && c < 0x7F;
    if (plain) {
        out += part;
        return;
    }

    // The bytes the part stands for, each with where it came from.
    std::string bytes;
    std::vector<Origin> origins;
    bytes.reserve(part.size());
    origins.reserve(part.size());
    for (size_t i = 0; i < part.size(); ++i) {
        if (StartsEscape(part, i)) {
            auto b = static_cast<unsigned char>(AsciiHexValue(part[i + 1]) * 16 + AsciiHexValue(part[i + 2]));
            bytes += static_cast<char>(b);
            origins.push_back(KeptEscaped(b, keepColon) ? Origin::KeptEscape : Origin::Decoded);
            i += 2;
        } else {
            bytes += part[i];
            origins.push_back(Origin::Raw);
        }
    }

    // Where a raw '%' that starts no escape was written: hex digits decoded right after it
    // would make it start one on the next pass, so they stay escaped.
    size_t lonePercent = std::string::npos;
    auto extendsLonePercent = [&] {
        return lonePercent != std::string::npos &&
               (lonePercent + 1 == out.size() ||
                (lonePercent + 2 == out.size() && IsHexDigit(static_cast<unsigned char>(out.back()))));
    };

    out.reserve(out.size() + bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (origins[i] == Origin::KeptEscape) {
            AppendEscape(out, b);
        } else if (b < 0x80) {
            bool escape = IsControl(b) || (b == '%' && escapeLonePercent) ||
                          (origins[i] == Origin::Decoded && IsHexDigit(b) && extendsLonePercent());
            if (escape) {
                AppendEscape(out, b);
                continue;
            }
            if (b == '%')
                lonePercent = out.size();
            out += static_cast<char>(b);
        } else if (size_t length = Utf8CharLength(bytes, i)) {
            out.append(bytes, i, length);
            i += length - 1;
        } else {
            AppendEscape(out, b);
        }
    }
}

void AppendRepairedAsWritten(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (IsControl(b)) {
            AppendEscape(out, b);
        } else if (b < 0x80) {
            out += text[i];
        } else if (size_t length = Utf8CharLength(text, i)) {
            out.append(text, i, length);
            i += length - 1;
        } else {
            AppendEscape(out, static_cast<unsigned char>(text[i]));
        }
    }
}

void AppendPercentEncoded(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (kUnsafeBytes[b] || (b == '%' && !StartsEscape(text, i)))
            AppendEscape(out, b);
        else
            out += static_cast<char>(b);
    }
}

void AppendFullyDecoded(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (StartsEscape(text, i)) {
            out += static_cast<char>(AsciiHexValue(text[i + 1]) * 16 + AsciiHexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
}
