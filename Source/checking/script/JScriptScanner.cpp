// The script scanner's state shared by the generated actions: lines, token texts and the joined
// text of comments, strings and long tokens. Construction, destruction and Lex live with the
// generated tables in JSscan.l.
#include "checking/script/JScriptScanner.h"

#include "checking/script/JScriptParser.h"

void CJScriptScanner::LexerError(const char* message)
{
    ThrowLexerError(message, "JSscan", __LINE__);
}

int CJScriptScanner::Token(int code, const char* text, size_t length)
{
    m_lastText = m_texts.emplace_back(text, length);
    return code;
}

void CJScriptScanner::BeginJoin(const char* text, size_t length)
{
    m_joined.assign(text, length);
}

int CJScriptScanner::JoinedToken(int code)
{
    m_lastText = m_texts.emplace_back(std::move(m_joined));
    m_joined.clear();
    return code;
}

void CJScriptScanner::CodeLineBreak()
{
    ++m_firstLine;
    ++m_lastLine;
    m_lineStart = true;
    m_builder.AppendText(m_lastText);
}

void CJScriptScanner::MarkupLineBreak()
{
    ++m_firstLine;
    ++m_lastLine;
}

void CJScriptScanner::CommentLineBreak(const char* text, size_t length)
{
    m_joined.append(text, length);
    ++m_lastLine;
}

void CJScriptScanner::ReportComment()
{
    m_builder.Comment(GetLocation(), m_joined);
}

void CJScriptScanner::EndBlockComment()
{
    ReportComment();
    m_firstLine = m_lastLine;
}
