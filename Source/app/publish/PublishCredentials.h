// The passwords of the publish sites: "publish.netrc" in the folder of the settings database
// (mode 0600, our own netrc reader and writer), looked up by host and user. Passwords never go
// into the settings, onto a command line or into the log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file beside the settings database ($QUORVALE_SETTINGS moves both).
std::string GetPublishNetrcPath();

struct PublishCredential {
    std::string user;
    std::string password;
};

// The user and password for host and user (no user: the host's first entry, then "default");
// an empty credential when the file has none. nullopt and why when the file is refused.
std::optional<PublishCredential> LookupPublishCredential(std::string_view host, std::string_view user, std::string* error,
                                                         const std::string& path = GetPublishNetrcPath());
// Stores (remember) or removes (!remember) the password of host and user; every other entry is
// kept. Empty, or why the file was not changed.
std::string StorePublishPassword(std::string_view host, std::string_view user, std::string_view password, bool remember,
                                 const std::string& path = GetPublishNetrcPath());

// The text with every occurrence of the password (when not empty) replaced by "****".
std::string MaskPassword(std::string text, std::string_view password);
