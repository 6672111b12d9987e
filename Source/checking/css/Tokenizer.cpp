// The style-sheet tokenizer.
#include "checking/css/Tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "foundation/Utf8.h"

namespace css {

namespace {

// These are bit flags OR-ed together per byte in kClasses. A byte may carry several, for example
// 'a' is a name start, a name character and a hex digit.
constexpr uint8_t kNameStart = 1;
constexpr uint8_t kNameChar = 2;
constexpr uint8_t kHex = 4;
constexpr uint8_t kSpace = 8;
constexpr uint8_t kUrlChar = 16; // allowed unquoted in url(...)

constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        uint8_t bits = 0;
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        // Every byte of 0x80 or above counts as a name start (and, below, as a URL character). A
        // UTF-8 character therefore passes byte by byte without being decoded.
        if (letter || c == '_' || c >= 0x80)
            bits |= kNameStart | kNameChar;
        if (digit || c == '-')
            bits |= kNameChar;
        if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            bits |= kHex;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
            bits |= kSpace;
        if ((c > 0x20 && c < 0x7F && c != '"' && c != '\'' && c != '(' && c != ')' && c != '\\') || c >= 0x80)
            bits |= kUrlChar;
        table[static_cast<size_t>(c)] = bits;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline uint8_t ClassOf(char c)
{
    // The cast makes bytes of 0x80 or above index entries 128 to 255 instead of a negative
    // position.
    return kClasses[static_cast<unsigned char>(c)];
}

inline bool IsNewline(char c)
{
    return c == '\n' || c == '\r' || c == '\f';
}

// Bytes of the UTF-8 character whose lead byte is c (the text is valid UTF-8).
inline size_t CharLength(char c)
{
    auto u = static_cast<unsigned char>(c);
    // For example, 0xE2 gives 3 and 0xF0 gives 4. An ASCII byte, or a stray continuation byte,
    // gives 1.
    return u < 0xC0 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
}

} // namespace

Tokenizer::Tokenizer(std::string_view text) : m_text(text) {}

Location Tokenizer::LocationAt(size_t offset)
{
    // Counting resumes from the last offset asked for, so rising offsets cost only the bytes
    // between them. An earlier offset restarts the count from the beginning of the text.
    if (offset < m_trackOffset) { // never asked for by the tokenizer itself
        m_trackOffset = 0;
        m_track = Location{};
        m_trackLine = m_trackColumn = 1;
    }
    // Usually the bytes of one token: a plain loop beats a search for line feeds.
    const auto* p = reinterpret_cast<const unsigned char*>(m_text.data()) + m_trackOffset;
    const auto* end = reinterpret_cast<const unsigned char*>(m_text.data()) + offset;
    int64_t line = m_trackLine;
    int64_t column = m_trackColumn;
    // Eight bytes at a time while they hold no line feed and no byte of 0x80 or above.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // lf has a zero byte wherever word held '\n'. (lf - kOnes) & ~lf sets a high bit when some
        // byte is zero, and word's own high bits flag non-ASCII bytes. Any hit sends the rest to
        // the byte loop; otherwise the 8 bytes are 8 columns.
        uint64_t lf = word ^ (kOnes * '\n');
        if (((word | ((lf - kOnes) & ~lf)) & kHigh) != 0)
            break;
        column += 8;
        p += 8;
    }
    for (; p < end; ++p) {
        // Only LF starts a new line. A CR or FF counts as one column.
        if (*p == '\n') {
            ++line;
            column = 1;
        } else {
            // Continuation bytes (10xxxxxx) add nothing, so columns count code points: "é" (C3 A9)
            // adds one.
            column += (*p & 0xC0) != 0x80;
        }
    }
    m_trackLine = line;
    m_trackColumn = column;
    // line and column keep counting in 64 bits between calls. Only the returned copy saturates at
    // the int32 maximum.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    m_track.line = static_cast<int32_t>(std::min(line, kMax));
    m_track.column = static_cast<int32_t>(std::min(column, kMax));
    m_track.offset = static_cast<int64_t>(offset);
    m_trackOffset = offset;
    return m_track;
}

bool Tokenizer::IsValidEscape(size_t pos) const
{
    // A backslash followed by a newline, or as the last byte of the text, is not an escape.
    return pos + 1 < m_text.size() && m_text[pos] == '\\' && !IsNewline(m_text[pos + 1]);
}

