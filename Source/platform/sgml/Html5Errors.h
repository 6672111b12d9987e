// The kinds of HTML5 parse errors the markup stream carries: our own names for the faults the
// HTML5 tree builder reports that are faults under the HTML Living Standard (what the builder
// reports for valid markup is never written). The checker raises each kind as the rule
// "W3cHtml5-" + its name; NoDtd is the note that the page names no document type definition
// and becomes "W3cHtml188". The numbers are part of the stream: add kinds at the end.
#pragma once

#include <cstdint>
#include <string_view>

enum class Html5ErrorKind : uint8_t {
    NoDtd = 0,
    MissingDoctype,
    BadDoctype,
    MisplacedDoctype,
    InvalidDoctype,
    EofInDoctype,
    NullCharacter,
    CharRefWithoutDigits,
    CharRefWithoutSemicolon,
    InvalidCharRef,
    UnknownCharRef,
    ProcessingInstruction,
    EofInTag,
    InvalidTagStart,
    MissingEndTagName,
    EofInScript,
    InvalidAttributeName,
    MissingAttributeValue,
    InvalidUnquotedValue,
    MissingSpaceBetweenAttributes,
    DuplicateAttribute,
    UnexpectedSolidus,
    BogusComment,
    EofInComment,
    EmptyCommentClosed,
    IncorrectlyClosedComment,
    UnexpectedEndTag,
    UnexpectedStartTag,
    UnexpectedText,
    EofWithOpenElements,
    SelfClosingNonVoid,
    Count, // not a kind
};

// The kind's name ("DuplicateAttribute"); "" for a value that is no kind.
std::string_view Html5ErrorName(Html5ErrorKind kind);
