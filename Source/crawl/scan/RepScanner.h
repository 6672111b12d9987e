// CRepScanner: the robots.txt scanner. The generated tables (RepScanner.l) turn the file into
// directive and value tokens; the text of each token is kept only until the next one.
#pragma once

#include <cstdio>
#include <string>

#include "foundation/ScannerBase.h"

class CRepScanner : public ScannerBase {
public:
    explicit CRepScanner(FILE* input);
    ~CRepScanner() override;

    // The next token; 0 at the end of the input (or at the first '<'), and from then on.
    int Lex();
    // Throws CMsgError 0xE000A with the message.
    void LexerError(const char* message) override;
    // The text of the last token, with its length: a NUL byte is an ordinary byte.
    const std::string& GetText() const { return m_text; }
    bool HasToken() const { return m_hasToken; }

    // Used by the actions of the generated scanner.
    int Token(int token, const char* text, size_t length);
    void BeginValue(const char* text, size_t length, bool agent);
    void AppendValue(const char* text, size_t length);
    // The gathered value as its token: the agent tokens after User-agent, else T_value.
    int EndValue();

private:
    void* m_state = nullptr;
    std::string m_text;
    std::string m_value;
    bool m_agentValue = false;
    bool m_hasToken = false;
    bool m_ended = false;
};
