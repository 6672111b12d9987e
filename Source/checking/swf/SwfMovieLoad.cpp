// Swf2HtmlConverter: reading a movie's header and body, inflating a compressed body with zlib.
//
// The declared length comes from the file, so nothing is reserved by it: the data grows as bytes
// arrive (or are inflated) and never past the declared length, itself capped at kMaxMovieSize.
#include "checking/swf/Swf2HtmlConverter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/ByteOrder.h"

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kReadBlock = 64 * 1024;

const char kDamagedMessage[] = "error: compressed data is damaged\n";

// Grows data by doubling (by a block at least), to at most limit bytes.
void Grow(CSwfMovieBytes& data, size_t limit)
{
    size_t size = std::min(limit, std::max(data.size() * 2, data.size() + kReadBlock));
    data.resize(size);
}

class InflateStream {
public:
    InflateStream()
    {
        int result = inflateInit(&m_stream);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        m_ready = result == Z_OK;
    }
    ~InflateStream()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    bool IsReady() const { return m_ready; }
    z_stream& Get() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

} // namespace

size_t Swf2HtmlConverter::ReadFully(uint8_t* buffer, size_t count)
{
    size_t total = 0;
    while (total < count) {
        size_t got = ReadBytes(buffer + total, count - total);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

bool Swf2HtmlConverter::LoadMovie()
{
    uint8_t header[kHeaderSize];
    if (ReadFully(header, kHeaderSize) < kHeaderSize) {
        ReportError("error: Can't read the header of file\n");
        return false;
    }
    if ((header[0] != 'F' && header[0] != 'C') || header[1] != 'W' || header[2] != 'S') {
        ReportError("error: Illegal Header - not a Macromedia Flash File\n");
        return false;
    }
    m_version = header[3];
    uint64_t length = LoadLittleEndian(header + 4, 4);
    if (length < kHeaderSize) {
        ReportError("error: file size is too short\n");
        return false;
    }
    if (length > kMaxMovieSize) {
        ReportError("error: file size is too large\n");
        return false;
    }
    m_data.resize(kHeaderSize);
    std::memcpy(m_data.data(), header, kHeaderSize);
    if (header[0] == 'C')
        return LoadCompressed(length - kHeaderSize);

    size_t filled = kHeaderSize;
    while (filled < length) {
        Grow(m_data, static_cast<size_t>(length));
        size_t want = m_data.size() - filled;
        size_t got = ReadFully(m_data.data() + filled, want);
        filled += got;
        if (got < want) {
            m_data.resize(filled);
            ReportError(kCutMessage);
            return false;
        }
    }
    return true;
}

// The body is one zlib stream. Its input is read in blocks, at most as many bytes as a stream of
// the declared body can take (a small or incompressible body's stream is longer than the body);
// its output may be shorter than declared, never longer.
bool Swf2HtmlConverter::LoadCompressed(uint64_t bodySize)
{
    InflateStream inflater;
    if (!inflater.IsReady()) {
        ReportError(kDamagedMessage);
        return false;
    }
    z_stream& stream = inflater.Get();
    const size_t limit = static_cast<size_t>(kHeaderSize + bodySize);
    uint64_t inputLeft = compressBound(static_cast<uLong>(bodySize));
    std::vector<uint8_t> input(kReadBlock);
    size_t produced = kHeaderSize;
    // Once the declared length is reached, the stream may only end: a byte inflated into the probe
    // means more data than declared.
    uint8_t probe = 0;
    for (;;) {
        if (stream.avail_in == 0) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(inputLeft, kReadBlock));
            size_t got = want == 0 ? 0 : ReadFully(input.data(), want);
            if (got == 0) {
                m_data.resize(produced);
                ReportError(kCutMessage);
                return false;
            }
            inputLeft -= got;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        bool probing = produced == limit;
        if (probing) {
            stream.next_out = &probe;
            stream.avail_out = 1;
        } else {
            if (produced == m_data.size())
                Grow(m_data, limit);
            stream.next_out = m_data.data() + produced;
            stream.avail_out = static_cast<uInt>(m_data.size() - produced);
        }
        uInt room = stream.avail_out;
        int result = inflate(&stream, Z_NO_FLUSH);
        if (probing && stream.avail_out == 0)
            result = Z_DATA_ERROR;
        if (!probing)
            produced += room - stream.avail_out;
        if (result == Z_STREAM_END)
            break;
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result != Z_OK && result != Z_BUF_ERROR) {
            m_data.resize(produced);
            ReportError(kDamagedMessage);
            return false;
        }
    }
    m_data.resize(produced);
    return true;
}
