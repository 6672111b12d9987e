// The packed rule file "current.ruleset": the 11 bytes "KRUL ROT13" and a zero, one byte of any
// value, then a zlib stream (RFC 1950) whose inflated content is the rule document in UTF-8.
// Nothing else is transformed: "ROT13" is only part of the signature.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char kRuleFileSignature[11] = {'K', 'R', 'U', 'L', ' ', 'R', 'O', 'T', '1', '3', '\0'};
inline constexpr size_t kRuleFileHeaderSize = 12;
// The inflated document may not pass this size, so a small file cannot claim gigabytes.
inline constexpr size_t kRuleFileTextLimit = size_t{64} << 20;
// Reads and inflates in chunks of this size.
inline constexpr size_t kRuleFileChunk = 4096;

enum class RuleFileError {
    None,
    Open,      // the file cannot be opened
    Header,    // fewer than 12 bytes, or another signature
    Read,      // a read failed
    Stream,    // zlib refused the stream (damaged, not zlib, needs a dictionary)
    Truncated, // the input ended before the end of the stream
    TooLarge,  // the inflated text passes kRuleFileTextLimit
};

// The inflated text of a packed rule file; bytes after the end of the stream are ignored.
RuleFileError ReadRuleFileText(const std::string& path, std::string& text);
// A short English text for the log.
std::string_view DescribeRuleFileError(RuleFileError error);