bool Tokenizer::IsNameStart(size_t pos) const
{
    return pos < m_text.size() && ((ClassOf(m_text[pos]) & kNameStart) != 0 || IsValidEscape(pos));
}

bool Tokenizer::IdentStarts(size_t pos) const
{
    // "-a", "--" and "-\41" begin an identifier. "-5" does not, so Next makes it a '-' delimiter
    // followed by the number 5.
    if (pos < m_text.size() && m_text[pos] == '-')
        return IsNameStart(pos + 1) || (pos + 1 < m_text.size() && m_text[pos + 1] == '-');
    return IsNameStart(pos);
}

// pos is at a valid escape's backslash; returns the position after the escape.
size_t Tokenizer::SkipEscape(size_t pos) const
{
    // After a non-hex character, the escape covers that one character, its full UTF-8 length
    // clipped to the text. Otherwise it covers up to 6 hex digits and one white space, with CRLF
    // taken as one: "\41 b" ends before the b.
    ++pos;
    if ((ClassOf(m_text[pos]) & kHex) == 0)
        return std::min(m_text.size(), pos + CharLength(m_text[pos]));
    size_t digits = 0;
    while (pos < m_text.size() && digits < 6 && (ClassOf(m_text[pos]) & kHex) != 0) {
        ++pos;
        ++digits;
    }
    if (pos < m_text.size() && (ClassOf(m_text[pos]) & kSpace) != 0) {
        if (m_text[pos] == '\r' && pos + 1 < m_text.size() && m_text[pos + 1] == '\n')
            ++pos;
        ++pos;
    }
    return pos;
}

size_t Tokenizer::ConsumeName(size_t pos, bool& escaped) const
{
    for (;;) {
        // Runs of name characters alternate with escapes. escaped is only ever set, never cleared,
        // so the caller's token decides its starting value.
        while (pos < m_text.size() && (ClassOf(m_text[pos]) & kNameChar) != 0)
            ++pos;
        if (!IsValidEscape(pos))
            return pos;
        escaped = true;
        pos = SkipEscape(pos);
    }
}

// pos is after the opening quote.
void Tokenizer::ConsumeString(Token& token, size_t pos)
{
    // The closing quote must match the opening one, which is the byte before pos, so "it's" is
    // fine inside "...".
    char quote = m_text[pos - 1];
    token.type = TokenType::String;
    token.valueStart = pos;
    for (;;) {
        // At the end of text the string closes without an error type, marked unterminated, and its
        // value runs to the end.
        if (pos >= m_text.size()) {
            token.unterminated = true;
            token.valueEnd = token.end = m_text.size();
            return;
        }
        char c = m_text[pos];
        if (c == quote) {
            token.valueEnd = pos;
            token.end = pos + 1;
            return;
        }
        // A raw newline makes a BadString that ends before the newline, so the newline becomes the
        // next token, white space.
        if (IsNewline(c)) {
            token.type = TokenType::BadString;
            token.valueEnd = token.end = pos;
            return;
        }
        if (c == '\\') {
            token.escaped = true;
            // A trailing backslash jumps to the end of text, giving an unterminated string.
            // Backslash-newline (CRLF as one) is a line continuation. Any other escape is skipped
            // whole, so "\"" does not close the string.
            if (pos + 1 >= m_text.size()) {
                pos = m_text.size();
                continue;
            }
            char next = m_text[pos + 1];
            if (next == '\r' && pos + 2 < m_text.size() && m_text[pos + 2] == '\n')
                pos += 3;
            else if (IsNewline(next))
                pos += 2;
            else
                pos = SkipEscape(pos);
            continue;
        }
        ++pos;
    }
}

