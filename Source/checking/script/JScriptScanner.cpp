// The script scanner's state shared by the generated actions: lines, token texts and the joined
// text of comments, strings and long tokens. Construction, destruction and Lex live with the
// generated tables in JSscan.l.
#include "checking/script/JScriptScanner.h"

#include <algorithm>
#include <cstring>

#include "checking/script/JScriptParser.h"
#include "foundation/Error.h"

void CJScriptScanner::LexerError(const char* message)
{
    ThrowLexerError(message, "JSscan", __LINE__);
}

std::string_view CJScriptScanner::KeepText(const char* text, size_t length)
{
    constexpr size_t kBlockSize = 64 * 1024;
    // An empty token still gets a non-null text, so it is not taken for "no token read yet".
    if (length == 0)
        return {"", 0}; // an empty text, not a null one
    // A text longer than what is left in the current block starts a new 64 KiB block, and the old
    // block's tail stays unused. With 100 bytes left, a 200-byte text goes to a fresh block.
    if (length > m_blockLeft) {
        m_blockFree = m_textBlocks.emplace_back(std::make_unique_for_overwrite<char[]>(kBlockSize)).get();
        m_blockLeft = kBlockSize;
    }
    char* copy = m_blockFree;
    std::memcpy(copy, text, length);
    m_blockFree += length;
    m_blockLeft -= length;
    return {copy, length};
}

int CJScriptScanner::Token(int code, const char* text, size_t length)
{
    m_lastText = KeepText(text, length);
    return code;
}

void CJScriptScanner::BeginJoin(const char* text, size_t length)
{
    m_joinedSize = 0;
    AppendJoin(text, length);
}

void CJScriptScanner::AppendJoin(const char* text, size_t length)
{
    if (length > m_joinedCapacity - m_joinedSize) {
        // The capacity at least doubles and never starts below 256. At capacity 256 with size 200,
        // appending 100 bytes gives max(512, 300, 256) = 512.
        size_t capacity = std::max({m_joinedCapacity * 2, m_joinedSize + length, size_t{256}});
        void* grown = std::realloc(m_joined.get(), capacity);
        if (grown == nullptr)
            throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
        (void)m_joined.release();
        m_joined.reset(static_cast<char*>(grown));
        m_joinedCapacity = capacity;
    }
    if (length != 0)
        std::memcpy(m_joined.get() + m_joinedSize, text, length);
    m_joinedSize += length;
}

int CJScriptScanner::JoinedToken(int code)
{
    constexpr size_t kLongText = 1024;
    // Texts under 1024 bytes are copied into the blocks, and the join buffer is reused. A longer
    // text hands over the buffer itself, so the token's view stays valid. The next join then
    // starts from no buffer at capacity 0.
    if (m_joinedSize < kLongText) {
        m_lastText = KeepText(m_joined.get(), m_joinedSize);
    } else {
        m_lastText = Joined();
        m_longTexts.push_back(std::move(m_joined));
        m_joinedSize = 0;
        m_joinedCapacity = 0;
    }
    return code;
}

void CJScriptScanner::CodeLineBreak()
{
    ++m_firstLine;
    ++m_lastLine;
    m_lineStart = true;
    // At each line break in code, the last token's text goes to the builder as text for the
    // current element.
    m_builder.AppendText(m_lastText);
}

void CJScriptScanner::MarkupLineBreak()
{
    ++m_firstLine;
    ++m_lastLine;
}

void CJScriptScanner::CommentLineBreak(const char* text, size_t length)
{
    AppendJoin(text, length);
    // Only the last line moves on, so the comment is reported at the line where it began.
    ++m_lastLine;
}

void CJScriptScanner::ReportComment()
{
    m_builder.Comment(GetLocation(), Joined());
}

void CJScriptScanner::EndBlockComment()
{
    ReportComment();
    // After the report, the first line catches up with the lines the comment spanned.
    m_firstLine = m_lastLine;
}
