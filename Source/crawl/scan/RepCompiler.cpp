// The robots.txt grammar's actions: records addressed to this robot add exclusion patterns.
#include "crawl/scan/RepCompiler.h"

#include <memory>
#include <optional>

#include "crawl/Link.h"
#include "crawl/Site.h"
#include "foundation/DebugLog.h"
#include "foundation/ParserMessage.h"
#include "platform/Url.h"
#include "scanners/RepGram.h"

std::string MakeDisallowPattern(std::string_view root, std::string_view path)
{
    std::string text = std::string(root) + std::string(path);
    // Addresses are kept with their harmless escapes decoded; the pattern must be written the same way.
    std::optional<std::string> canonical = CanonicalizeUrl(text, UrlMode::Decode);
    if (canonical && canonical->starts_with(root))
        text = std::move(*canonical);
    text += '*';
    return text;
}

CRepCompiler::CRepCompiler(FILE* input, CSite& site, std::string robotsUrl)
    : m_scanner(input), m_site(site), m_robotsUrl(std::move(robotsUrl))
{
}

void CRepCompiler::Parse()
{
    rep_yyparse(*this);
    m_scanner.RethrowPendingError();
}

void CRepCompiler::Error(const char* message)
{
    if (!IsLogging(LOG_WINDOWS) || m_scanner.HasPendingError())
        return;
    std::string token = m_scanner.HasToken() ? m_scanner.GetText() : std::string("(null)");
    LogPrintf(LOG_WINDOWS, "ROBOTS.TXT %s (%s) tokens: %s \n", MapParserMessage(message).c_str(), m_robotsUrl.c_str(),
              token.c_str());
}

int CRepCompiler::NextToken()
{
    // Nothing may unwind through the generated C parser; Parse throws it afterwards.
    return m_scanner.GuardedToken([this] { return m_scanner.Lex(); });
}

void CRepCompiler::Disallow()
{
    const std::string& path = m_scanner.GetText();
    if (!m_applies || path.empty())
        return;
    std::string pattern = MakeDisallowPattern(m_site.GetStartLink().GetRootUrl(), path);
    m_site.AddExclusion(std::make_unique<CLink>(LinkPattern, pattern, nullptr));
    if (path == "/") {
        m_site.SetBlocked(true);
        LogPrintf(LOG_WINDOWS, "Disallow: site blocked for our agent\n");
    }
}
