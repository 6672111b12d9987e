// The publish sites: checks and their settings key.
#include "app/publish/PublishSites.h"

#include "foundation/PrefsKey.h"
#include "platform/AsciiCase.h"
#include "platform/SettingsStore.h"
#include "platform/Url.h"

namespace {

// Counted in characters, not bytes (see CountCharacters).
constexpr size_t kMaxNameCharacters = 255;
constexpr const char* kSchemes[] = {"file", "http", "https", "ftp", "ftps", "sftp"};

// Counts UTF-8 characters by counting every byte that is not a continuation byte (10xxxxxx): "é"
// is the two bytes C3 A9, and only C3 counts, so it is one character.
size_t CountCharacters(std::string_view text)
{
    size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// True for a byte below 0x20 or for DEL (0x7F); bytes of 0x80 and above pass, so multi-byte UTF-8
// text is accepted.
bool HasControl(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Settings sub-keys count from one: index 0 is "Site1", index 1 is "Site2".
std::string SiteKeyName(size_t index)
{
    return "Site" + std::to_string(index + 1);
}

// What follows "scheme://" up to the path.
std::string_view Authority(std::string_view url)
{
    size_t start = url.find("://");
    if (start == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(start + 3);
    return rest.substr(0, rest.find('/'));
}

} // namespace

std::string PublishSiteScheme(std::string_view url)
{
    size_t colon = url.find("://");
    return colon == std::string_view::npos ? std::string() : LowerAsciiCopy(url.substr(0, colon));
}

std::string PublishSiteBase(std::string_view url)
{
    std::string base(url);
    if (base.empty() || base.back() != '/')
        base += '/';
    return base;
}

std::string PublishSiteHost(std::string_view url)
{
    // File addresses have no host, so CheckPublishSite skips the host check for them.
    if (PublishSiteScheme(url) == "file")
        return {};
    std::string_view authority = Authority(url);
    // A bracketed IPv6 host is returned without its brackets and without lower-casing:
    // "[::1]:8080" gives "::1".
    if (!authority.empty() && authority.front() == '[')
        return std::string(authority.substr(1, authority.find(']') - 1));
    // Any port after the last ':' is cut: "Example.org:21" gives "example.org"; with no ':', rfind
    // gives npos and the whole authority is kept.
    return LowerAsciiCopy(authority.substr(0, authority.rfind(':')));
}

// The checks run in a fixed order and only the first failure is reported. With the default self
// (SIZE_MAX) no index is skipped, so a list that already holds the site reports it as a duplicate.
std::string CheckPublishSite(const PublishSite& site, const std::vector<PublishSite>& others, size_t self)
{
    const size_t length = CountCharacters(site.name);
    if (length == 0 || length > kMaxNameCharacters)
        return "A site's name has 1 to 255 characters.";
    if (HasControl(site.name))
        return "A site's name cannot hold control characters.";
    for (size_t i = 0; i < others.size(); ++i)
        if (i != self && EqualsNoCase(others[i].name, site.name))
            return "There is already a site named '" + others[i].name + "'.";
    if (HasControl(site.user))
        return "A user name cannot hold control characters.";

    const std::string scheme = PublishSiteScheme(site.url);
    bool known = false;
    // The scheme must match one of kSchemes exactly; PublishSiteScheme has already lower-cased it.
    for (const char* s : kSchemes)
        known = known || scheme == s;
    if (!known)
        return "The address must begin with file://, http://, https://, ftp://, ftps:// or sftp://.";
    if (HasControl(site.url) || site.url.find(' ') != std::string::npos)
        return "The address cannot hold blanks or control characters (write a blank as %20).";
    if (site.url.find_first_of("?#") != std::string::npos)
        return "The address cannot hold a query or a fragment ('?' or '#').";
    // A file address ends the checks here, so the user-information, host and parsing checks below
    // apply only to network schemes.
    if (scheme == "file") {
        std::optional<std::string> path = FileUrlToPath(site.url);
        if (!path || path->empty() || path->front() != '/')
            return "A file address names an absolute folder, as file:///home/user/www/.";
        return {};
    }
    std::string_view authority = Authority(site.url);
    // A user name in the address is refused; the site's separate user field holds it.
    if (authority.find('@') != std::string_view::npos)
        return "Give the user name in its own box, not in the address.";
    if (PublishSiteHost(site.url).empty())
        return "The address has no host name.";
    // The forms the address library knows must crack.
    if ((scheme == "http" || scheme == "https" || scheme == "ftp") && !CrackUrl(site.url, false))
        return "The address is not valid.";
    return {};
}

// Returns a copy of the first site whose name matches without case; names are unique without case
// once checked, so the first match is the only one.
std::optional<PublishSite> FindPublishSite(const std::vector<PublishSite>& sites, std::string_view name)
{
    for (const PublishSite& site : sites)
        if (EqualsNoCase(site.name, name))
            return site;
    return std::nullopt;
}

uint32_t CPublishSites::Load()
{
    // With no open settings key this returns 0, the same value as a successful read, and leaves
    // m_sites untouched.
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    if (scope == nullptr)
        return 0;
    return scope->Run("reading the publish sites", [&](SettingsStore& store) {
        m_sites.clear();
        // If the "Publish Sites" sub-key is absent, key is empty, the loop never runs and the list
        // stays cleared.
        std::optional<SettingsKeyId> key = scope->FindReadSubKey(GetName());
        // Reads Site1, Site2, ... in order and stops at the first missing key, so a gap ends the
        // list: with Site1 and Site3 stored, only Site1 is loaded.
        for (size_t i = 0; key; ++i) {
            std::optional<SettingsKeyId> siteKey = store.FindKey(SiteKeyName(i), *key);
            if (!siteKey)
                break;
            PublishSite site;
            // A missing value, or one that is not a string, reads as "".
            auto text = [&](const char* name) {
                std::optional<StoredValue> value = store.QueryValue(*siteKey, name);
                const std::string* s = value ? value->AsString() : nullptr;
                return s ? *s : std::string();
            };
            site.name = text("Name");
            site.url = text("Url");
            site.user = text("User");
            // An absent Flags value keeps the default of 0, and a Flags value that is not a DWORD
            // also reads as 0.
            if (std::optional<StoredValue> flags = store.QueryValue(*siteKey, "Flags"))
                site.flags = flags->AsDword().value_or(0);
            m_sites.push_back(std::move(site));
        }
    });
}

uint32_t CPublishSites::Save()
{
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    if (scope == nullptr)
        return 0;
    return scope->Run("writing the publish sites", [&](SettingsStore& store) {
        SettingsKeyId parent = scope->GetWriteKey();
        // The whole tree is deleted before it is rewritten, so sites left out of m_sites vanish,
        // and the sites stay numbered from Site1 without gaps.
        store.DeleteKeyTree(GetName(), parent);
        SettingsKeyId key = store.CreateKey(GetName(), nullptr, parent);
        for (size_t i = 0; i < m_sites.size(); ++i) {
            SettingsKeyId siteKey = store.CreateKey(SiteKeyName(i), nullptr, key);
            store.SetString(siteKey, "Name", m_sites[i].name);
            store.SetString(siteKey, "Url", m_sites[i].url);
            store.SetString(siteKey, "User", m_sites[i].user);
            store.SetDword(siteKey, "Flags", m_sites[i].flags);
        }
    });
}

std::vector<PublishSite> LoadPublishSites(SettingsStore* store)
{
    CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Read, store);
    CPublishSites sites;
    // The key must already exist and Load must return 0; otherwise the caller gets no sites rather
    // than a partial list.
    if (scope.GetResult() != kPrefsKeyExisted || sites.Load() != 0)
        return {};
    return sites.Get();
}

std::string SavePublishSites(const std::vector<PublishSite>& sites, SettingsStore* store)
{
    // Each site is checked against the whole list with its own index, so two sites whose names
    // differ only in case are refused. On any failure nothing is written.
    for (size_t i = 0; i < sites.size(); ++i)
        if (std::string why = CheckPublishSite(sites[i], sites, i); !why.empty())
            return why;
    CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write, store);
    CPublishSites value;
    value.Set(sites);
    uint32_t error = value.Save();
    // The scope is closed even when Save failed; the Save error is reported in preference to the
    // Close error.
    uint32_t closed = scope.Close();
    if (error != 0 || closed != 0)
        return "The sites could not be stored in the settings (error " + std::to_string(error ? error : closed) + ").";
    return {};
}
