// The style-sheet tokenizer: token kinds and spans, escapes, line and column counting, long
// tokens.
#include <gtest/gtest.h>

#include <string>

#include "CssTrace.h"
#include "checking/css/Tokenizer.h"

namespace {

using css::TokenType;

// Short labels for the Tokens traces. The final "?" covers a value outside the listed enumerators.
const char* Name(TokenType type)
{
    switch (type) {
    case TokenType::Ident: return "ident";
    case TokenType::AtKeyword: return "at";
    case TokenType::String: return "string";
    case TokenType::BadString: return "bad-string";
    case TokenType::Hash: return "hash";
    case TokenType::Number: return "number";
    case TokenType::Percentage: return "percentage";
    case TokenType::Dimension: return "dimension";
    case TokenType::Uri: return "uri";
    case TokenType::BadUri: return "bad-uri";
    case TokenType::UnicodeRange: return "range";
    case TokenType::Cdo: return "cdo";
    case TokenType::Cdc: return "cdc";
    case TokenType::Colon: return ":";
    case TokenType::Semicolon: return ";";
    case TokenType::LeftBrace: return "{";
    case TokenType::RightBrace: return "}";
    case TokenType::LeftParen: return "(";
    case TokenType::RightParen: return ")";
    case TokenType::LeftBracket: return "[";
    case TokenType::RightBracket: return "]";
    case TokenType::Space: return "s";
    case TokenType::Comment: return "comment";
    case TokenType::Function: return "function";
    case TokenType::Includes: return "~=";
    case TokenType::DashMatch: return "|=";
    case TokenType::PrefixMatch: return "^=";
    case TokenType::SuffixMatch: return "$=";
    case TokenType::SubstringMatch: return "*=";
    case TokenType::Delim: return "delim";
    case TokenType::End: return "end";
    }
    return "?";
}

// Lists the kinds whose text Tokens prints in parentheses. Dimension and Percentage are printed
// separately, together with their unit. Punctuation kinds print only their label.
bool HasValue(TokenType type)
{
    switch (type) {
    case TokenType::Ident:
    case TokenType::AtKeyword:
    case TokenType::String:
    case TokenType::BadString:
    case TokenType::Hash:
    case TokenType::Number:
    case TokenType::Uri:
    case TokenType::BadUri:
    case TokenType::UnicodeRange:
    case TokenType::Function:
    case TokenType::Delim:
        return true;
    default:
        return false;
    }
}

// Tokens as kind(value) separated by blanks; white space as "s"; an unterminated token marked '!'.
std::string Tokens(std::string_view text)
{
    css::Tokenizer tokenizer(text);
    std::string out;
    // Next returns End at the end of the input; End ends the loop and is never printed.
    for (css::Token token = tokenizer.Next(); token.type != TokenType::End; token = tokenizer.Next()) {
        if (!out.empty())
            out += ' ';
        out += Name(token.type);
        // Value and unit are printed separately, so "1.5em" prints as dimension(1.5|em).
        if (token.type == TokenType::Dimension || token.type == TokenType::Percentage)
            out += "(" + tokenizer.Value(token) + "|" + tokenizer.Unit(token) + ")";
        else if (HasValue(token.type))
            out += "(" + tokenizer.Value(token) + ")";
        if (token.unterminated)
            out += '!';
    }
    return out;
}

// A sign is not part of a number: "-2" is delim(-) followed by number(2). "1." stops before the
// '.', and "1e3" is a number with the unit "e3". A string cut by a line end is a bad-string, and
// that line end leaves no space token. A string cut by end of input is a string marked '!'. A bad
// url keeps its raw text as its value, and "u+" without hex digits is not a range.
TEST(CssTokenizer, TokenKinds)
{
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"a-b _c --d -e -- -->", "ident(a-b) s ident(_c) s ident(--d) s ident(-e) s ident(--) s cdc"},
        {"<!-- @media @-x @ #a1 #-b # .5 1. 1.5em 50% 1e3 -2",
         "cdo s at(media) s at(-x) s delim(@) s hash(a1) s hash(-b) s delim(#) s number(.5) s number(1) delim(.) s "
         "dimension(1.5|em) s percentage(50|%) s dimension(1|e3) s delim(-) number(2)"},
        {"\"a\" 'b\"c' \"d\ne", "string(a) s string(b\"c) s bad-string(d) s ident(e)"},
        {"\"open", "string(open)!"},
        {"url(a.png) URL( \"b c\" ) url() url(a b) url(a\"b) c url(x",
         "uri(a.png) s uri(b c) s uri() s bad-uri(url(a b)) s bad-uri(url(a\"b)) s ident(c) s uri(x)!"},
        {"url(x", "uri(x)!"},
        {"url('x", "uri(x)!"},
        {"rgb( f(x) u+0-7f U+4?" "? u+ u+x", "function(rgb) s function(f) ident(x) ) s range(u+0-7f) s range(U+4?" "?) s ident(u) "
                                          "delim(+) s ident(u) delim(+) ident(x)"},
        {"~= |= ^= $= *= ~ | ^ $ * + > , / ! =", "~= s |= s ^= s $= s *= s delim(~) s delim(|) s delim(^) s delim($) s "
                                                 "delim(*) s delim(+) s delim(>) s delim(,) s delim(/) s delim(!) s delim(=)"},
        {"a/**/b /* x", "ident(a) comment ident(b) s comment!"},
        {"{}()[]:;", "{ } ( ) [ ] : ;"},
        {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5", "ident(\xC3\xA9t\xC3\xA9) s ident(\xE6\x97\xA5)"},
        {"\\ a\\\n\\", "ident( a) delim(\\) s delim(\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
    // The input is built with an explicit length, so the NUL byte is part of it. The NUL comes
    // back as a one-character delim between two idents, and the 26-byte expected string carries it
    // too.
    EXPECT_EQ(Tokens(std::string_view("a\0b", 3)), std::string("ident(a) delim(\0) ident(b)", 26));
}

// A hex escape takes up to six digits plus one following blank, with CR LF counting as one blank.
// Zero, a surrogate such as D800 and anything above 10FFFF decode to U+FFFD; "\1234567" is six
// digits too large, then a plain '7'. A backslash before any other character yields that
// character. A trailing backslash, or one before a line end, yields nothing.
TEST(CssTokenizer, Escapes)
{
    struct Case {
        const char* raw;
        const char* decoded;
    } cases[] = {
        {"\\41 b", "Ab"},           {"\\41  b", "A b"},        {"\\000041b", "Ab"},
        {"\\41\r\nb", "Ab"},        {"\\0", "\xEF\xBF\xBD"},   {"\\D800x", "\xEF\xBF\xBDx"},
        {"\\110000", "\xEF\xBF\xBD"}, {"\\10FFFF", "\xF4\x8F\xBF\xBF"}, {"\\\"\\\\\\g", "\"\\g"},
        {"\\\xC3\xA9", "\xC3\xA9"}, {"a\\\nb", "ab"},          {"a\\\r\nb", "ab"},
        {"a\\", "a"},              {"\\1234 5", "\xE1\x88\xB4" "5"}, {"\\1234567", "\xEF\xBF\xBD" "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(css::DecodeEscapes(c.raw), c.decoded);
    }
    // The blank after a hex escape belongs to it.
    EXPECT_EQ(Tokens("\\31 a#\\7a -\\2d x #\\7a  y"), "ident(1a) hash(z--x) s hash(z) s ident(y)");
}

TEST(CssTokenizer, LinesEndAtLineFeedsAndColumnsCountCodePoints)
{
    // CR LF is one line end; a lone CR or FF ends no line; tab, "é" and "日" are one column each.
    std::string text = "a\r\nb\rc\td\xC3\xA9 \xE6\x97\xA5 e\fz\n\n y";
    css::Tokenizer tokenizer(text);
    std::string out;
    for (css::Token token = tokenizer.Next(); token.type != TokenType::End; token = tokenizer.Next())
        if (token.type != TokenType::Space)
            out += tokenizer.Value(token) + " " + css_test::FormatLocation(token.loc) + "\n";
    EXPECT_EQ(out, "a 1:1@0\n"
                   "b 2:1@3\n"
                   "c 2:3@5\n"
                   "d\xC3\xA9 2:5@7\n"
                   "\xE6\x97\xA5 2:8@11\n"
                   "e 2:10@15\n"
                   "z 2:12@17\n"
                   "y 4:2@21\n");
    EXPECT_EQ(tokenizer.Next().loc, (css::Location{4, 3, 22}));
}

// Each filler is 70 × 1024 = 71680 bytes. Every case must come back as a single token, followed
// directly by End. A comment's value keeps its delimiters, while a string's or a url's value drops
// them.
TEST(CssTokenizer, LongTokensAreOneTokenEach)
{
    const std::string filler(70 * 1024, 'x');
    struct Case {
        std::string text;
        TokenType type;
        std::string value;
    } cases[] = {
        {"\"" + filler + "\\\"\"", TokenType::String, filler + "\""},
        {"/*" + filler + "*/", TokenType::Comment, "/*" + filler + "*/"},
        {filler + "\\41", TokenType::Ident, filler + "A"},
        {"url(" + filler + ")", TokenType::Uri, filler},
    };
    for (const Case& c : cases) {
        css::Tokenizer tokenizer(c.text);
        css::Token token = tokenizer.Next();
        EXPECT_EQ(token.type, c.type);
        EXPECT_EQ(tokenizer.Value(token), c.value);
        // end is a byte offset one past the token, so matching the text size shows that nothing
        // was left over.
        EXPECT_EQ(token.end, c.text.size());
        EXPECT_EQ(tokenizer.Next().type, TokenType::End);
    }
}

} // namespace
