// Default-document aliases: "/dir/index.html" and "/dir/" name one resource when the server
// answers both alike. Proven once per site by two HEAD requests, then taken without asking.
#include <optional>
#include <string>
#include <string_view>

#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "platform/AsciiCase.h"

namespace {

// Names a server may answer for its folder address, in the order they are tried.
constexpr std::string_view kDefaultDocuments[] = {
    "index.htm",   "index.html",   "index.shtml",    "index.cfm",   "index.cgi",    "index.asp",
    "index.aspx",  "index.jsp",    "index.php",      "index.php3",  "index.php4",   "index.php5",
    "default.htm", "default.html", "default.shtml",  "default.asp", "default.aspx", "home.htm",
    "home.html",   "homepage.htm", "main/home.aspx", "home.aspx",   "home",
};

// The folder address the address may stand for. A name counts only as the whole last path
// segment (or segments, for "main/home.aspx"), so "/homework.html" has no alias.
std::optional<std::string> DefaultDocumentAlias(std::string_view url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return std::nullopt;
    size_t pathStart = url.find('/', scheme + 3);
    if (pathStart == std::string_view::npos)
        return std::nullopt;
    for (std::string_view name : kDefaultDocuments) {
        if (url.size() < name.size() + 1)
            continue;
        size_t slash = url.size() - name.size() - 1;
        if (slash >= pathStart && url[slash] == '/' && EqualsNoCase(url.substr(slash + 1), name))
            return std::string(url.substr(0, slash + 1));
    }
    size_t lastSlash = url.rfind('/');
    if (lastSlash >= pathStart && lastSlash + 1 < url.size() && url.find('.', lastSlash) == std::string_view::npos)
        return std::string(url) + "/";
    return std::nullopt;
}

bool IsRedirect(int32_t status)
{
    return status >= 300 && status <= 399;
}

} // namespace

void CLink::ResolveAlias()
{
    if (CLink* known = FindKnownLink()) {
        m_absoluteUrl = known->m_absoluteUrl;
        m_alternateUrl = known->m_alternateUrl;
        return;
    }
    std::string url(m_absoluteUrl.view());
    if (url.find('?') != std::string::npos || m_protocol != ProtocolHttp || m_type == LinkEmbedded)
        return;
    CSite* main = GetWeb().GetMainSite();
    if (main != nullptr && (!IsInSite(*main) || main->IsExcluded(*this)))
        return;
    std::optional<std::string> alias = DefaultDocumentAlias(url);
    if (!alias)
        return;
    CSite* site = m_ownerPage != nullptr ? m_ownerPage->GetSite() : nullptr;
    if (site != nullptr && site->HasProvenAlias()) {
        m_alternateUrl = *alias;
        return;
    }

    LogPrintf(LOG_TRACE, "****resolving alias %s and %s\n", alias->c_str(), url.c_str());
    CBrowserControl* browser = GetBrowser();
    if (browser == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    if (m_ownerPage != nullptr)
        WaitBetweenPages(*m_ownerPage);
    CPageHeaders aliasAnswer;
    CPageHeaders addressAnswer;
    browser->DownloadHeaders(aliasAnswer, *alias);
    browser->DownloadHeaders(addressAnswer, url);
    // A redirect of the address never matches.
    int32_t aliasStatus = IsRedirect(addressAnswer.status) ? HttpOk : aliasAnswer.status;
    // Equal empty answers prove nothing: a length or an ETag must back the match.
    bool accepted = aliasStatus == addressAnswer.status && aliasAnswer.contentLength == addressAnswer.contentLength &&
                    aliasAnswer.etag == addressAnswer.etag && (aliasAnswer.serverFlags & kServerIbm) == 0 &&
                    (addressAnswer.contentLength != 0 || !addressAnswer.etag.empty());
    if (!accepted)
        return;
    m_alternateUrl = *alias;
    if (site != nullptr)
        site->SetAliasProven();
    LogPrintf(LOG_TRACE, "****resolved alias %s and %s\n", m_alternateUrl.c_str(), m_absoluteUrl.c_str());
}
