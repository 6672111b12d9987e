// CJScriptParser: the script grammar (JSgram.y) around its scanner, and the operations through
// which the grammar and the scanner build the script's tree. A subclass builds the tree: the
// checker's compiler writes it into the page model; the tests record the calls.
//
// No exception crosses the generated parser: every call it makes into the scanner or the builder
// goes through a guard that keeps the first error (then answers end of input and runs nothing
// more), and Parse throws that error once the generated parser has returned.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "checking/script/JScriptScanner.h"
#include "checking/script/JScriptTypes.h"

enum LinkType : int32_t; // crawl/Link.h

class CJScriptParser {
public:
    // The input is borrowed; the scanner starts in script code.
    explicit CJScriptParser(FILE* input);
    virtual ~CJScriptParser();
    CJScriptParser(const CJScriptParser&) = delete;
    CJScriptParser& operator=(const CJScriptParser&) = delete;

    // Parses the whole script. A script without a single token (blanks, line breaks, comments)
    // is not parsed: its comments are all it leaves. Returns the generated parser's answer: 0 at
    // the end of the input (syntax errors recovered), 1 when the input ended during a recovery,
    // 2 at the stack limit. A scanner or builder error ends the parse and is thrown as itself
    // once the parser has returned; the elements open by then stay open for the caller to close.
    int Parse();

    // The builder's operations, in this order: the grammar and the scanner build the tree through
    // these alone.
    // 0: a syntax error or the stack limit, with its message; no message arrives while an error
    // is pending.
    virtual void ReportError(const char* message) = 0;
    // 1: the next token's code (0 at the end of the input), setting the value and location and
    // the current token. An override must call this one.
    virtual int NextToken(JsValue* value, JsLocation* location);
    // 2: a link found in the script text (a quoted text), of a link type.
    virtual void RecordLink(std::string_view text, LinkType type) = 0;
    // 3: a comment, as it is scanned: the leaf "comment" with the text.
    virtual void Comment(const JsLocation& location, std::string_view text);
    // 4: an element holding only its text: Open, then Close.
    virtual void Leaf(const char* name, const JsLocation& location, std::string_view text);
    // 5: text for the current element; a null text (no token read yet) is ignored.
    virtual void AppendText(std::string_view text) = 0;
    // 6: an attribute of the current element.
    virtual void Attribute(const char* name, std::string_view value) = 0;
    // 7: opens an element at the location's first line, with a first text unless it is null.
    virtual void Open(const char* name, const JsLocation& location, std::string_view text) = 0;
    // 8: closes the current element.
    virtual void Close(const char* name) = 0;
    // 9: opens the element "statement".
    virtual void OpenStatement(const JsLocation& location);
    // 10: moves the current element to the location's first line.
    virtual void SetPosition(const JsLocation& location) = 0;
    // 11: closes the statement.
    virtual void CloseStatement();
    // 12: logs an error at the current token's line.
    virtual void LogError() = 0;

    // The current token: the last one read (a null text before the first), and where the scanner
    // stood when it was read (the end of the input included).
    std::string_view GetTokenText() const { return m_value.text; }
    const JsLocation& GetTokenLocation() const { return m_location; }

    // For the generated parser.
    // Runs next (which returns a token code) unless an error is pending; an error it throws
    // becomes pending and the answer is 0, the end of the input.
    template <class Next> int GuardedToken(Next&& next) noexcept { return m_scanner.GuardedToken(next); }
    // Runs a builder operation unless an error is pending; false when one is (or it threw).
    template <class Operation> bool GuardedCall(Operation&& operation) noexcept
    {
        return m_scanner.GuardedToken([&operation] {
            operation();
            return 1;
        }) != 0;
    }
    bool HasPendingError() const { return m_scanner.HasPendingError(); }
    // The elements that the grammar's start symbols (function, block, statement, expression)
    // opened and did not close yet. A start symbol keeps the level its element got, so that the
    // symbol's discarding (error recovery, the end of an aborted parse) closes the element only
    // while it is open: the element of an expression before a ',' is closed already.
    int32_t EnterStructure() { return ++m_openStructures; }
    void LeaveStructure() { --m_openStructures; }
    template <class CloseOperation> void DiscardStructure(int32_t level, CloseOperation&& close) noexcept
    {
        if (level != m_openStructures || level <= 0)
            return;
        --m_openStructures;
        GuardedCall(close);
    }

private:
    CJScriptScanner m_scanner;
    JsValue m_value;
    JsLocation m_location;
    // The first token, read by Parse before it runs the generated parser.
    int m_firstToken = -1;
    int32_t m_openStructures = 0;
};
