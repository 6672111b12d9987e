// "Publish Sites": the places the map folder can be published to, kept in the settings under a
// sub-key of their own, one sub-key per site ("Site1", "Site2" ... in order) with "Name", "Url",
// "User" and the DWORD "Flags". Passwords are never kept here (publish.netrc holds them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PrefsValue.h"

class SettingsStore;

// Flags bit 0: the password may travel without encryption (plain http and ftp).
inline constexpr uint32_t kPublishPlainPassword = 1;

struct PublishSite {
    std::string name;
    std::string url;
    std::string user;
    uint32_t flags = 0;

    bool operator==(const PublishSite&) const = default;
};

// Why a site cannot be kept; empty when it can. Names: 1 to 255 characters, no control
// characters, unique without case among others (the site at index `self` is itself). Addresses:
// file (an absolute path), http, https, ftp, ftps or sftp, with a host (but file), without user
// information, query, fragment, blanks or control characters.
std::string CheckPublishSite(const PublishSite& site, const std::vector<PublishSite>& others, size_t self = SIZE_MAX);

// The scheme of an address in lower case ("" when none).
std::string PublishSiteScheme(std::string_view url);

// The address with a final "/".
std::string PublishSiteBase(std::string_view url);

// The host of an address ("" for a file address or none).
std::string PublishSiteHost(std::string_view url);

// The settings value: the list in memory, read from and written to the open settings key.
class CPublishSites : public CPrefsValue {
public:
    CPublishSites() : CPrefsValue("Publish Sites") {}

    const std::vector<PublishSite>& Get() const { return m_sites; }
    void Set(std::vector<PublishSite> sites) { m_sites = std::move(sites); }

    uint32_t GetRegType() const override { return kSettingDword; }
    uint32_t Load() override;
    // Replaces the stored list with this one.
    uint32_t Save() override;

private:
    std::vector<PublishSite> m_sites;
};

// The stored sites (store: the process-wide one when null); none when the store cannot be read.
std::vector<PublishSite> LoadPublishSites(SettingsStore* store = nullptr);
// Checks every site, then stores the list in a transaction of its own, so that another process
// (a scheduled run) sees it at once. Empty, or why nothing was stored.
std::string SavePublishSites(const std::vector<PublishSite>& sites, SettingsStore* store = nullptr);
// The site of that name (without case).
std::optional<PublishSite> FindPublishSite(const std::vector<PublishSite>& sites, std::string_view name);
