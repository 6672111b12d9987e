// CJScriptScanner: the script checker's scanner. The generated tables (JSscan.l) cut a script into
// the grammar's tokens; this class keeps what their actions share: the lines, the token texts,
// the text of a comment, string or long token being joined from bounded pieces, and the tree
// builder that takes comments and line-break texts as they are scanned.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "checking/script/JScriptTypes.h"
#include "foundation/ScannerBase.h"

class CJScriptParser;

class CJScriptScanner : public ScannerBase {
public:
    // Starts in script code. The builder is borrowed.
    CJScriptScanner(FILE* input, CJScriptParser& builder);
    ~CJScriptScanner() override;

    // Throws CMsgError 0xE000A with the message.
    void LexerError(const char* message) override;

    // The next token's code: 0 at the end of the input, and from then on. A token sets the value's
    // text (kept in the scanner's list until the scanner goes) and the location; the end of the
    // input sets only the location.
    int Lex(JsValue& value, JsLocation& location);
    // First and last line as they stand now (columns 1).
    JsLocation GetLocation() const { return {m_firstLine, 1, m_lastLine, 1}; }

    // Used by the actions of the generated scanner.
    // A token of the matched text.
    int Token(int code, const char* text, size_t length);
    // A token joined from pieces: Begin, Append for each further piece, then the token.
    void BeginJoin(const char* text, size_t length);
    void AppendJoin(const char* text, size_t length);
    int JoinedToken(int code);
    // A line break in script code: both lines move on, and the text of the last token goes to
    // the builder's pending text.
    void CodeLineBreak();
    // A line break of markup (outside script code): both lines move on.
    void MarkupLineBreak();
    // A line break inside a block comment belongs to its text; only the last line moves on.
    void CommentLineBreak(const char* text, size_t length);
    // The comment (its text joined so far) goes to the builder at the first line.
    void ReportComment();
    // A block comment ends: reported where it began, then the first line catches up.
    void EndBlockComment();
    // Only blanks and tabs (or nothing) stand before the scan position on its line.
    bool IsAtLineStart() const { return m_lineStart; }
    void SetLineStart(bool atStart) { m_lineStart = atStart; }

private:
    struct FreeDeleter {
        void operator()(char* text) const noexcept { std::free(text); }
    };
    using JoinedBuffer = std::unique_ptr<char, FreeDeleter>;

    // Keeps a copy of a short text among the token texts.
    std::string_view KeepText(const char* text, size_t length);
    std::string_view Joined() const { return {m_joined.get(), m_joinedSize}; }

    CJScriptParser& m_builder;
    void* m_state = nullptr;
    int32_t m_firstLine = 1;
    int32_t m_lastLine = 1;
    bool m_lineStart = true;
    bool m_ended = false;
    // Every token text, until the scanner goes: the parser's values point into them. Short texts
    // are copied into blocks that never move; a long joined text keeps its own buffer.
    std::vector<std::unique_ptr<char[]>> m_textBlocks;
    char* m_blockFree = nullptr;
    size_t m_blockLeft = 0;
    std::vector<JoinedBuffer> m_longTexts;
    // The text of the last token (null before the first one).
    std::string_view m_lastText;
    // The text being joined. Its buffer grows with realloc, which moves a large block without
    // copying it or touching its pages again: a token of megabytes costs its size once.
    JoinedBuffer m_joined;
    size_t m_joinedSize = 0;
    size_t m_joinedCapacity = 0;
};
