// Small ASCII text helpers of the site model: prefixes and suffixes without case, lower-case
// copies and trimming. Letters other than A-Z compare exactly, as addresses need.
#pragma once

#include <string>
#include <string_view>

#include "platform/AsciiCase.h"

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

inline bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

inline std::string LowerAsciiCopy(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = AsciiLower(c);
    return lower;
}

inline std::string_view TrimAsciiWhiteSpace(std::string_view text)
{
    while (!text.empty() && IsAsciiWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsAsciiWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}
