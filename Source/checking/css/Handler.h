// The interfaces between the style-sheet engine and its user: the handler that receives the
// parse as callbacks, and the parse context through which a handler reads positions and input
// (the parser, or a scripted stand-in in tests).
#pragma once

#include <cstdint>
#include <string_view>

#include "checking/css/Records.h"

namespace css {

// Callbacks of one parse, all on the parsing thread, in source order. StartDocument comes first
// and EndDocument last; every StartSelector and StartMedia is paired with its end, also after
// errors and at the end of the input. Declarations of "@page" and "@font-face" arrive through
// Property with no rule set open. A callback may throw: the exception leaves Parse and nothing
// leaks.
class Handler {
public:
    virtual ~Handler() = default;

    virtual void StartDocument() {}
    virtual void EndDocument() {}
    // "@import" before any rule set, "@media", "@page" or "@font-face". defaultNs is always empty.
    virtual void ImportStyle(const MediaList& media, std::string_view uri, std::string_view defaultNs,
                             const Location& loc)
    {
        (void)media, (void)uri, (void)defaultNs, (void)loc;
    }
    virtual void StartSelector(const SelectorList& selectors) { (void)selectors; }
    virtual void EndSelector(const SelectorList& selectors) { (void)selectors; }
    // name as written (escapes decoded); terms may be empty (a value of other tokens only).
    virtual void Property(std::string_view name, const Location& nameLoc, const std::vector<Term>& terms,
                          bool important)
    {
        (void)name, (void)nameLoc, (void)terms, (void)important;
    }
    virtual void StartMedia(const MediaList& media, const Location& loc) { (void)media, (void)loc; }
    virtual void EndMedia(const MediaList& media) { (void)media; }
    // A syntax error; the parse context's CurrentLocation says where. Called once per
    // construct dropped, never while the parser skips.
    virtual void Error() {}
    // Nesting too deep to follow: the parse ends after this, its open constructs closed.
    virtual void UnrecoverableError() { Error(); }
    // The sheet has more value terms than the parser was told to read (Parser::SetMaxTerms):
    // the parse ends after this as at the end of the input, without an error; the declaration
    // being read is not delivered.
    virtual void TermLimit() {}
};

// What a handler may ask while it is being called.
class ParseContext {
public:
    virtual ~ParseContext() = default;

    // Inside Error(): the start of the token where the error was found (of the unterminated
    // string or comment that caused it; the end of input for an unexpected end). Elsewhere: the
    // next token not yet read.
    virtual Location CurrentLocation() const = 0;
    // The input from offset to its end; empty beyond it.
    virtual std::string_view InputFrom(int64_t offset) const = 0;
    // The number of bytes InputFrom(offset) holds.
    virtual int64_t BytesLeft(int64_t offset) const = 0;
};

} // namespace css
