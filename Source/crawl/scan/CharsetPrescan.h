// The encoding a page declares for itself, found as browsers find it before they parse: a
// byte-order mark, else a meta element (charset, or http-equiv Content-Type with its content) in
// the page's first 1,024 bytes, read by the prescan of the HTML standard (comments and other
// tags skipped, attribute values quoted or not).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kCharsetPrescanBytes = 1024;

// "utf-8", "utf-16le" or "utf-16be" for a byte-order mark at the start; "" otherwise.
std::string_view ByteOrderMarkCharset(std::string_view bytes);

// The label a meta element in the first kCharsetPrescanBytes names, in lower case ("" when none
// does). A UTF-16 label reads as "utf-8", as the standard has it: bytes a prescan can read are
// not UTF-16.
std::string PrescanMetaCharset(std::string_view bytes);
