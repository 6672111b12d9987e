// Letter case of Unicode text, standing in for the system's multi-byte lower-case conversion:
// the simple case mapping of the Unicode character database, one code point at a time, over
// Qt Core's tables. The process locale (which Qt sets from the environment) never plays a part.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 text with every code point replaced by its simple lower-case mapping ("ÄBC" gives
// "äbc"); a code point without one stays. Invalid bytes come back as U+FFFD.
std::string Utf8ToLower(std::string_view text);
