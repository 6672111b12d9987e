// The names of the HTML5 parse error kinds.
#include "platform/sgml/Html5Errors.h"

#include <array>

namespace {

// Names stand in enum order, and the array length follows Count: an extra name fails to compile,
// while a new kind without a name reads as an empty name.
constexpr std::array<std::string_view, static_cast<size_t>(Html5ErrorKind::Count)> kNames = {
    "NoDtd",
    "MissingDoctype",
    "BadDoctype",
    "MisplacedDoctype",
    "InvalidDoctype",
    "EofInDoctype",
    "NullCharacter",
    "CharRefWithoutDigits",
    "CharRefWithoutSemicolon",
    "InvalidCharRef",
    "UnknownCharRef",
    "ProcessingInstruction",
    "EofInTag",
    "InvalidTagStart",
    "MissingEndTagName",
    "EofInScript",
    "InvalidAttributeName",
    "MissingAttributeValue",
    "InvalidUnquotedValue",
    "MissingSpaceBetweenAttributes",
    "DuplicateAttribute",
    "UnexpectedSolidus",
    "BogusComment",
    "EofInComment",
    "EmptyCommentClosed",
    "IncorrectlyClosedComment",
    "UnexpectedEndTag",
    "UnexpectedStartTag",
    "UnexpectedText",
    "EofWithOpenElements",
    "SelfClosingNonVoid",
};

} // namespace

std::string_view Html5ErrorName(Html5ErrorKind kind)
{
    auto index = static_cast<size_t>(kind);
    // Count, or any byte value past it cast to the enum, gives an empty name instead of reading
    // past the array.
    return index < kNames.size() ? kNames[index] : std::string_view();
}
