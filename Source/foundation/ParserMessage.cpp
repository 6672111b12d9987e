// MapParserMessage.
#include "foundation/ParserMessage.h"

namespace {

constexpr std::string_view kBisonSyntax = "syntax error";
constexpr std::string_view kBisonExhausted = "memory exhausted";

} // namespace

std::string MapParserMessage(std::string_view bisonMessage)
{
    // The text after the 12-character prefix is appended unchanged, so "syntax error, unexpected
    // X" becomes "parse error, unexpected X".
    if (bisonMessage.starts_with(kBisonSyntax))
        return "parse error" + std::string(bisonMessage.substr(kBisonSyntax.size()));
    // Only an exact match is mapped; a longer text that starts this way is returned as it is.
    if (bisonMessage == kBisonExhausted)
        return "parser stack overflow";
    return std::string(bisonMessage);
}
