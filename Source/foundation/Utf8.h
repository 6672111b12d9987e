// UTF-8 helpers needed before the text-conversion module: the safe cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest prefix of at most maxBytes bytes that does not end inside a UTF-8 character.
std::string_view Utf8Truncate(std::string_view text, size_t maxBytes);
