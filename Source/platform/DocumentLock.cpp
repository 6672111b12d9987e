// The document lock over flock.
#include "platform/DocumentLock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

CDocumentLock::~CDocumentLock()
{
    Release();
}

std::string CDocumentLock::LockPathOf(const std::string& path, bool allowMissing)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr && allowMissing && errno == ENOENT) {
        std::filesystem::path given(path);
        if (given.filename().empty())
            return {};
        std::string folder = given.has_parent_path() ? given.parent_path().string() : std::string(".");
        char* resolvedFolder = ::realpath(folder.c_str(), nullptr);
        if (resolvedFolder == nullptr)
            return {};
        std::string lockPath = (std::filesystem::path(resolvedFolder) / given.filename()).string() + ".lock";
        ::free(resolvedFolder);
        return lockPath;
    }
    if (resolved == nullptr)
        return {};
    std::string lockPath = std::string(resolved) + ".lock";
    ::free(resolved);
    return lockPath;
}

CDocumentLock::Result CDocumentLock::Take(const std::string& path, bool allowMissing)
{
    Release();
    m_errno = 0;
    errno = 0;
    m_lockPath = LockPathOf(path, allowMissing);
    if (m_lockPath.empty()) {
        m_errno = errno != 0 ? errno : ENOENT;
        return Result::Failed;
    }
    // No link is followed and nothing but a regular file is locked.
    int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        m_errno = errno;
        return Result::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_errno = errno != 0 ? errno : EINVAL;
        ::close(fd);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        m_errno = error;
        return error == EWOULDBLOCK ? Result::Held : Result::Failed;
    }
    m_fd = fd;
    return Result::Taken;
}

void CDocumentLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
