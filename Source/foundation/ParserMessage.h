// The one mapping from bison's parser messages to the texts the parsers log.
#pragma once

#include <string>
#include <string_view>

// "syntax error" (and its verbose forms "syntax error, ...") becomes "parse error" (", ..."),
// "memory exhausted" (the stack limit) becomes "parser stack overflow"; other texts are kept.
std::string MapParserMessage(std::string_view bisonMessage);
