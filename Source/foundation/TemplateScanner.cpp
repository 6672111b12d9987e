// CTemplateScanner: the object around the generated template scanner (TplScan.l).
#include "foundation/TemplateScanner.h"

#include "foundation/Error.h"
#include "scanners/TplScan.h"

CTemplateScanner::CTemplateScanner(FILE* input) : ScannerBase(input)
{
    yyscan_t state = nullptr;
    // The scanner object is passed as the flex extra data so that the rules in TplScan.l can call
    // StartPiece, KeepPiece and the rest on it. Any failed init is reported as memory exhaustion.
    if (tpl_lex_init_extra(this, &state) != 0)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    m_state = state;
}

CTemplateScanner::~CTemplateScanner()
{
    tpl_lex_destroy(static_cast<yyscan_t>(m_state));
}

void CTemplateScanner::LexerError(const char* message)
{
    ThrowLexerError(message, "TplScan", __LINE__);
}

int CTemplateScanner::NextToken()
{
    // Bytes still being given back come before any new scanning.
    if (m_givenBack != std::string::npos)
        return NextGivenBack();
    auto state = static_cast<yyscan_t>(m_state);
    int token = tpl_lex(state);
    // A marker or HEAD tag matched piece by piece: its text is the kept buffer, not flex's last
    // match.
    if (token == kKeptToken) {
        m_text = m_kept;
        return m_keptToken;
    }
    // An abandoned marker: its kept bytes are replayed from the start as line ends and single
    // bytes.
    if (token == kGiveBack) {
        m_givenBack = 0;
        return NextGivenBack();
    }
    // The length comes from flex, so NUL bytes stay in the text.
    m_text = {tpl_get_text(state), static_cast<size_t>(tpl_get_leng(state))};
    return token;
}

void CTemplateScanner::StartPiece(const char* text, size_t length, int token)
{
    m_kept.assign(text, length);
    m_keptToken = token;
}

// The kept text scanned as it would be with no marker or tag in it: line ends and single bytes.
int CTemplateScanner::NextGivenBack()
{
    // Once the kept text is used up, scanning goes back to flex.
    if (m_givenBack >= m_kept.size()) {
        m_givenBack = std::string::npos;
        return NextToken();
    }
    size_t start = m_givenBack;
    char c = m_kept[start];
    // CR LF is one two-byte line end, and a CR at the very end of the kept text stands alone. For
    // example, kept "<!-\r\nx" yields '<', '!', '-', line end "\r\n", then 'x'.
    size_t length = c == '\r' && start + 1 < m_kept.size() && m_kept[start + 1] == '\n' ? 2 : 1;
    m_givenBack += length;
    m_text = std::string_view(m_kept).substr(start, length);
    return c == '\r' || c == '\n' ? kTplLineEnd : kTplChar;
}
