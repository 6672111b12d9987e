// The names of the HTML5 parse error kinds.
#include "platform/sgml/Html5Errors.h"

#include <array>

namespace {

constexpr std::array<std::string_view, static_cast<size_t>(Html5ErrorKind::Count)> kNames = {
    "no-dtd",
    "missing-doctype",
    "bad-doctype",
    "misplaced-doctype",
    "invalid-doctype",
    "eof-in-doctype",
    "null-character",
    "invalid-character",
    "char-ref-without-digits",
    "char-ref-without-semicolon",
    "invalid-char-ref",
    "unknown-char-ref",
    "processing-instruction",
    "eof-in-tag",
    "invalid-tag-start",
    "missing-end-tag-name",
    "eof-in-script",
    "invalid-attribute-name",
    "missing-attribute-value",
    "invalid-unquoted-value",
    "missing-space-between-attributes",
    "duplicate-attribute",
    "unexpected-solidus",
    "bogus-comment",
    "eof-in-comment",
    "empty-comment-closed",
    "incorrectly-closed-comment",
    "unexpected-end-tag",
    "unexpected-start-tag",
    "unexpected-text",
    "eof-with-open-elements",
    "self-closing-non-void",
};

} // namespace

std::string_view Html5ErrorName(Html5ErrorKind kind)
{
    auto index = static_cast<size_t>(kind);
    return index < kNames.size() ? kNames[index] : std::string_view();
}