// pos is after "url(".
void Tokenizer::ConsumeUri(Token& token, size_t pos)
{
    token.type = TokenType::Uri;
    auto skipSpace = [&] {
        while (pos < m_text.size() && (ClassOf(m_text[pos]) & kSpace) != 0)
            ++pos;
    };
    auto closedByEnd = [&] {
        token.unterminated = true;
        token.end = m_text.size();
    };
    // White space after "url(" is skipped. An empty or unfinished address leaves the value at that
    // position.
    skipSpace();
    token.valueStart = token.valueEnd = pos;
    if (pos >= m_text.size())
        return closedByEnd();
    char c = m_text[pos];
    if (c == '"' || c == '\'') {
        Token inner;
        inner.start = pos;
        ConsumeString(inner, pos + 1);
        token.valueStart = inner.valueStart;
        token.valueEnd = inner.valueEnd;
        token.escaped = inner.escaped;
        // A BadString inside url( turns the whole token into a BadUri, which is read on to its ')'
        // below.
        if (inner.type == TokenType::BadString) {
            pos = inner.end;
        } else {
            if (inner.unterminated) {
                // An unclosed quote inside url( records where the string began, not where the url(
                // began.
                m_openAtEnd = LocationAt(inner.start);
                return closedByEnd();
            }
            pos = inner.end;
            skipSpace();
            if (pos >= m_text.size())
                return closedByEnd();
            // After a quoted address only white space and ')' may follow; anything else falls
            // through to BadUri.
            if (m_text[pos] == ')') {
                token.end = pos + 1;
                return;
            }
        }
    } else {
        for (;;) {
            if (pos >= m_text.size()) {
                token.valueEnd = pos;
                return closedByEnd();
            }
            c = m_text[pos];
            if (c == ')') {
                token.valueEnd = pos;
                token.end = pos + 1;
                return;
            }
            // URL characters and escapes continue the address. White space must be followed by
            // ')'. A quote, '(', control character or bad backslash makes a BadUri.
            if ((ClassOf(c) & kUrlChar) != 0) {
                ++pos;
            } else if (IsValidEscape(pos)) {
                token.escaped = true;
                pos = SkipEscape(pos);
            } else if ((ClassOf(c) & kSpace) != 0) {
                token.valueEnd = pos;
                skipSpace();
                if (pos >= m_text.size())
                    return closedByEnd();
                if (m_text[pos] == ')') {
                    token.end = pos + 1;
                    return;
                }
                break;
            } else {
                break;
            }
        }
    }
    // The rest of a bad address, up to and including its ')'.
    token.type = TokenType::BadUri;
    // Escapes are skipped whole so that "\)" does not end the bad address. Its value then spans
    // the entire token, from "url(" through the ')'.
    while (pos < m_text.size() && m_text[pos] != ')')
        pos = IsValidEscape(pos) ? SkipEscape(pos) : pos + 1;
    token.end = pos < m_text.size() ? pos + 1 : pos;
    token.valueStart = token.start;
    token.valueEnd = token.end;
}

void Tokenizer::ConsumeIdentLike(Token& token)
{
    size_t pos = ConsumeName(token.start, token.escaped);
    token.valueStart = token.start;
    token.valueEnd = pos;
    // A name directly followed by '(' is a function. "url" in any ASCII case starts an address
    // instead. An escaped spelling such as "\75rl" is longer than 3 bytes, so it stays a function.
    if (pos < m_text.size() && m_text[pos] == '(') {
        std::string_view name = m_text.substr(token.start, pos - token.start);
        if (name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'l') {
            // Escapes of the name itself must not mark the address value, so the flag is reset
            // before the address sets it anew.
            token.escaped = false;
            return ConsumeUri(token, pos + 1);
        }
        token.type = TokenType::Function;
        // The function token includes the '(', but its value is only the name.
        token.end = pos + 1;
        return;
    }
    token.type = TokenType::Ident;
    token.end = pos;
}

void Tokenizer::ConsumeNumber(Token& token)
{
    size_t pos = token.start;
    while (pos < m_text.size() && m_text[pos] >= '0' && m_text[pos] <= '9')
        ++pos;
    // A '.' joins the number only when a digit follows, so "1." is the number 1 and then a '.'
    // delimiter. Signs and exponents are not read here.
    if (pos + 1 < m_text.size() && m_text[pos] == '.' && m_text[pos + 1] >= '0' && m_text[pos + 1] <= '9') {
        pos += 2;
        while (pos < m_text.size() && m_text[pos] >= '0' && m_text[pos] <= '9')
            ++pos;
    }
    token.valueStart = token.start;
    token.valueEnd = pos;
    if (pos < m_text.size() && m_text[pos] == '%') {
        token.type = TokenType::Percentage;
        token.end = pos + 1;
    } else if (IdentStarts(pos)) {
        token.type = TokenType::Dimension;
        token.end = ConsumeName(pos, token.escaped);
    } else {
        token.type = TokenType::Number;
        token.end = pos;
    }
}

