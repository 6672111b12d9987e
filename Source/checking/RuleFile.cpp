// Reading the packed rule file: the header check and the inflate, over zlib.
#include "checking/RuleFile.h"

#include <zlib.h>

#include <array>
#include <cstring>

#include "foundation/FileHandle.h"

namespace {

// Ends the inflate state on every path.
class InflateStream {
public:
    // The stream starts zeroed, so zlib uses its own allocator; m_ready records whether
    // inflateInit succeeded, and the destructor calls inflateEnd only then.
    InflateStream() { m_ready = inflateInit(&m_stream) == Z_OK; }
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

// The steps run in order: open, read the 12-byte header, compare its first 11 bytes with the
// signature (the 12th byte is never checked), then inflate chunk by chunk until Z_STREAM_END. The
// text is cleared first, so after a failure it may hold part of the inflated content.
RuleFileError ReadRuleFileText(const std::string& path, std::string& text)
{
    text.clear();
    CFileHandle file;
    if (!file.fopen(path, "rb"))
        return RuleFileError::Open;
    std::array<unsigned char, kRuleFileHeaderSize> header{};
    size_t got = std::fread(header.data(), 1, header.size(), file.get());
    // A short header is a Read error when the stream reports one, and a Header error when the file
    // holds fewer than 12 bytes.
    if (got < header.size()) // also a read error, such as a folder's
        return std::ferror(file.get()) != 0 ? RuleFileError::Read : RuleFileError::Header;
    if (std::memcmp(header.data(), kRuleFileSignature, sizeof(kRuleFileSignature)) != 0)
        return RuleFileError::Header;

    InflateStream inflater;
    if (!inflater.IsReady())
        return RuleFileError::Stream;
    z_stream& stream = inflater.Get();
    std::array<unsigned char, kRuleFileChunk> in{};
    std::array<unsigned char, kRuleFileChunk> out{};
    int result = Z_OK;
    // Each outer pass reads up to 4096 bytes; input running out before Z_STREAM_END gives
    // Truncated.
    while (result != Z_STREAM_END) {
        size_t read = std::fread(in.data(), 1, in.size(), file.get());
        if (std::ferror(file.get()) != 0)
            return RuleFileError::Read;
        if (read == 0)
            return RuleFileError::Truncated;
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(read);
        // The inner loop repeats while the output chunk came back full, because zlib may hold more
        // output for the same input.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible without more input.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return RuleFileError::Stream;
            size_t produced = out.size() - stream.avail_out;
            // Written as a subtraction so the sum cannot overflow; text.size() never passes the
            // limit. With 100 bytes of room left, a chunk producing 200 bytes gives TooLarge.
            if (produced > kRuleFileTextLimit - text.size())
                return RuleFileError::TooLarge;
            text.append(reinterpret_cast<const char*>(out.data()), produced);
        } while (stream.avail_out == 0 && result != Z_STREAM_END);
    }
    return RuleFileError::None;
}

std::string_view DescribeRuleFileError(RuleFileError error)
{
    switch (error) {
    case RuleFileError::None:
        return "read";
    case RuleFileError::Open:
        return "cannot be opened";
    case RuleFileError::Header:
        return "is not a rule file";
    case RuleFileError::Read:
        return "cannot be read";
    case RuleFileError::Stream:
        return "has a damaged compressed body";
    case RuleFileError::Truncated:
        return "ends before its compressed body does";
    case RuleFileError::TooLarge:
        return "inflates to more than 64 MiB";
    }
    // Reached only by a value outside the enumerators.
    return "cannot be read";
}
