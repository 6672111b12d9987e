// Parsing of HTTP date texts (Date, Last-Modified, Expires), in place of the platform's HTTP
// time conversion. Formatting is FormatHttpDate in foundation/FileTime.h.
//
// Only the FILETIME type and constants of foundation/FileTime.h are used here, so the platform
// library does not link against foundation.
#pragma once

#include <optional>
#include <string_view>

#include "platform/FileTime.h"

// The time of an RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94
// 08:49:37 GMT") or asctime ("Sun Nov  6 08:49:37 1994") date. Names compare without case, the
// weekday is not checked against the date, and "GMT", "UTC" or a "+hhmm" offset may follow.
// nullopt for "0", "-1", empty text, anything else and years outside 1601-9999.
std::optional<FILETIME> ParseHttpDate(std::string_view text);
