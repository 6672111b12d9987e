// The style-sheet tokenizer: the core token set of CSS 2.1 over a UTF-8 text, by hand, one
// pass, each token in time linear in its length. Token texts are spans of the text; escapes are
// decoded only on request (Value), and only for tokens that hold a backslash.
//
// Widenings over CSS 2.1, so that current sheets tokenize as they are meant: identifiers may
// begin with "--"; "^=", "$=" and "*=" are tokens. Numbers stay CSS 2.1 ("1e3" is 1 with the unit
// "e3"). Every byte of 0x80 and above is a name character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "checking/css/Records.h"

namespace css {

enum class TokenType : uint8_t {
    Ident,
    AtKeyword,
    String,
    BadString, // a string that met an unescaped line end (which it does not include)
    Hash,
    Number,
    Percentage,
    Dimension,
    Uri,
    BadUri, // url( that is not one string or one unquoted address; runs to its ')'
    UnicodeRange,
    Cdo, // <!--
    Cdc, // -->
    Colon,
    Semicolon,
    LeftBrace,
    RightBrace,
    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    Space,
    Comment,
    Function, // name and '('
    Includes,       // ~=
    DashMatch,      // |=
    PrefixMatch,    // ^=
    SuffixMatch,    // $=
    SubstringMatch, // *=
    Delim,          // one other character
    End,
};

struct Token {
    TokenType type = TokenType::End;
    bool escaped = false;      // the value holds a backslash
    bool unterminated = false; // a string, comment or url( closed by the end of the input
    size_t start = 0;          // the token's bytes [start, end)
    size_t end = 0;
    // The value's bytes: string and url( contents; the name of a hash, at-keyword or function;
    // the numeral of a number, percentage or dimension (its unit follows up to end); else the
    // whole token.
    size_t valueStart = 0;
    size_t valueEnd = 0;
    Location loc;
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text);

    // The next token; End at the end of the input, again at every call after it.
    Token Next();

    std::string_view Text() const { return m_text; }
    std::string_view Raw(const Token& token) const { return m_text.substr(token.start, token.end - token.start); }
    // The token's value with its escapes decoded.
    std::string Value(const Token& token) const;
    // A dimension's unit, decoded.
    std::string Unit(const Token& token) const;
    // Where a string or comment left open by the end of the input began; none otherwise.
    const std::optional<Location>& OpenAtEnd() const { return m_openAtEnd; }

private:
    Location LocationAt(size_t offset);
    bool IsValidEscape(size_t pos) const;
    bool IsNameStart(size_t pos) const;
    bool IdentStarts(size_t pos) const;
    size_t SkipEscape(size_t pos) const;
    size_t ConsumeName(size_t pos, bool& escaped) const;
    void ConsumeString(Token& token, size_t pos);
    void ConsumeIdentLike(Token& token);
    void ConsumeUri(Token& token, size_t pos);
    void ConsumeNumber(Token& token);
    bool ConsumeUnicodeRange(Token& token);

    std::string_view m_text;
    size_t m_pos = 0;
    // Location tracking moves forward only: every byte is counted once.
    size_t m_trackOffset = 0;
    int64_t m_trackLine = 1; // unsaturated
    int64_t m_trackColumn = 1;
    Location m_track;
    std::optional<Location> m_openAtEnd;
};

// Decodes the escapes of a span of style-sheet text: '\' and 1-6 hex digits (and one white-space
// character after them, CR LF counting as one) give that code point (0, surrogates and values above
// U+10FFFF give U+FFFD); '\' and a line end give nothing (a continued string); '\' and any other
// character give that character; a '\' at the very end gives nothing.
std::string DecodeEscapes(std::string_view raw);

} // namespace css
