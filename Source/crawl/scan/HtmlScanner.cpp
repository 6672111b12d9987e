// The link scanner's state shared by the generated actions: position, collected texts and
// entity references.
#include "crawl/scan/HtmlScanner.h"

#include "crawl/scan/HtmlCompiler.h"
#include "crawl/scan/HtmlEntities.h"
#include "foundation/Error.h"

namespace {

constexpr char32_t kNoBreakSpace = 0xA0;

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

void CHtmlScanner::LexerError(const char* message)
{
    // The failure is thrown. CHtmlCompiler runs Lex inside GuardedToken, which holds the failure
    // until Parse has returned.
    ThrowLexerError(message, "HTMLscan", __LINE__);
}

std::string CHtmlScanner::GetTokenText() const
{
    // Once a collected text has ended, its bytes stand for the token; before that, the raw lexeme
    // does.
    return m_hasValue ? m_value.Bytes() : m_lexeme;
}

int CHtmlScanner::Token(int token, const char* text, size_t length)
{
    m_lexeme.assign(text, length);
    m_lastToken = token;
    return token;
}

void CHtmlScanner::Report(int code, const char* text, size_t length)
{
    m_compiler.ParseError(code, std::string_view(text, length));
}

void CHtmlScanner::LineEnd()
{
    ++m_line;
    m_column = 1;
}

void CHtmlScanner::AppendText(const char* text, size_t length)
{
    m_column += static_cast<int32_t>(length);
    // Only the outermost text collects bytes. At a nested depth, or with no open text, the bytes
    // only move the column.
    if (m_depth == 1 && !m_texts.empty())
        m_texts.back().AppendRaw(std::string_view(text, length));
}

void CHtmlScanner::AppendChar(char c)
{
    AppendText(&c, 1);
}

void CHtmlScanner::AppendDecoded(char32_t character)
{
    // A decoded character advances the column by one, however many bytes its reference took.
    ++m_column;
    if (m_depth == 1 && !m_texts.empty())
        m_texts.back().AppendDecoded(character);
}

void CHtmlScanner::BeginText(std::string_view initial)
{
    ++m_depth;
    m_texts.emplace_back();
    m_texts.back().AppendRaw(initial);
}

void CHtmlScanner::EndText()
{
    m_value.clear();
    if (!m_texts.empty()) {
        // With no open text the value becomes empty, but it still counts as a value.
        m_value = std::move(m_texts.back());
        m_texts.pop_back();
    }
    m_hasValue = true;
    if (m_depth > 0)
        --m_depth;
}

void CHtmlScanner::EndTag()
{
    m_depth = 0;
    // Only the newest text can still be returned (by a title end tag): the others are freed.
    if (m_texts.size() > 1)
        m_texts.erase(m_texts.begin(), m_texts.end() - 1);
}

bool CHtmlScanner::DecodeNumeric(std::string_view text, bool hex)
{
    constexpr size_t kMatchDigits = 16;
    // text is "&#" or "&#x", followed by digits and possibly a ';'.
    std::string_view digits = text.substr(hex ? 3 : 2);
    bool semicolon = !digits.empty() && digits.back() == ';';
    if (semicolon)
        digits.remove_suffix(1);
    // Exactly kMatchDigits digits with no ';' start a long reference. The digits are stored, false
    // is returned with nothing appended, and EndNumericReference finishes it. Every other case
    // decodes at once.
    if (!semicolon && digits.size() == kMatchDigits) {
        m_referenceDigits.clear();
        m_referenceHex = hex;
        AddReferenceDigits(digits);
        return false;
    }
    AppendDecoded(DecodeNumericReference(digits, hex));
    return true;
}

void CHtmlScanner::AddReferenceDigits(std::string_view digits)
{
    // Leading zeros say nothing, and past 12 significant digits any value is too large.
    constexpr size_t kKeptDigits = 12;
    for (char c : digits) {
        // For example, "000065" is kept as "65". Twelve kept digits already exceed U+10FFFF in
        // either base, so dropping the rest cannot change the result.
        if (m_referenceDigits.empty() && c == '0')
            continue;
        if (m_referenceDigits.size() < kKeptDigits)
            m_referenceDigits += c;
    }
}

void CHtmlScanner::EndNumericReference()
{
    // Digits that were all zeros leave nothing stored; "0" then decodes to U+FFFD.
    AppendDecoded(DecodeNumericReference(m_referenceDigits.empty() ? std::string_view("0") : m_referenceDigits,
                                         m_referenceHex));
}

size_t CHtmlScanner::DecodeNamedReference(std::string_view text, bool inValue)
{
    std::string_view letters = text.substr(1);
    HtmlEntityMatch match = MatchHtmlEntity(letters);
    if (match.length == 0) {
        // With no known name, the '&' is kept as text and one byte is consumed.
        AppendChar('&');
        return 1;
    }
    size_t end = 1 + match.length;
    char next = end < text.size() ? text[end] : '\0';
    bool semicolon = next == ';';
    // Inside a value "&not=2" or "&section" is an address's own text, not a reference.
    if (inValue && !semicolon && (next == '=' || IsAsciiLetter(next) || IsAsciiDigit(next))) {
        AppendChar('&');
        return 1;
    }
    char32_t character = match.character;
    // A no-break space reference becomes a plain space, unless it is "&nbsp" with no ';' directly
    // followed by a letter.
    if (character == kNoBreakSpace && (semicolon || !IsAsciiLetter(next)))
        character = ' ';
    AppendDecoded(character);
    // The return is the number of bytes consumed. Outside a value, "&amp;x" consumes 5 and "&ampx"
    // consumes 4.
    return semicolon ? end + 1 : end;
}
