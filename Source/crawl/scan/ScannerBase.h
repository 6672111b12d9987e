// Stand-in for the shared scanner base until it lands: the slots every generated scanner calls.
#pragma once

#include <cstddef>
#include <cstdio>

class ScannerBase {
public:
    explicit ScannerBase(FILE* input) : m_input(input) {}
    virtual ~ScannerBase() = default;
    ScannerBase(const ScannerBase&) = delete;
    ScannerBase& operator=(const ScannerBase&) = delete;

    virtual void LexerOutput(const char* text, size_t length);
    virtual size_t LexerInput(char* buffer, size_t max);
    [[noreturn]] virtual void LexerError(const char* message) = 0;
    virtual int yywrap() { return 1; }

protected:
    FILE* m_input;
};
