// Credentials in the netrc format, read and written by our own code (libcurl's reader is used only
// without a user name, ignores the file's mode and quotes differently across its versions).
//
// Tokens are separated by blanks, tabs and line ends: "machine <host>", "default", "login",
// "password", "account" (kept, unused), "macdef" (its lines up to the next empty line are
// skipped) and "#" comments to the end of the line. A value may be double-quoted, with \" for a
// quote and \\ for a backslash inside. Host names compare without case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NetrcEntry {
    bool isDefault = false; // "default": any host
    std::string machine;
    std::string login;
    std::string password;
    std::string account;
};

class NetrcFile {
public:
    // Longest file read, in bytes.
    static constexpr size_t kMaxFileSize = 1 << 20;

    // Parses text; on failure nullopt and why in error (an open quote, a "machine" without a
    // name, a value without its keyword's entry, a NUL byte, an unknown keyword).
    static std::optional<NetrcFile> Parse(std::string_view text, std::string* error);

    // Reads the file at path: a missing file is an empty one. It must be a regular file (no
    // link), owned by the effective user, without group or other permission bits, and at most
    // kMaxFileSize bytes; else, or when it does not parse, nullopt and an error naming the file
    // (and "chmod 600" for the mode or the owner).
    static std::optional<NetrcFile> Read(const std::string& path, std::string* error);

    // The entry for host and user; without a user, the host's first entry, then "default".
    const NetrcEntry* Find(std::string_view host, std::string_view user) const;
    // Sets the password of host and user: the entry's when there is one, else a new entry.
    void SetPassword(std::string_view host, std::string_view user, std::string_view password);
    // Removes the entry of host and user; false when there was none.
    bool Remove(std::string_view host, std::string_view user);

    const std::vector<NetrcEntry>& Entries() const { return m_entries; }

    // The text of every entry (macdefs are not kept); values quoted where they need it.
    std::string Format() const;
    // Writes Format() to path through a temporary file of mode 0600 beside it, flushed to disk,
    // then renamed over path. nullopt, or why it failed (path named).
    std::optional<std::string> Write(const std::string& path) const;

private:
    std::vector<NetrcEntry> m_entries;
};
