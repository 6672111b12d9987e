// CHtmlScanner: the link extractor's scanner. The generated tables (HtmlScanner.l) turn a page
// file into the tokens of the link grammar; this class keeps what their actions share: the
// position, the collected texts and their depth, and the state that spans tokens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/scan/HtmlText.h"
#include "foundation/ScannerBase.h"

class CHtmlCompiler;

class CHtmlScanner : public ScannerBase {
public:
    CHtmlScanner(FILE* input, CHtmlCompiler& compiler);
    ~CHtmlScanner() override;

    // The next token; 0 at the end of the input, and from then on.
    int Lex();
    // Throws CMsgError 0xE000A with the message.
    void LexerError(const char* message) override;

    // Where the scanner stood when it returned the last token.
    int32_t GetLine() const { return m_line; }
    int32_t GetColumn() const { return m_column; }
    int GetLastToken() const { return m_lastToken; }
    // The text of the last token: its collected text for a value, DOCTYPE or title end,
    // else the characters it matched.
    std::string GetTokenText() const;
    // The collected text of the last value, DOCTYPE or title end token; the text of the last
    // name or number token.
    const CHtmlText& GetTokenValue() const { return m_value; }

    // Skips a script body: tokens up to the script end tag or the end of the input.
    void SkipScript();

    // Used by the actions of the generated scanner.
    CHtmlCompiler& Compiler() { return m_compiler; }
    void LineEnd();
    void AppendText(const char* text, size_t length);
    void AppendChar(char c);
    void AppendDecoded(char32_t character);
    void BeginText(std::string_view initial = {});
    // Closes the newest text and makes it the token's value.
    void EndText();
    // An end tag: collection stops.
    void EndTag();
    // Decodes "&#digits;" or "&#xdigits;" (the whole match). False when the digits may go on
    // past the match: AddReferenceDigits takes the rest, EndNumericReference decodes them.
    bool DecodeNumeric(std::string_view text, bool hex);
    void AddReferenceDigits(std::string_view digits);
    void EndNumericReference();
    // Handles "&name" at text (the whole match, from '&'); returns how many bytes it used.
    size_t DecodeNamedReference(std::string_view text, bool inValue);
    int Token(int token, const char* text, size_t length);
    void SetScriptTag(bool open) { m_scriptTag = open; }
    bool IsScriptTagOpen() const { return m_scriptTag; }
    void Report(int code, const char* text, size_t length);

private:
    CHtmlCompiler& m_compiler;
    void* m_state = nullptr;
    int32_t m_line = 1;
    int32_t m_column = 1;
    int m_depth = 0;
    std::vector<CHtmlText> m_texts;
    CHtmlText m_value;
    bool m_hasValue = false;
    std::string m_lexeme;
    int m_lastToken = -1;
    bool m_scriptTag = false;
    // The significant digits of a long numeric reference (enough to tell it is too large).
    std::string m_referenceDigits;
    bool m_referenceHex = false;
    bool m_ended = false;
};
