// The netrc reader and writer.
#include "platform/NetrcFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/AsciiCase.h"

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks the text once with a single cursor. Parse calls Next for each keyword and its value, and
// calls SkipMacro right after a "macdef", so the cursor is the only state shared between calls.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : m_text(text) {}

    // The next token; nullopt at the end or on an error (then error is set).
    std::optional<std::string> Next(std::string* error)
    {
        // Skips separators and whole comment lines. A '#' starts a comment only where a token
        // would start, so pass#word stays one token.
        for (;;) {
            while (m_pos < m_text.size() && IsSeparator(m_text[m_pos]))
                ++m_pos;
            if (m_pos >= m_text.size())
                return std::nullopt;
            if (m_text[m_pos] != '#')
                break;
            while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                ++m_pos;
        }
        std::string token;
        // A quoted value ends at the next unescaped quote and may hold separators and '#'. A
        // backslash escapes only a quote or another backslash and is kept before anything else, so
        // the file text "a\"b\x" yields a"b\x.
        if (m_text[m_pos] == '"') {
            ++m_pos;
            for (;;) {
                // Reaching the end inside quotes is the only error Next reports; Parse tells it
                // apart from a normal end by the non-empty error.
                if (m_pos >= m_text.size()) {
                    *error = "a quoted value has no closing quote";
                    return std::nullopt;
                }
                char c = m_text[m_pos++];
                if (c == '"')
                    break;
                if (c == '\\' && m_pos < m_text.size() && (m_text[m_pos] == '"' || m_text[m_pos] == '\\'))
                    c = m_text[m_pos++];
                token += c;
            }
            return token;
        }
        while (m_pos < m_text.size() && !IsSeparator(m_text[m_pos]))
            token += m_text[m_pos++];
        return token;
    }

    // Skips a macro definition: the rest of its line and every line up to the next empty one.
    void SkipMacro()
    {
        // The macro's own line ends at the first newline. Each following line is tested for being
        // empty ("\n" or "\r\n"), and the cursor stops at that empty line, which Next then skips
        // as separators. With no empty line, the macro takes the rest of the text.
        size_t end = m_text.find('\n', m_pos);
        while (end != std::string_view::npos) {
            size_t next = end + 1;
            if (next >= m_text.size() || m_text[next] == '\n' ||
                (m_text[next] == '\r' && next + 1 < m_text.size() && m_text[next + 1] == '\n')) {
                m_pos = next;
                return;
            }
            end = m_text.find('\n', next);
        }
        m_pos = m_text.size();
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// Quoting keeps Format's output readable by the Tokenizer: an empty value would otherwise vanish,
// a separator would split it and a leading '#' would start a comment.
bool NeedsQuotes(std::string_view value)
{
    if (value.empty())
        return true;
    for (char c : value)
        if (IsSeparator(c) || c == '"' || c == '\\' || c == '#')
            return true;
    return false;
}

void AppendValue(std::string& out, std::string_view value)
{
    if (!NeedsQuotes(value)) {
        out += value;
        return;
    }
    // Escapes exactly the two characters the Tokenizer unescapes, so a value round-trips: a b"c
    // becomes "a b\"c".
    out += '"';
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Never matches a default entry. The host is compared ignoring ASCII case and the login exactly,
// so an empty user matches only an entry without a login.
bool Matches(const NetrcEntry& entry, std::string_view host, std::string_view user)
{
    return !entry.isDefault && EqualsNoCase(entry.machine, host) && entry.login == user;
}

std::string FileError(const std::string& path, const std::string& why)
{
    return "The credentials file '" + path + "' " + why;
}

} // namespace

std::optional<NetrcFile> NetrcFile::Parse(std::string_view text, std::string* error)
{
    std::string ignored;
    // The error pointer may be null; messages then go to a local, and only the return value tells
    // success.
    std::string& why = error ? *error : ignored;
    why.clear();
    if (text.find('\0') != std::string_view::npos) {
        why = "holds a NUL byte";
        return std::nullopt;
    }
    NetrcFile file;
    Tokenizer tokens(text);
    for (;;) {
        std::optional<std::string> token = tokens.Next(&why);
        if (!token)
            break;
        // When the tokenizer reached the end cleanly, names the keyword that lacks a value; it
        // keeps the tokenizer's own message for an unclosed quote.
        auto value = [&](const char* keyword) -> std::optional<std::string> {
            std::optional<std::string> v = tokens.Next(&why);
            if (!v && why.empty())
                why = std::string("\"") + keyword + "\" has no value";
            return v;
        };
        if (*token == "machine") {
            std::optional<std::string> host = value("machine");
            if (!host)
                return std::nullopt;
            // Each "machine" or "default" starts an entry. Later login, password and account words
            // fill the latest entry, and a repeated word overwrites the earlier value.
            file.m_entries.push_back({false, *host, "", "", ""});
        } else if (*token == "default") {
            file.m_entries.push_back({true, "", "", "", ""});
        } else if (*token == "login" || *token == "password" || *token == "account") {
            std::optional<std::string> v = value(token->c_str());
            if (!v)
                return std::nullopt;
            // The value is read first, so a bare trailing "login" reports a missing value even
            // when no machine came before it.
            if (file.m_entries.empty()) {
                why = "\"" + *token + "\" comes before any \"machine\"";
                return std::nullopt;
            }
            NetrcEntry& entry = file.m_entries.back();
            (*token == "login" ? entry.login : *token == "password" ? entry.password : entry.account) = *v;
        } else if (*token == "macdef") {
            tokens.SkipMacro();
        } else {
            why = "holds the unknown word \"" + token->substr(0, 40) + "\"";
            return std::nullopt;
        }
    }
    // The loop ended on nullopt; a message here means an unclosed quote, not the end of the text.
    if (!why.empty())
        return std::nullopt;
    return file;
}

std::optional<NetrcFile> NetrcFile::Read(const std::string& path, std::string* error)
{
    std::string ignored;
    std::string& why = error ? *error : ignored;
    why.clear();
    const std::string fix = " (chmod 600 '" + path + "').";
    // O_NOFOLLOW makes a symbolic link at the path fail with ELOOP instead of being followed.
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the regular-file check then rejects.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return NetrcFile();
        if (errno == ELOOP) {
            why = FileError(path, "is a symbolic link; it must be a regular file that only you can read" + fix);
            return std::nullopt;
        }
        why = FileError(path, std::string("cannot be read: ") + std::strerror(errno));
        return std::nullopt;
    }
    // The first failing check sets the message. The file must be regular, owned by the effective
    // user, have no group or other permission bits, and be no larger than kMaxFileSize.
    struct stat info {};
    std::string text;
    if (::fstat(fd, &info) != 0) {
        why = FileError(path, std::string("cannot be read: ") + std::strerror(errno));
    } else if (!S_ISREG(info.st_mode)) {
        why = FileError(path, "is not a regular file; it must be a file that only you can read" + fix);
    } else if (info.st_uid != ::geteuid()) {
        why = FileError(path, "belongs to another user; it must be yours and only you may read it" + fix);
    } else if ((info.st_mode & 077) != 0) {
        why = FileError(path, "may be read or written by others; only you may read it" + fix);
    } else if (info.st_size > static_cast<off_t>(kMaxFileSize)) {
        why = FileError(path, "is larger than 1 MiB.");
    } else {
        char buffer[8192];
        // The size is checked again while reading, since the file may grow after fstat; EINTR
        // retries the read.
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = FileError(path, std::string("cannot be read: ") + std::strerror(errno));
                break;
            }
            if (n == 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            if (text.size() > kMaxFileSize) {
                why = FileError(path, "is larger than 1 MiB.");
                break;
            }
        }
    }
    ::close(fd);
    if (!why.empty())
        return std::nullopt;
    std::optional<NetrcFile> file = Parse(text, &why);
    if (!file)
        why = FileError(path, why + ".");
    return file;
}

