// Non-blocking opens of regular files over the POSIX calls.
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes fd keeping the errno the caller sets.
int Refuse(int fd, int error)
{
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

int OpenRegularFile(const std::string& path, int flags, mode_t mode)
{
    // A FIFO opened for reading would wait for a writer, one opened for writing for a reader; a
    // device may wait for anything. Without O_NONBLOCK none of them returns before it is known.
    const bool truncate = (flags & O_TRUNC) != 0;
    int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Refuse(fd, errno);
    if (!S_ISREG(info.st_mode))
        return Refuse(fd, S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFileErrno);
    int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1)
        return Refuse(fd, errno);
    if (truncate && ::ftruncate(fd, 0) != 0)
        return Refuse(fd, errno);
    return fd;
}

FILE* OpenRegularStream(const std::string& path, const char* mode)
{
    int flags = 0;
    const char* streamMode = "r";
    bool plus = false;
    bool exclusive = false;
    char kind = mode != nullptr ? mode[0] : '\0';
    for (const char* c = mode != nullptr && *mode != '\0' ? mode + 1 : ""; *c != '\0'; ++c) {
        plus = plus || *c == '+';
        exclusive = exclusive || *c == 'x';
    }
    switch (kind) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        streamMode = plus ? "r+" : "r";
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        streamMode = plus ? "w+" : "w";
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        streamMode = plus ? "a+" : "a";
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    if (exclusive && (flags & O_CREAT) != 0)
        flags |= O_EXCL;
    int fd = OpenRegularFile(path, flags);
    if (fd < 0)
        return nullptr;
    FILE* stream = ::fdopen(fd, streamMode);
    if (stream == nullptr) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}
