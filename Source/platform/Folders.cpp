// Per-user folders from the environment, user-dirs.dirs and the password database.
#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/FileContents.h"

namespace {

// The user's home and data folder where the browser engine owns $HOME: set before threads start
// (or by a test on its own thread), read from any thread after.
std::string& UserHomeSlot()
{
    static std::string s_home;
    return s_home;
}

std::string& UserDataSlot()
{
    static std::string s_data;
    return s_data;
}

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeFromPasswordDatabase()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || !IsAbsolute(found->pw_dir))
        return {};
    return WithoutTrailingSlashes(found->pw_dir);
}

// An XDG base folder: the variable when absolute, else the fallback below home.
std::string XdgHome(const char* variable, const char* belowHome)
{
    const char* value = std::getenv(variable);
    if (IsAbsolute(value))
        return WithoutTrailingSlashes(value);
    std::string home = GetHomeFolder();
    return home.empty() ? std::string() : home + belowHome;
}

// The value of one line KEY="value" of user-dirs.dirs, shell quoting undone; none when the
// line is not an assignment of that key.
bool ParseAssignment(std::string_view line, std::string_view key, std::string& value)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    if (line.substr(0, key.size()) != key)
        return false;
    line.remove_prefix(key.size());
    if (line.size() < 2 || line[0] != '=' || line[1] != '"')
        return false;
    line.remove_prefix(2);
    value.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"')
            return true;
        if (c == '\\' && i + 1 < line.size())
            c = line[++i];
        value += c;
    }
    return false; // no closing quote
}

} // namespace

void SetUserDataHome(std::string folder)
{
    UserDataSlot() = WithoutTrailingSlashes(std::move(folder));
}

std::string GetUserDataHome()
{
    return UserDataSlot();
}

void SetUserHomeFolder(std::string home)
{
    UserHomeSlot() = WithoutTrailingSlashes(std::move(home));
}

std::string GetUserHomeFolder()
{
    return UserHomeSlot();
}

std::string GetHomeFolder()
{
    if (!UserHomeSlot().empty())
        return UserHomeSlot();
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return WithoutTrailingSlashes(home);
    return HomeFromPasswordDatabase();
}

std::string GetXdgDataHome()
{
    if (!UserDataSlot().empty())
        return UserDataSlot();
    return XdgHome("XDG_DATA_HOME", "/.local/share");
}

std::string GetXdgConfigHome()
{
    return XdgHome("XDG_CONFIG_HOME", "/.config");
}

std::string GetDocumentsFolder()
{
    std::string home = GetHomeFolder();
    std::string config = GetXdgConfigHome();
    if (config.empty())
        return home;
    // A FIFO or a device in its place must not hold up the start.
    std::string bytes;
    ReadFileContents(config + "/user-dirs.dirs", bytes);
    std::istringstream in(bytes);
    std::string line;
    std::string value;
    std::string documents;
    // As in the shell that the file is written for, the last assignment wins.
    while (std::getline(in, line)) {
        if (!ParseAssignment(line, "XDG_DOCUMENTS_DIR", value))
            continue;
        static constexpr std::string_view kHome = "$HOME";
        if (value.substr(0, kHome.size() + 1) == "$HOME/") {
            if (!home.empty())
                documents = home + value.substr(kHome.size());
        } else if (!value.empty() && value[0] == '/') {
            documents = value;
        }
    }
    if (documents.empty())
        return home;
    // "$HOME/" alone names the home folder itself.
    return WithoutTrailingSlashes(documents);
}

int MakePrivateFolderPath(const std::string& path)
{
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/')
            continue;
        if (::mkdir(path.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}
