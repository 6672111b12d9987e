// The state of one parse (internal to the parser). Every construct is read token by token,
// straight into its records: no construct's tokens are kept, so memory follows what is delivered,
// and recovery never reads input twice.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "checking/css/Handler.h"
#include "checking/css/Parser.h"
#include "checking/css/Tokenizer.h"

namespace css {

class Parser::Run {
public:
    Run(std::string_view text, Handler& handler, size_t maxTerms);

    void Go();
    Location Current() const;

private:
    // What a '{' at the construct's own level does.
    enum class Brace : uint8_t {
        Nest,          // a block inside the construct (a value)
        StopBefore,    // the construct's own block follows (a prelude)
        EndAfterBlock, // the construct ends with its block (an at-rule being skipped)
    };
    struct ScanRule {
        bool semicolonEnds;  // a ';' at the construct's level ends it (and is consumed)
        Brace brace;
        bool closeBraceEnds; // a '}' at the construct's level ends it (not consumed); else it is
                             // a stray token of the construct
    };
    enum class Stop : uint8_t { Semicolon, OpenBrace, CloseBrace, BlockDone, End, Abort };
    // How a token of a construct stands to its brackets; level is the number of brackets
    // around it (for an opener or its closer: around the pair).
    enum class Kind : uint8_t { Plain, Open, Close };

    // Statements and recovery (Parser.cpp).
    void Advance();
    void Notify(const Location& loc, void (Handler::*callback)());
    void RaiseError(const Location& loc);
    void ConstructError(const Location& loc);
    void ReportEnd();
    void Unrecoverable(const Location& loc);
    // Counts one more value term; false, the parse ended, when it is one past the limit.
    bool TakeTerm();
    template <class Visit> Stop Scan(ScanRule rule, Visit&& visit);
    Stop Skip(ScanRule rule);
    bool EnterBlock();
    void LeaveBlock();
    void SkipBlock();
    void ParseStatements(bool topLevel);
    void ParseRuleSet(bool topLevel);
    void ParseDeclarations();
    void SkipAtRuleInBlock();
    void ParseAtRule(bool topLevel);
    void SkipAtRule(bool topLevel);
    bool ReadPreludeToBlock(bool topLevel, MediaList* media);
    void ParseMedia(bool topLevel);
    void ParseDeclarationAtRule(bool topLevel);
    void ParseImport(bool topLevel);
    void ParseCharset(bool topLevel);

    // Declarations and their terms (ParserDeclarations.cpp).
    class DeclarationReader;
    // The terms of a value being read, or of a function's arguments.
    struct ValueFrame {
        std::vector<Term> terms;
        Term function;      // the function whose arguments these are
        size_t level = 0;   // the function's own nesting level
        size_t others = 0;  // tokens that gave neither a term nor an operator
        char op = 0;        // ',' or '/' waiting for the next term
        std::optional<Token> sign; // '+' or '-' that may begin a number
    };
    void ParseDeclaration();
    Term NumberTerm(const Token* sign, const Token& token) const;
    static void MakeRgbFunction(Term& term, size_t others);

    // Selectors (ParserSelectors.cpp).
    class SelectorReader;

    bool IsDelim(const Token& token, char c) const
    {
        return token.type == TokenType::Delim && m_tok.Text()[token.start] == c;
    }

    Tokenizer m_tok;
    Handler& m_handler;
    Token m_cur; // the next token (comments are skipped)

    std::vector<TokenType> m_stack; // closers the current construct waits for
    Location m_stopLoc;             // where the last construct stopped (or its block began)

    size_t m_depth = 0; // blocks of media, rule sets and @page/@font-face open
    bool m_stop = false; // nesting too deep, or too many terms: the parse ends
    size_t m_maxTerms;   // 0: no bound
    size_t m_terms = 0;
    bool m_endReported = false;
    bool m_importsAllowed = true;
    bool m_inError = false;
    Location m_errorLoc;

    SelectorList m_selectors;
    std::vector<MediaList> m_media; // open media blocks, innermost last
    std::string m_name;
    std::vector<ValueFrame> m_frames; // the value's frame stays, keeping its room

};

// Reads the current construct token by token until it ends by the rule, keeping the nesting
// of (), [] and {} (a closer closes only the bracket opened last; any other closer is a plain
// token). visit(kind, level) sees every token of the construct while it is current; a
// construct that would nest deeper than the limit ends the parse.
template <class Visit> Parser::Run::Stop Parser::Run::Scan(ScanRule rule, Visit&& visit)
{
    m_stack.clear();
    for (;;) {
        if (m_stop) {
            m_stopLoc = m_cur.loc;
            return Stop::Abort;
        }
        const TokenType type = m_cur.type;
        if (type == TokenType::End) {
            m_stopLoc = m_cur.loc;
            return Stop::End;
        }
        if (m_stack.empty()) {
            if (type == TokenType::Semicolon && rule.semicolonEnds) {
                m_stopLoc = m_cur.loc;
                Advance();
                return Stop::Semicolon;
            }
            if (type == TokenType::RightBrace && rule.closeBraceEnds) {
                m_stopLoc = m_cur.loc;
                return Stop::CloseBrace;
            }
            if (type == TokenType::LeftBrace && rule.brace == Brace::StopBefore) {
                m_stopLoc = m_cur.loc;
                return Stop::OpenBrace;
            }
        }
        TokenType closer = type == TokenType::LeftParen || type == TokenType::Function ? TokenType::RightParen
                           : type == TokenType::LeftBracket                           ? TokenType::RightBracket
                           : type == TokenType::LeftBrace                             ? TokenType::RightBrace
                                                                                      : TokenType::End;
        if (closer != TokenType::End) {
            if (m_depth + m_stack.size() + 1 > kMaxNesting) {
                Unrecoverable(m_cur.loc);
                return Stop::Abort;
            }
            if (m_stack.empty())
                m_stopLoc = m_cur.loc; // where a block ending the construct begins
            visit(Kind::Open, m_stack.size());
            m_stack.push_back(closer);
            Advance();
            continue;
        }
        if (!m_stack.empty() && type == m_stack.back()) {
            m_stack.pop_back();
            visit(Kind::Close, m_stack.size());
            bool blockDone = m_stack.empty() && type == TokenType::RightBrace && rule.brace == Brace::EndAfterBlock;
            Advance();
            if (blockDone)
                return Stop::BlockDone;
            continue;
        }
        visit(Kind::Plain, m_stack.size());
        Advance();
    }
}

} // namespace css
