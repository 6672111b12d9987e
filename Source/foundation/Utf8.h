// The strict UTF-8 decoder, validator and repairer that every text conversion and escaper
// shares, and the safe cut for byte limits.
//
// Invalid: overlong forms, surrogates, values above U+10FFFF and cut sequences. Each maximal
// invalid subpart becomes one U+FFFD, so "ED A0 80" gives three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
inline constexpr char32_t kReplacementCodePoint = 0xFFFD;

// One decoding step: a valid character of `length` bytes, or (valid false) a maximal invalid
// subpart of `length` bytes that stands for one U+FFFD. length is at least 1.
struct Utf8Char {
    char32_t codePoint;
    uint32_t length;
    bool valid;
};

// Decodes the character that starts at text[pos]; pos must be inside the text.
Utf8Char DecodeUtf8Char(std::string_view text, size_t pos);

// Position of the first byte of the first invalid sequence, or npos when the text is valid.
size_t FindInvalidUtf8(std::string_view text, size_t from = 0);

inline bool IsValidUtf8(std::string_view text)
{
    return FindInvalidUtf8(text) == std::string_view::npos;
}

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// Appends text with every maximal invalid subpart replaced by U+FFFD.
void AppendRepairedUtf8(std::string& out, std::string_view text);

// The text with every maximal invalid subpart replaced by U+FFFD; valid text comes back unchanged.
std::string RepairUtf8(std::string_view text);

// The longest prefix of at most maxBytes bytes that does not end inside a UTF-8 character.
std::string_view Utf8Truncate(std::string_view text, size_t maxBytes);
