// The test grammar's driver: a scanner on the shared base and a bison C parser run so that no
// exception crosses yyparse (read failures come back out once it has returned).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/ScannerBase.h"

class ParenScanner : public ScannerBase {
public:
    explicit ParenScanner(FILE* input);
    ~ParenScanner() override;
    void LexerError(const char* message) override;
    int Lex();

private:
    void* m_state = nullptr;
};

class ParenParser {
public:
    explicit ParenParser(FILE* input) : m_scanner(input) {}
    // yyparse's answer (0 parsed, 1 syntax error, 2 stack limit); a scanner error is thrown.
    int Parse();

    // Called by the grammar.
    int NextToken();
    void Error(const char* bisonMessage);
    void AddWord() { ++m_words; }
    void AddGroup() { ++m_groups; }

    int Words() const { return m_words; }
    int Groups() const { return m_groups; }
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    ParenScanner m_scanner;
    int m_words = 0;
    int m_groups = 0;
    std::vector<std::string> m_messages;
};
