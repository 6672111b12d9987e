// A small WebDAV folder store on the loopback server, for the publishing tests: PUT stores a
// file, MKCOL makes a folder (405 when it exists, 409 without its parent), GET reads a file back,
// listed paths answer 403, and Basic authentication can be required. Paths are kept decoded.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "LoopbackServer.h"

class WebDavStore {
public:
    // Installs itself as the host's handler; the root folder exists.
    explicit WebDavStore(LoopbackServer& server, std::string host = LoopbackServer::kDefaultHost);

    // Every request then needs "Authorization: Basic" with these; else 401.
    void RequireBasicAuth(std::string user, std::string password);
    // PUT and MKCOL of this decoded path answer 403.
    void Forbid(std::string path);

    // Decoded path ("/a/b.htm") -> bytes.
    std::map<std::string, std::string> Files() const;
    // Decoded folder paths without the final "/" ("/a"); the root is not listed.
    std::set<std::string> Folders() const;
    // "MKCOL /a", "PUT /a/b.htm": the successful changes in order.
    std::vector<std::string> Changes() const;

private:
    LoopbackResponse Handle(const RecordedRequest& request);

    mutable std::mutex m_mutex;
    std::string m_user;
    std::string m_password;
    std::set<std::string> m_forbidden;
    std::map<std::string, std::string> m_files;
    std::set<std::string> m_folders;
    std::vector<std::string> m_changes;
};

// Base64 of the bytes (for Basic authentication).
std::string Base64(const std::string& bytes);
