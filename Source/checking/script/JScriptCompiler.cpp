// The script tree builder over the checker framework's DOM operations.
#include "checking/script/JScriptCompiler.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "checking/TextAnalysis.h"
#include "checking/Validator.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"

CJScriptCompiler::CJScriptCompiler(FILE* input, CPage* page, CValidator& checker)
    : CJScriptParser(input), m_page(page), m_checker(checker)
{
}

int CJScriptCompiler::PageLine(int line) const
{
    int64_t pageLine = static_cast<int64_t>(m_checker.GetLineOffset()) + line - 1;
    return static_cast<int>(std::clamp<int64_t>(pageLine, INT_MIN, INT_MAX));
}

const char* CJScriptCompiler::PageAddress() const
{
    // With no page, log lines show an empty address.
    return m_page != nullptr ? m_page->GetUrl().c_str() : "";
}

void CJScriptCompiler::ReportError(const char* message)
{
    const JsLocation& location = GetTokenLocation();
    if (IsLogging(LOG_ERRORS)) {
        // A token text may be megabytes long and may hold NUL bytes: the log keeps what a log
        // entry can hold, up to the first NUL.
        std::string_view token = GetTokenText();
        // Before the first token the text is null and is logged as "(null)". Otherwise at most
        // kMaxLogEntry bytes are kept.
        std::string text = token.data() != nullptr ? std::string(token.substr(0, kMaxLogEntry)) : "(null)";
        LogPrintf(LOG_ERRORS, "JavaScript %s (%s line %d) tokens: %s \n", message, PageAddress(),
                  PageLine(location.first_line), text.c_str());
    }
    // The error also becomes a leaf "error" at the current token's location holding the message,
    // whether or not error logging is on.
    Leaf("error", location, message);
}

void CJScriptCompiler::RecordLink(std::string_view text, LinkType type)
{
    // A quoted text keeps only what lies between its opening quote and the next quote of the same
    // kind, so "'a.htm' + x" records a.htm. Without a closing quote it keeps all the rest.
    if (!text.empty() && (text.front() == '\'' || text.front() == '"')) {
        char quote = text.front();
        text.remove_prefix(1);
        text = text.substr(0, text.find(quote));
    }
    m_checker.AddLink(text, type, GetTokenLocation().first_line, 1, false, {});
}

void CJScriptCompiler::AppendText(std::string_view text)
{
    if (text.data() != nullptr)
        m_checker.AppendText(text);
}

void CJScriptCompiler::Attribute(const char* name, std::string_view value)
{
    m_checker.SetAttribute(name, value);
}

void CJScriptCompiler::Open(const char* name, const JsLocation& location, std::string_view text)
{
    m_open.push_back(m_checker.OpenElement(name, location.first_line, 1, CTextAnalysis::kNotProse));
    if (text.data() != nullptr)
        m_checker.AppendText(text);
}

void CJScriptCompiler::Close(const char* /*name*/)
{
    // A close with nothing of its own open does nothing, so it never closes the checker's "script"
    // element or any element this builder did not open.
    if (m_open.empty())
        return;
    m_open.pop_back();
    m_checker.CloseElement();
}

void CJScriptCompiler::SetPosition(const JsLocation& location)
{
    // With no element of its own open, the position goes to the checker's current node.
    XmlNode element = m_open.empty() ? m_checker.GetCurrentNode() : m_open.back();
    m_checker.SetElementPosition(element, location.first_line, 1);
}

void CJScriptCompiler::LogError()
{
    LogPrintf(LOG_ERRORS, "CJScriptCompiler::Error %s line %d\n", PageAddress(),
              PageLine(GetTokenLocation().first_line));
}