// Entries for the host come first in file order, then default entries. An empty user accepts any
// login, so Find("h", "") returns the first entry for h whatever its login.
const NetrcEntry* NetrcFile::Find(std::string_view host, std::string_view user) const
{
    for (const NetrcEntry& entry : m_entries)
        if (!entry.isDefault && EqualsNoCase(entry.machine, host) && (user.empty() || entry.login == user))
            return &entry;
    for (const NetrcEntry& entry : m_entries)
        if (entry.isDefault && (user.empty() || entry.login == user))
            return &entry;
    return nullptr;
}

// Updates the first non-default entry with this host and exact login; otherwise appends a machine
// entry with an empty account.
void NetrcFile::SetPassword(std::string_view host, std::string_view user, std::string_view password)
{
    for (NetrcEntry& entry : m_entries) {
        if (Matches(entry, host, user)) {
            entry.password = password;
            return;
        }
    }
    m_entries.push_back({false, std::string(host), std::string(user), std::string(password), ""});
}

// Removes only the first match; duplicates stay.
bool NetrcFile::Remove(std::string_view host, std::string_view user)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (Matches(*it, host, user)) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

// Writes one line per entry in stored order. Empty login, password and account are left out and
// parse back as empty.
std::string NetrcFile::Format() const
{
    std::string out;
    for (const NetrcEntry& entry : m_entries) {
        if (entry.isDefault) {
            out += "default";
        } else {
            out += "machine ";
            AppendValue(out, entry.machine);
        }
        if (!entry.login.empty()) {
            out += " login ";
            AppendValue(out, entry.login);
        }
        if (!entry.password.empty()) {
            out += " password ";
            AppendValue(out, entry.password);
        }
        if (!entry.account.empty()) {
            out += " account ";
            AppendValue(out, entry.account);
        }
        out += '\n';
    }
    return out;
}

std::optional<std::string> NetrcFile::Write(const std::string& path) const
{
    std::filesystem::path target(path);
    // The temporary file lies in the target's directory, so the rename replaces the target within
    // one file system and readers see either the old content or the whole new content.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp makes the file with mode 0600.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return FileError(path, std::string("cannot be written: ") + std::strerror(errno));
    const std::string text = Format();
    std::string_view left = text;
    bool ok = ::fchmod(fd, 0600) == 0;
    // Loops over partial writes; a zero-byte write counts as failure so the loop cannot spin.
    while (ok && !left.empty()) {
        ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            left.remove_prefix(static_cast<size_t>(n));
    }
    // fsync runs before the rename so the content is on disk; errno is saved before close can
    // change it.
    ok = ok && ::fsync(fd) == 0;
    int saved = errno;
    // close runs even after a failure, and a failed close also fails the write.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(pattern.c_str(), path.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    // On any failure the temporary file is removed and the target is left untouched; EIO is
    // reported when no errno was saved.
    if (!ok) {
        ::unlink(pattern.c_str());
        return FileError(path, std::string("cannot be written: ") + std::strerror(saved ? saved : EIO));
    }
    return std::nullopt;
}
