// Percent escapes of the address library: the selective decoding of the model form, the
// encoding of unsafe bytes and the strict UTF-8 check both need. Internal to the library.
//
// The platform library cannot use foundation's UTF-8 code, so the small check lives here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length of the valid UTF-8 character that starts at text[pos] (1 for ASCII); 0 when the bytes
// there are no valid character (overlong, surrogate, above U+10FFFF, cut off, stray).
size_t Utf8CharLength(std::string_view text, size_t pos);

// True when text[pos] is '%' followed by two hex digits.
bool StartsEscape(std::string_view text, size_t pos);

// Appends "%XX" with upper-case hex digits.
void AppendEscape(std::string& out, unsigned char byte);

// Appends a path, query or user-info part in the model form: escapes decoded except those of
// '/', '?', '#', '%', '&', '=', '+', '\' (and ':' when keepColon), control bytes and bytes that do
// not form UTF-8, which are written as upper-case escapes. Raw control bytes and raw bytes that
// are no UTF-8 are escaped too, so the result is UTF-8 without controls, which no trimming can
// change. The result decodes to itself. escapeLonePercent writes a '%' that starts no escape as
// "%25", as the encoded form needs.
void AppendModelForm(std::string& out, std::string_view part, bool keepColon, bool escapeLonePercent = false);

// Appends text as written, with only control bytes and bytes that are no UTF-8 escaped.
void AppendRepairedAsWritten(std::string& out, std::string_view text);

// Appends text with bytes <= 0x20 or >= 0x7F, '"', '<', '>', '\', '^', '`', '{', '|', '}' and a
// '%' that starts no escape percent-encoded: printable ASCII.
void AppendPercentEncoded(std::string& out, std::string_view text);

// Appends text with every valid escape decoded; other bytes as they are.
void AppendFullyDecoded(std::string& out, std::string_view text);
