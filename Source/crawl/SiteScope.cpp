// The scope test: whether an address belongs to a site, by host, domain, the subsite list and
// the start folder. Ports and schemes do not count: http and https of one host are one site.
#include <optional>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h"
#include "crawl/Link.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"
#include "platform/AsciiCase.h"
#include "platform/Url.h"

namespace {

struct DomainKeyLength {
    std::string_view topLevel;
    size_t length;
};

// Shortest key per top-level domain; compared with case, so ".COM" takes the default.
constexpr DomainKeyLength kDomainKeyLengths[] = {
    {".gov", 6}, {".com", 6}, {".edu", 6}, {".mil", 6}, {".org", 6}, {".net", 6}, {".de", 5}, {".uk", 8}, {".aero", 7},
};
constexpr size_t kDefaultDomainKeyLength = 7;

size_t DomainKeyLengthOf(std::string_view host)
{
    size_t dot = host.rfind('.');
    std::string_view topLevel = dot == std::string_view::npos ? std::string_view() : host.substr(dot);
    for (const DomainKeyLength& entry : kDomainKeyLengths)
        if (entry.topLevel == topLevel)
            return entry.length;
    return kDefaultDomainKeyLength;
}

bool IsListedSubsite(std::string_view host)
{
    for (const std::string& entry : GetGlobalPrefs().subsiteUrlList.GetItems()) {
        if (EqualsNoCase(host, entry))
            return true;
        // An entry written as an address names its host.
        std::optional<UrlParts> parts = CrackUrl(entry, false);
        if (parts && !parts->host.empty() && EqualsNoCase(host, parts->host))
            return true;
    }
    return false;
}

// Whether url lies in the folder of start: below its last '/', or the folder address itself.
bool IsInStartFolder(std::string_view url, std::string_view start)
{
    start = start.substr(0, start.find('?'));
    size_t slash = start.rfind('/');
    if (slash == std::string_view::npos)
        return false;
    std::string_view folder = start.substr(0, slash + 1);
    return StartsWithNoCase(url, folder) || EqualsNoCase(url, folder.substr(0, slash));
}

} // namespace

std::string GetDomainKey(std::string_view host)
{
    size_t length = DomainKeyLengthOf(host);
    std::string_view key = host;
    for (size_t dot = host.find('.'); dot != std::string_view::npos; dot = host.find('.', dot + 2)) {
        if (host.size() - dot - 1 < length)
            break;
        key = host.substr(dot + 1);
    }
    return std::string(key);
}

bool IsSameDomain(std::string_view host1, std::string_view host2)
{
    std::string key1 = GetDomainKey(host1);
    std::string key2 = GetDomainKey(host2);
    return !key1.empty() && !key2.empty() && EqualsNoCase(key1, key2);
}

bool CLink::IsInSite(const CSite& site) const
{
    if (m_type == LinkUserPage)
        return &site == GetWeb().GetMainSite();
    const CLink& start = site.GetStartLink();
    if (m_protocol != start.GetProtocol())
        return false;
    std::string host = GetHostName();
    std::string startHost = start.GetHostName();
    const CPrefs& prefs = GetGlobalPrefs();
    bool inSite = true;
    if (start.GetProtocol() != ProtocolFile) {
        inSite = prefs.visitSubDomains != 0 ? IsSameDomain(host, startHost) : EqualsNoCase(host, startHost);
        if (!inSite)
            inSite = IsListedSubsite(host);
    }
    if (prefs.useDirPaths != 0 && EqualsNoCase(host, startHost))
        return IsInStartFolder(m_absoluteUrl.view(), start.GetAbsoluteUrl().view());
    return inSite;
}