// At 'u' or 'U': "u+" and 1-6 hex digits or '?', optionally '-' and 1-6 hex digits.
bool Tokenizer::ConsumeUnicodeRange(Token& token)
{
    size_t pos = token.start + 2;
    auto rangeChar = [&](size_t at) { return at < m_text.size() && ((ClassOf(m_text[at]) & kHex) != 0 || m_text[at] == '?'); };
    // "u+" needs at least one hex digit or '?'. Otherwise false is returned and Next reads the 'u'
    // as an identifier, so "u+" alone gives "u" and then '+'.
    if (token.start + 1 >= m_text.size() || m_text[token.start + 1] != '+' || !rangeChar(pos))
        return false;
    size_t count = 0;
    while (count < 6 && rangeChar(pos)) {
        ++pos;
        ++count;
    }
    // The part after '-' allows hex digits only. A range longer than 6 digits ends at the sixth,
    // and the remaining digits start the next token.
    if (pos + 1 < m_text.size() && m_text[pos] == '-' && (ClassOf(m_text[pos + 1]) & kHex) != 0) {
        ++pos;
        count = 0;
        while (count < 6 && pos < m_text.size() && (ClassOf(m_text[pos]) & kHex) != 0) {
            ++pos;
            ++count;
        }
    }
    token.type = TokenType::UnicodeRange;
    token.valueStart = token.start;
    token.valueEnd = token.end = pos;
    return true;
}

Token Tokenizer::Next()
{
    Token token;
    token.start = m_pos;
    // Every token is located at its first byte. At the end of text an End token is returned, and
    // again on every later call, because m_pos no longer moves.
    token.loc = LocationAt(m_pos);
    if (m_pos >= m_text.size()) {
        token.type = TokenType::End;
        token.end = token.valueStart = token.valueEnd = m_pos;
        return token;
    }
    size_t pos = m_pos;
    char c = m_text[pos];
    // single makes a fixed-length token whose value is its whole text.
    auto single = [&](TokenType type, size_t length = 1) {
        token.type = type;
        token.end = pos + length;
        token.valueStart = pos;
        token.valueEnd = token.end;
    };
    // at returns '\0' past the end, so lookahead needs no bounds check. None of the characters
    // compared against it is '\0'.
    auto at = [&](size_t i) { return pos + i < m_text.size() ? m_text[pos + i] : '\0'; };
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\f': {
        size_t end = pos + 1;
        // A run of white space, of any mix of these characters, is one Space token.
        while (end < m_text.size() && (ClassOf(m_text[end]) & kSpace) != 0)
            ++end;
        single(TokenType::Space, end - pos);
        break;
    }
    case '"':
    case '\'':
        ConsumeString(token, pos + 1);
        if (token.unterminated)
            m_openAtEnd = token.loc;
        break;
    case '#':
        // '#' followed by a name character (digits and '-' included) or an escape is a Hash whose
        // value excludes the '#'. A '#' alone is a delimiter.
        if (pos + 1 < m_text.size() && ((ClassOf(m_text[pos + 1]) & kNameChar) != 0 || IsValidEscape(pos + 1))) {
            token.type = TokenType::Hash;
            token.valueStart = pos + 1;
            token.end = token.valueEnd = ConsumeName(pos + 1, token.escaped);
        } else {
            single(TokenType::Delim);
        }
        break;
    case '(':
        single(TokenType::LeftParen);
        break;
    case ')':
        single(TokenType::RightParen);
        break;
    case '[':
        single(TokenType::LeftBracket);
        break;
    case ']':
        single(TokenType::RightBracket);
        break;
    case '{':
        single(TokenType::LeftBrace);
        break;
    case '}':
        single(TokenType::RightBrace);
        break;
    case ':':
        single(TokenType::Colon);
        break;
    case ';':
        single(TokenType::Semicolon);
        break;
    case '.':
        // ".5" is a number; a '.' before anything else is the delimiter that class selectors use.
        if (at(1) >= '0' && at(1) <= '9')
            ConsumeNumber(token);
        else
            single(TokenType::Delim);
        break;
    case '-':
        if (at(1) == '-' && at(2) == '>')
            single(TokenType::Cdc, 3);
        else if (IdentStarts(pos))
            ConsumeIdentLike(token);
        else
            single(TokenType::Delim);
        break;
    case '/':
        // Comments are tokens. An unclosed one runs to the end of text and records where it began.
        if (at(1) == '*') {
            token.type = TokenType::Comment;
            token.valueStart = pos;
            size_t close = m_text.find("*/", pos + 2);
            if (close == std::string_view::npos) {
                token.end = m_text.size();
                token.unterminated = true;
                m_openAtEnd = token.loc;
            } else {
                token.end = close + 2;
            }
            token.valueEnd = token.end;
        } else {
            single(TokenType::Delim);
        }
        break;
    case '<':
        if (at(1) == '!' && at(2) == '-' && at(3) == '-')
            single(TokenType::Cdo, 4);
        else
            single(TokenType::Delim);
        break;
    case '@':
        // The at-keyword's value excludes the '@'.
        if (IdentStarts(pos + 1)) {
            token.type = TokenType::AtKeyword;
            token.valueStart = pos + 1;
            token.end = token.valueEnd = ConsumeName(pos + 1, token.escaped);
        } else {
            single(TokenType::Delim);
        }
        break;
    case '\\':
        if (IsValidEscape(pos))
            ConsumeIdentLike(token);
        else
            single(TokenType::Delim);
        break;
    case '~':
    case '|':
    case '^':
    case '$':
    case '*':
        // Only with a following '=' do these become match operators. A lone '~' or '*' stays a
        // delimiter, which the selector reader uses for the sibling combinator and the universal
        // selector.
        if (at(1) == '=') {
            single(c == '~'   ? TokenType::Includes
                   : c == '|' ? TokenType::DashMatch
                   : c == '^' ? TokenType::PrefixMatch
                   : c == '$' ? TokenType::SuffixMatch
                              : TokenType::SubstringMatch,
                   2);
        } else {
            single(TokenType::Delim);
        }
        break;
    case 'u':
    case 'U':
        // u or U is first tried as a unicode range, then read as an identifier.
        if (!ConsumeUnicodeRange(token))
            ConsumeIdentLike(token);
        break;
    default:
        if (c >= '0' && c <= '9')
            ConsumeNumber(token);
        else if ((ClassOf(c) & kNameStart) != 0)
            ConsumeIdentLike(token);
        else
            single(TokenType::Delim);
        break;
    }
    // Every branch above consumes at least one byte, so each call moves on.
    m_pos = token.end;
    return token;
}

