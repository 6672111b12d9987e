// The head of an HTTP response as the HTTP client layer read it: status line, header lines in
// arrival order and the raw block, in place of the platform's header queries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileTime.h"

// Header lines as (name, value) pairs in order; duplicates and letter case as they came.
using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

// The text without the spaces and tabs that may surround a header value.
std::string_view TrimHttpBlanks(std::string_view text);

struct ResponseHead {
    int status = 0;      // 0 when no status could be read
    std::string reason;  // the reason phrase, possibly empty
    std::string version; // "HTTP/1.1"
    // Values are the text after the ':' with the leading blank kept.
    HttpHeaderList headers;
    // The status line and every header line, each ended by CR LF.
    std::string raw;

    // The first value of the header, compared without case, as stored.
    std::optional<std::string_view> Find(std::string_view name) const;
    // The same without the blanks around it.
    std::optional<std::string> Value(std::string_view name) const;
    // No value when absent, not a plain decimal number, or given twice with different values.
    std::optional<uint64_t> ContentLength() const;
    // The header as an HTTP date; no value when absent or not a date.
    std::optional<FILETIME> Date(std::string_view name) const;

    // Starts the head over from a status line ("HTTP/1.1 200 OK"); false when it is not one,
    // which leaves status 0.
    bool StartBlock(std::string_view statusLine);
    // Adds one header line; a line that starts with a blank continues the previous value.
    void AddLine(std::string_view line);
};
