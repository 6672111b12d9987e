// The style-sheet parser: the core syntax of CSS 2.1 with its rules for recovering from errors,
// written by hand over the tokenizer. It checks syntax only: property names and values are
// never validated. What it delivers and where it reports errors:
//
//   rule set                  StartSelector, its declarations through Property, EndSelector
//   "@media" (any prelude)    StartMedia, its rule sets and nested at-rules, EndMedia
//   "@page", "@font-face"     their declarations through Property, no rule set open
//   "@import" string or url() [media] ';' before any rule set, "@media", "@page" or
//                             "@font-face": ImportStyle
//   "@charset" "..." ';'      ignored at offset 0 only
//   other at-rules            skipped with their block or up to their ';', no error
//   "<!--" and "-->"          ignored between statements
//
// Error() once per dropped construct, at the token where the construct failed: a rule set whose
// selectors do not parse (dropped with its block), a stray '}' or ';' between statements (dropped
// up to and including the next block), a declaration that is not "name: value" or has anything
// after "!important" (dropped to its ';' or the block's '}'), a value holding a string that met a
// line end, a bad url(), or a stray ')', ']', "<!--" or "-->" of its own, an "@media", "@page" or
// "@font-face" without a block or with such a token before it, an "@import" that is malformed,
// late or inside a block, an "@charset" anywhere but at the start. The end of the input inside an open construct closes it (a
// declaration that is whole once closed is still delivered) and gives one Error(), at the open
// string or comment, else at the end. Nesting of (), [] and {} deeper than 256 levels gives
// UnrecoverableError() and ends the parse as the end of the input would. Nothing recurses
// deeper than that limit, and every step consumes input: time and memory are linear.
//
// Input: the sheet's bytes as UTF-8 when they are valid UTF-8, else as windows-1252; a leading
// UTF-8 byte-order mark is dropped. "@charset" and the HTTP charset are not consulted.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "checking/css/Handler.h"

namespace css {

class Parser : public ParseContext {
public:
    // The whole file's bytes; null when it cannot be read.
    static std::unique_ptr<Parser> FromFile(const std::string& path);
    // A copy of the bytes.
    static std::unique_ptr<Parser> FromBuffer(std::string_view bytes);

    ~Parser() override;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Runs the parse into handler; a parser parses once (later calls do nothing). A callback's
    // exception leaves through here.
    void Parse(Handler& handler);
    // The most value terms (function arguments included) the parse builds; the one past them
    // ends it (Handler::TermLimit). 0, the default: no bound.
    void SetMaxTerms(size_t maxTerms) { m_maxTerms = maxTerms; }

    Location CurrentLocation() const override;
    std::string_view InputFrom(int64_t offset) const override;
    int64_t BytesLeft(int64_t offset) const override;

    // The decoded text that offsets index.
    std::string_view Text() const { return m_text; }

private:
    explicit Parser(std::string text);

    class Run;
    std::string m_text;
    bool m_parsed = false;
    size_t m_maxTerms = 0;
    Run* m_run = nullptr; // while Parse runs
    Location m_endLocation;
};

// The nesting depth of (), [] and {} the parser follows.
inline constexpr size_t kMaxNesting = 256;

} // namespace css