std::string Tokenizer::Value(const Token& token) const
{
    std::string_view raw = m_text.substr(token.valueStart, token.valueEnd - token.valueStart);
    // The value is decoded only when an escape was seen; otherwise the raw bytes are copied.
    return token.escaped ? DecodeEscapes(raw) : std::string(raw);
}

std::string Tokenizer::Unit(const Token& token) const
{
    if (token.type == TokenType::Percentage)
        return "%";
    // A dimension's unit is the bytes from the end of its number to the end of the token. The
    // number part holds no escapes, so escaped can only come from the unit.
    std::string_view raw = m_text.substr(token.valueEnd, token.end - token.valueEnd);
    return token.escaped ? DecodeEscapes(raw) : std::string(raw);
}

std::string DecodeEscapes(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    size_t pos = 0;
    while (pos < raw.size()) {
        // Text between backslashes is copied in runs. A backslash at the very end is dropped.
        size_t slash = raw.find('\\', pos);
        if (slash == std::string_view::npos) {
            out.append(raw.substr(pos));
            break;
        }
        out.append(raw.substr(pos, slash - pos));
        pos = slash + 1;
        if (pos >= raw.size())
            break;
        char c = raw[pos];
        // Backslash-newline, with CRLF taken as one, is removed as a line continuation.
        if (IsNewline(c)) {
            pos += (c == '\r' && pos + 1 < raw.size() && raw[pos + 1] == '\n') ? 2 : 1;
            continue;
        }
        // A non-hex character after the backslash is kept as it is, with its full UTF-8 length.
        if ((ClassOf(c) & kHex) == 0) {
            size_t length = std::min(raw.size() - pos, CharLength(c));
            out.append(raw.substr(pos, length));
            pos += length;
            continue;
        }
        uint32_t value = 0;
        // Up to 6 hex digits are read, and one white space after them is eaten: "\41 x" gives
        // "Ax".
        for (size_t digits = 0; digits < 6 && pos < raw.size() && (ClassOf(raw[pos]) & kHex) != 0; ++digits, ++pos) {
            char h = raw[pos];
            value = value * 16 + static_cast<uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        if (pos < raw.size() && (ClassOf(raw[pos]) & kSpace) != 0)
            pos += (raw[pos] == '\r' && pos + 1 < raw.size() && raw[pos + 1] == '\n') ? 2 : 1;
        // Zero, surrogates and values above 0x10FFFF become kReplacementCodePoint.
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            value = kReplacementCodePoint;
        AppendUtf8(out, static_cast<char32_t>(value));
    }
    return out;
}

} // namespace css
