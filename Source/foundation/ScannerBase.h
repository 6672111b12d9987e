// ScannerBase: the object a generated (flex, reentrant) scanner calls back into for its input,
// its output and its fatal errors. The template, HTML, robots.txt and script scanners derive
// from it; their .l files start with ScannerPrologue.h, which routes the flex hooks here.
#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>

class ScannerBase {
public:
    // Both streams are borrowed and never closed; without an output stream ECHO writes nothing.
    explicit ScannerBase(FILE* input, FILE* output = nullptr) : m_input(input), m_output(output) {}
    ScannerBase(const ScannerBase&) = delete;
    ScannerBase& operator=(const ScannerBase&) = delete;

    // ECHO: writes the text (length bytes, NULs included) to the output stream.
    virtual void LexerOutput(const char* text, size_t length);
    // YY_INPUT: reads at most max bytes; 0 at the end of the input. A read error ends the scan
    // through LexerError("YY_INPUT() in flex scanner failed").
    virtual size_t LexerInput(char* buffer, size_t max);
    // YY_FATAL_ERROR and the errors above: each scanner throws its own CMsgError. Must not return.
    virtual void LexerError(const char* message) = 0;
    // One input file per scan.
    virtual int yywrap() { return 1; }
    // Frees an error caught by GuardedToken that was never rethrown.
    virtual ~ScannerBase();

    // Reports a fatal scanner error through LexerError; an override that returns gets a
    // CInternalError, since the generated code cannot go on after a fatal error.
    [[noreturn]] static void FatalError(ScannerBase* scanner, const char* message);

    // For the yylex of a bison C parser, which no exception may cross: runs next() and turns
    // anything it throws into end of input (0), kept until RethrowPendingError. Once an error is
    // pending every further call answers 0 without scanning.
    template <class NextToken> int GuardedToken(NextToken&& next) noexcept
    {
        if (m_pending)
            return 0;
        try {
            return next();
        } catch (...) {
            m_pending = std::current_exception();
            return 0;
        }
    }
    // True while an error caught by GuardedToken waits; the parser's yyerror then stays quiet
    // (its "syntax error" is only the forced end of input).
    bool HasPendingError() const { return m_pending != nullptr; }
    // Throws the pending error, if any, once yyparse has returned.
    void RethrowPendingError();

protected:
    // The usual LexerError: a CMsgError with code 0xE000A, the message and the scanner's name.
    [[noreturn]] static void ThrowLexerError(const char* message, const char* scannerName, int line);

    FILE* GetInput() const { return m_input; }
    FILE* GetOutput() const { return m_output; }

private:
    FILE* m_input;
    FILE* m_output;
    std::exception_ptr m_pending;
};
