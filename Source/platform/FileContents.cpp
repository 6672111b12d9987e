// Whole-file reads; temporary file, fsync and rename; over the POSIX calls.
#include "platform/FileContents.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/RegularFile.h"

namespace {

// The process's umask, read without changing it (umask() would, for every thread at once).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    return 022;
}

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

} // namespace

int ReadFileContents(const std::string& path, std::string& bytes)
{
    bytes.clear();
    int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    int error = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    return error;
}

int ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    CReplacementFile file;
    if (int error = file.Create(path, ".qvsave"))
        return error;
    int error = WriteAll(file.GetFd(), bytes);
    // The rename must not reach the disk before the data does.
    if (error == 0 && ::fsync(file.GetFd()) != 0 && errno != EINVAL)
        error = errno;
    if (int closed = file.Close(); error == 0)
        error = closed;
    if (error == 0)
        error = file.Commit();
    return error;
}

CReplacementFile::~CReplacementFile()
{
    Close();
    Remove();
}

int CReplacementFile::Create(const std::string& target, std::string_view prefix)
{
    Close();
    Remove();
    m_committed = false;
    m_target = target;
    size_t slash = target.rfind('/');
    m_folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string pattern = m_folder + std::string(prefix) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    m_fd = fd;
    m_path.assign(name.data());
    // Through the descriptor: the name could be another file by the time of the rename.
    struct stat existing {};
    mode_t mode = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) ? existing.st_mode & 07777
                                                                                       : 0666 & ~CurrentUmask();
    if (::fchmod(fd, mode) != 0) {
        int error = errno;
        Close();
        Remove();
        return error;
    }
    return 0;
}

int CReplacementFile::ReleaseFd()
{
    return std::exchange(m_fd, -1);
}

int CReplacementFile::Close()
{
    if (m_fd < 0)
        return 0;
    int error = ::close(std::exchange(m_fd, -1)) != 0 ? errno : 0;
    // A close interrupted by a signal has still released the descriptor.
    return error == EINTR ? 0 : error;
}

int CReplacementFile::Commit()
{
    if (m_path.empty() || m_committed)
        return EINVAL;
    int error = ::rename(m_path.c_str(), m_target.c_str()) != 0 ? errno : 0;
    if (error != 0) {
        Remove();
        return error;
    }
    m_committed = true;
    m_path.clear();
    int dir = ::open(m_folder.empty() ? "." : m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

int CReplacementFile::Remove()
{
    if (m_path.empty() || m_committed)
        return 0;
    int error = ::unlink(m_path.c_str()) != 0 && errno != ENOENT ? errno : 0;
    if (error == 0)
        m_path.clear();
    return error;
}
