// Conversions between the three text forms of the system (Os, UTF-8, wide) and decoding of
// page text from its declared charset or a Windows code-page number.
//
// "Os" text is the system code page, which is UTF-8 here; "wide" text is UTF-16 and is only
// needed at boundaries that want it. Every result is a whole string: there are no buffer limits.
// Invalid input never fails a conversion: it becomes U+FFFD. Never put a file path that will be
// opened through these: paths are bytes, and repair would change them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Os (UTF-8) text to UTF-8, repaired. A null pointer gives "".
std::string OsToUtf8(const char* text);
std::string OsToUtf8(std::string_view text);

// UTF-8 to Os text, repaired. A null pointer gives "".
std::string Utf8ToOs(const char* text);
std::string Utf8ToOs(std::string_view text);

// Os text to UTF-16; characters above U+FFFF become surrogate pairs. A null pointer gives "".
std::u16string OsToWide(const char* text);
std::u16string OsToWide(std::string_view text);

// UTF-16 to Os or UTF-8 text; an unpaired surrogate becomes U+FFFD. A null pointer gives "".
std::string WideToOs(const char16_t* text);
std::string WideToOs(std::u16string_view text);
std::string WideToUtf8(const char16_t* text);
std::string WideToUtf8(std::u16string_view text);

// A zero-terminated UTF-16 string handed over by the browser boundary; null gives "".
std::string BstrToUtf8(const char16_t* text);

// A zero-terminated text as a string object, unchanged; null gives "".
std::string MakeStdString(const char* text);

// Decodes text in a Windows code page (1250-1258, 874, 932, 936, 949, 950, 20127, 20866,
// 21866, 28591-28599, 28603, 28605, 51932, 54936, 1200, 1201). 0 (the system code page),
// 65001 and unknown numbers mean UTF-8, repaired.
std::string CodePageToUtf8(uint32_t codePage, std::string_view bytes);

// Decodes page text by the charset its headers or meta tag declared, the way browsers read
// the label. An empty, unknown or UTF-8 label keeps valid UTF-8 and reads anything else as
// windows-1252. The result is always valid UTF-8.
std::string CharsetToUtf8(std::string_view charset, std::string_view bytes);
