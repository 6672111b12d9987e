// The loopback WebDAV store.
#include "WebDavStore.h"

#include <cstdint>
#include <optional>

namespace {

// Builds a status response whose HTML body and reason phrase both carry the reason, so the status
// line reads, for example, "404 Not Found".
LoopbackResponse Status(int status, std::string reason)
{
    LoopbackResponse response = LoopbackResponse::Html("<html><body>" + reason + "</body></html>", status);
    response.reason = std::move(reason);
    return response;
}

// Gives the value of one hex digit in either case, or -1 so that DecodedPath can reject a
// malformed escape such as "%G1".
int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The decoded path without a final "/"; nullopt for a bad escape or a dot segment.
std::optional<std::string> DecodedPath(const std::string& target)
{
    // The query is cut first, so "/a%20b/?x=1" decodes to "/a b/" and then loses its final slash
    // to become "/a b".
    std::string raw = target.substr(0, target.find('?'));
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        // An escape needs two hex digits after the '%'. A '%' too near the end, or one followed by
        // a non-hex character, makes the whole path invalid (400).
        if (i + 2 >= raw.size() || Hex(raw[i + 1]) < 0 || Hex(raw[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char>(Hex(raw[i + 1]) * 16 + Hex(raw[i + 2]));
        i += 2;
    }
    // Only absolute paths pass, and a "/./" or "/../" segment anywhere is refused.
    if (out.empty() || out.front() != '/' || out.find("/../") != std::string::npos || out.find("/./") != std::string::npos)
        return std::nullopt;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    // The root comes back as the empty string, which is the key that Handle's exists() treats as
    // always present.
    return out == "/" ? std::string() : out;
}

std::string Parent(const std::string& path)
{
    // Returns everything before the last '/': Parent("/a/b") is "/a" and Parent("/a") is "", the
    // root.
    return path.substr(0, path.rfind('/'));
}

} // namespace

// Base64 with '=' padding, turning three bytes into four digits. For "ab", v = 0x616200 gives the
// digits 24, 22 and 8, so the result is "YWI=".
std::string Base64(const std::string& bytes)
{
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    // One leftover byte yields two digits and "==", and two leftover bytes yield three digits and
    // "="; a length that is a multiple of three adds nothing.
    if (i + 1 == bytes.size()) {
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
    return out;
}

WebDavStore::WebDavStore(LoopbackServer& server, std::string host)
{
    // The handler captures this, so the store must stay alive as long as the server can route
    // requests for the host to it.
    server.SetHostHandler(host, [this](const RecordedRequest& request) { return Handle(request); });
}

void WebDavStore::RequireBasicAuth(std::string user, std::string password)
{
    std::lock_guard lock(m_mutex);
    m_user = std::move(user);
    m_password = std::move(password);
}

void WebDavStore::Forbid(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_forbidden.insert(std::move(path));
}

// Returns a copy made under the lock, so a test gets a consistent snapshot while the server's
// requests keep changing the store.
std::map<std::string, std::string> WebDavStore::Files() const
{
    std::lock_guard lock(m_mutex);
    return m_files;
}

std::set<std::string> WebDavStore::Folders() const
{
    std::lock_guard lock(m_mutex);
    return m_folders;
}

std::vector<std::string> WebDavStore::Changes() const
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}

LoopbackResponse WebDavStore::Handle(const RecordedRequest& request)
{
    std::lock_guard lock(m_mutex);
    // Authentication is checked before anything else, so once credentials are set even a bad path
    // or a GET answers 401. The header must equal "Basic " plus the Base64 of "user:password"
    // exactly.
    if (!m_user.empty() && request.Header("Authorization") != "Basic " + Base64(m_user + ":" + m_password)) {
        LoopbackResponse response = Status(401, "Unauthorized");
        response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"dav\"");
        return response;
    }
    std::optional<std::string> path = DecodedPath(request.target);
    if (!path)
        return Status(400, "Bad Request");
    // The root ("") always exists; any other folder exists only after a MKCOL made it.
    auto exists = [&](const std::string& folder) { return folder.empty() || m_folders.count(folder) != 0; };
    // Reads are answered before the forbidden check, so a forbidden path can still be read. HEAD
    // is given the same body as GET.
    if (request.method == "GET" || request.method == "HEAD") {
        auto it = m_files.find(*path);
        if (it == m_files.end())
            return Status(404, "Not Found");
        LoopbackResponse response;
        response.body = it->second;
        return response;
    }
    if (m_forbidden.count(*path) != 0)
        return Status(403, "Forbidden");
    if (request.method == "MKCOL") {
        // MKCOL on the root, on an existing folder or on a file's path answers 405. A missing
        // parent gives 409, so "/a/b" needs "/a" first.
        if (exists(*path) || m_files.count(*path) != 0)
            return Status(405, "Method Not Allowed");
        if (!exists(Parent(*path)))
            return Status(409, "Conflict");
        m_folders.insert(*path);
        m_changes.push_back("MKCOL " + *path);
        return Status(201, "Created");
    }
    if (request.method == "PUT") {
        // PUT on the root or on a folder answers 405. A request whose body was cut gets 507, and
        // nothing is stored.
        if (path->empty() || exists(*path))
            return Status(405, "Method Not Allowed");
        if (!exists(Parent(*path)))
            return Status(409, "Conflict");
        if (request.bodyCut)
            return Status(507, "Insufficient Storage");
        // The check happens before the write, so a first PUT answers 201 and a replacing one
        // answers 204; both are recorded in m_changes.
        const bool replaced = m_files.count(*path) != 0;
        m_files[*path] = request.body;
        m_changes.push_back("PUT " + *path);
        if (!replaced)
            return Status(201, "Created");
        // A 204 has no body at all.
        LoopbackResponse response = Status(204, "No Content");
        response.body.clear();
        response.headers.clear();
        return response;
    }
    // Any other method, such as DELETE or PROPFIND, answers 405.
    return Status(405, "Method Not Allowed");
}
