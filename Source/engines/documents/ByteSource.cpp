// File and memory sources of the document filter.
#include "engines/documents/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/DebugLog.h"
#include "platform/RegularFile.h"

namespace {

class FileSource : public ByteSource {
public:
    FileSource(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    // The source owns the descriptor and closes it here; copying is deleted so that no two objects
    // close the same one.
    ~FileSource() override { ::close(m_fd); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // This is the size taken by fstat at open; ReadAt stops asking once offset plus what it has
    // read reaches it.
    uint64_t Size() const override { return m_size; }

    size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const override
    {
        size_t done = 0;
        // pread may return fewer bytes than asked, hence the loop. EINTR is retried, while end of
        // file (0) or any other error stops with the bytes read so far.
        while (done < count && offset + done < m_size) {
            const ssize_t got = ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

private:
    int m_fd;
    uint64_t m_size;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    uint64_t Size() const override { return m_bytes.size(); }

    size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const override
    {
        // Example: 10 bytes, offset 8, count 5 copies 2 bytes; an offset of 10 or more copies
        // nothing and gives 0.
        if (offset >= m_bytes.size())
            return 0;
        const size_t available = std::min<uint64_t>(count, m_bytes.size() - offset);
        std::memcpy(out, m_bytes.data() + offset, available);
        return available;
    }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path)
{
    const int fd = OpenRegularFile(path, O_RDONLY);
    // Failure gives null after logging errno; nothing is left open.
    if (fd < 0) {
        LogPrintf(LOG_ERRORS, "document filter: cannot open %s (%d)\n", path.c_str(), errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        LogPrintf(LOG_ERRORS, "document filter: cannot examine %s (%d)\n", path.c_str(), errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, static_cast<uint64_t>(info.st_size));
}

std::unique_ptr<ByteSource> MakeMemorySource(std::vector<uint8_t> bytes)
{
    return std::make_unique<MemorySource>(std::move(bytes));
}

std::vector<uint8_t> ReadPrefix(const ByteSource& source, size_t maxBytes)
{
    // The buffer is sized first, then shrunk to what ReadAt returned: a 3-byte source with
    // maxBytes 8 gives 3 bytes, and a failed read gives none.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(maxBytes, source.Size())));
    bytes.resize(source.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}
