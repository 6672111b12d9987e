// Private temporary folders over mkdtemp.
#include "platform/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

std::string GetTempFolderBase()
{
    const char* tmpdir = std::getenv("TMPDIR");
    struct stat st {};
    // TMPDIR is used only when it is absolute and names an existing directory; otherwise "/tmp".
    if (tmpdir != nullptr && tmpdir[0] == '/' && ::stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string base(tmpdir);
        // Trailing slashes are trimmed but a lone "/" stays, e.g. "/var/tmp//" gives "/var/tmp".
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        return base;
    }
    return "/tmp";
}

int MakePrivateFolder(const std::string& base, const std::string& prefix, std::string& made)
{
    std::string pattern = base;
    // A "/" is added only when missing, so a base of "/" gives "/<prefix>XXXXXX".
    if (pattern.empty() || pattern.back() != '/')
        pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp fails rather than reuse an existing name, and always uses mode 0700.
    if (::mkdtemp(buffer.data()) == nullptr)
        return errno;
    made.assign(buffer.data());
    return 0;
}
