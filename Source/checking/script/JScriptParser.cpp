// The script parser's driver and the builder operations that are made of others.
#include "checking/script/JScriptParser.h"

#include "scanners/JSgram.h"

CJScriptParser::CJScriptParser(FILE* input) : m_scanner(input, *this) {}

CJScriptParser::~CJScriptParser() = default;

int CJScriptParser::Parse()
{
    // The grammar has no empty program: a script of blanks and comments would be a syntax error.
    // Its first token is read here and handed to the parser as its first look-ahead.
    m_firstToken = GuardedToken([this] { return m_scanner.Lex(m_value, m_location); });
    int result = 0;
    if (m_firstToken != 0)
        result = js_yyparse(*this);
    m_firstToken = -1;
    m_scanner.RethrowPendingError();
    return result;
}

int CJScriptParser::NextToken(JsValue* value, JsLocation* location)
{
    int token = m_firstToken;
    if (token > 0)
        m_firstToken = -1;
    else
        token = m_scanner.Lex(m_value, m_location);
    *value = m_value;
    *location = m_location;
    return token;
}

void CJScriptParser::Comment(const JsLocation& location, std::string_view text)
{
    Leaf("comment", location, text);
}

void CJScriptParser::Leaf(const char* name, const JsLocation& location, std::string_view text)
{
    Open(name, location, text);
    Close(name);
}

void CJScriptParser::OpenStatement(const JsLocation& location)
{
    Open("statement", location, {});
}

void CJScriptParser::CloseStatement()
{
    Close("statement");
}
