// The test grammar's scanner object and driver.
#include "ParenParser.h"

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/ParserMessage.h"
#include "scanners/ParenGram.h"
#include "scanners/ParenScan.h"

ParenScanner::ParenScanner(FILE* input) : ScannerBase(input)
{
    // The scanner is created with this object as its extra data, so that the scanner's actions can
    // reach it. m_state is set only after the call succeeds.
    yyscan_t state = nullptr;
    if (paren_lex_init_extra(this, &state) != 0)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    m_state = state;
}

ParenScanner::~ParenScanner()
{
    paren_lex_destroy(static_cast<yyscan_t>(m_state));
}

void ParenScanner::LexerError(const char* message)
{
    ThrowLexerError(message, "ParenScan", __LINE__);
}

int ParenScanner::Lex()
{
    return paren_lex(static_cast<yyscan_t>(m_state));
}

int ParenParser::Parse()
{
    // A read failure during the parse is held by the scanner instead of being thrown through
    // yyparse, and it is thrown here once the parser has returned.
    int result = paren_parse(*this);
    m_scanner.RethrowPendingError();
    return result;
}

int ParenParser::NextToken()
{
    return m_scanner.GuardedToken([this] { return m_scanner.Lex(); });
}

void ParenParser::Error(const char* bisonMessage)
{
    // While a read failure is pending, bison's syntax error comes from the forced end of input
    // rather than from the text, so no message is kept.
    if (m_scanner.HasPendingError())
        return;
    std::string text = MapParserMessage(bisonMessage);
    LogPrintf(LOG_WINDOWS, "ParenParser: %s\n", text.c_str());
    m_messages.push_back(std::move(text));
}
