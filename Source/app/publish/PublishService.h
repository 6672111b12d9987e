// The publishing service: posts the map folder, recursively, to a site of "Publish Sites".
//
// The folder is walked first (lstat, names sorted byte by byte): regular files and folders only,
// anything else fails the publish before the first byte, naming it. Folders come before their
// files and the top "map.htm" last, so that no reader sees the new page before its pictures.
// Nothing at the destination is deleted. Transports: file:// (our own copy, each file through a
// temporary file and a rename), http and https (WebDAV MKCOL and PUT), ftp, ftps and sftp.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/publish/PublishRequest.h"

class SettingsStore;

// One entry of the map folder.
struct PublishEntry {
    std::string relative; // "a/b.png", '/' between segments
    bool folder = false;
    uint64_t size = 0;
};

// The entries of the folder in publishing order; on failure none, and why (naming the entry).
std::vector<PublishEntry> ListPublishEntries(const std::string& folder, std::string* error);

class CPublishService {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{30'000};
        std::chrono::milliseconds idleTimeout{30'000};
        SettingsStore* store = nullptr; // where the sites are read; the process-wide store when null
        std::string netrcPath;          // publish.netrc's path; the default one when empty
        std::string home;               // for the SSH files; the user's home when empty
        std::vector<std::string> offeredSchemes; // OfferedUploadSchemes() when empty
    };

    CPublishService();
    explicit CPublishService(Options options);

    PublishResult Publish(const PublishRequest& request, const PublishProgress& progress, const PublishStop& stop) const;

private:
    Options m_options;
};
