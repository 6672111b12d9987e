// CTemplateScanner: the object around the generated template scanner (TplScan.l).
#include "foundation/TemplateScanner.h"

#include "foundation/Error.h"
#include "scanners/TplScan.h"

CTemplateScanner::CTemplateScanner(FILE* input) : ScannerBase(input)
{
    yyscan_t state = nullptr;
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
    return tpl_lex(static_cast<yyscan_t>(m_state));
}

std::string_view CTemplateScanner::TokenText() const
{
    auto state = static_cast<yyscan_t>(m_state);
    return {tpl_get_text(state), static_cast<size_t>(tpl_get_leng(state))};
}
