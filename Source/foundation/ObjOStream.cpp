// CObjOStream: writing object-stream files.
#include "foundation/ObjOStream.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/ByteOrder.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/Rle8.h"

namespace {

// Room kept in the table of contents beyond the count the owner expects.
constexpr size_t kTocSpare = 400;

std::array<char, kObjStreamProducerSize> MakeProducerText(std::string_view versionText, uint32_t buildNumber)
{
    std::string text(versionText);
    text += " build " + std::to_string(buildNumber);
    std::array<char, kObjStreamProducerSize> producer{};
    std::memcpy(producer.data(), text.data(), std::min(text.size(), kObjStreamProducerSize - 1));
    return producer;
}

} // namespace

CObjOStream::~CObjOStream()
{
    m_handle.fclose();
}

void CObjOStream::Fail(uint32_t code, int line) const
{
    throw new CWriteError(m_path, code, QV_SOURCE_FILE, line);
}

void CObjOStream::FailErrno(int error, int line) const
{
    Fail(error == 0 ? 38 : ErrnoToSystemError(error), line);
}

void CObjOStream::SetWriteFormatForTests(uint32_t formatVersion, bool otherByteOrder)
{
    m_formatVersion = formatVersion;
    m_otherByteOrder = otherByteOrder;
}

void CObjOStream::Open(uint32_t kind, uint32_t second, const std::string& path, uint32_t expectedCount,
                       ObjStreamProgress progress, uint32_t buildNumber, std::string_view versionText)
{
    m_path = path;
    if (!m_handle.fopen(path, "wb")) {
        int error = errno;
        // A path that exists but cannot be opened is refused access, whatever the system says.
        struct stat st;
        if (error == ENOENT && ::lstat(path.c_str(), &st) == 0)
            error = EACCES;
        FailErrno(error, __LINE__);
    }
    Start(kind, second, expectedCount, std::move(progress), buildNumber, versionText);
}

void CObjOStream::Open(uint32_t kind, uint32_t second, CFileHandle file, const std::string& name,
                       uint32_t expectedCount, ObjStreamProgress progress)
{
    m_path = name;
    m_handle = std::move(file);
    if (!m_handle)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    Start(kind, second, expectedCount, std::move(progress), kProductBuildNumber, kProductVersion);
}

void CObjOStream::Start(uint32_t kind, uint32_t second, uint32_t expectedCount, ObjStreamProgress progress,
                        uint32_t buildNumber, std::string_view versionText)
{
    m_expectedKind = kind;
    m_expectedSecond = second;
    m_progress = std::move(progress);
    m_file = m_handle.get();
    m_position = 0;

    m_header = ObjStreamHeader();
    m_header.magic = kObjStreamMagic;
    m_header.version = m_formatVersion;
    m_header.guard = kObjStreamGuard;
    m_header.byteOrder = kObjStreamByteOrder;
    m_header.kind = kind;
    m_header.second = second;
    m_header.build = buildNumber;
    m_header.producer = MakeProducerText(versionText, buildNumber);

    // Until Close replaces it, the header is all zero but for the offsets and sizes: a file
    // whose save was interrupted reads as one of another application.
    ObjStreamHeader provisional;
    provisional.dataStart = provisional.dataSize = provisional.tocOffset = provisional.tocSize = kTocNone;
    auto bytes = provisional.Encode(m_otherByteOrder);
    Put(bytes.data(), bytes.size());
    m_header.dataStart = static_cast<uint32_t>(m_position);
    m_toc.Reserve(size_t{expectedCount} + kTocSpare);
}

void CObjOStream::Put(const void* data, size_t size)
{
    if (m_file == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    if (m_position + size > m_sizeLimit)
        FailErrno(EFBIG, __LINE__);
    if (size != 0 && ::fwrite_unlocked(data, 1, size, m_file) != size)
        FailErrno(errno, __LINE__);
    m_position += size;
}

void CObjOStream::PutValue(uint64_t value, size_t width)
{
    uint8_t bytes[8];
    if (m_otherByteOrder)
        StoreBigEndian(bytes, value, width);
    else
        StoreLittleEndian(bytes, value, width);
    Put(bytes, width);
}

void CObjOStream::WriteByte(uint8_t value)
{
    Put(&value, 1);
}

void CObjOStream::WriteBytes(const void* data, size_t size)
{
    Put(data, size);
}

void CObjOStream::WriteCount(size_t count)
{
    if (count > 0x7FFFFFFF)
        FailErrno(EFBIG, __LINE__);
    WriteUInt32(static_cast<uint32_t>(count));
}

void CObjOStream::WriteRect(const Rect32& rect)
{
    WriteInt32(rect.left);
    WriteInt32(rect.top);
    WriteInt32(rect.right);
    WriteInt32(rect.bottom);
}

void CObjOStream::WriteString(std::string_view text)
{
    WriteCount(text.size());
    Put(text.data(), text.size());
}

void CObjOStream::WriteGlobal(const std::vector<uint8_t>& block)
{
    WriteCount(block.size());
    Put(block.data(), block.size());
}

void CObjOStream::WriteBitmap(const Dib8* bitmap)
{
    if (bitmap == nullptr) {
        WriteUInt32(0);
        return;
    }
    // A picture the reader would refuse must not make the whole document unreadable.
    if (!bitmap->IsWellFormed())
        Fail(0xE000D, __LINE__);
    std::vector<uint8_t> data;
    try {
        data = EncodeRle8(bitmap->pixels, bitmap->width, bitmap->height);
    } catch (const std::bad_alloc&) {
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
    WriteCount(data.size());
    WriteInt32(bitmap->width);
    WriteInt32(bitmap->height);
    WriteUInt32(8);
    WriteUInt32(1);
    Put(bitmap->colorTable.data(), bitmap->colorTable.size());
    Put(data.data(), data.size());
}

void CObjOStream::WriteObject(const CPersistentObj* object)
{
    DepthScope depth(*this);
    if (!HasStackSpace())
        Fail(0xE000D, __LINE__);
    const TocEntry* known = m_toc.Find(object);
    if (known != nullptr) {
        WriteUInt32(known->id);
        return;
    }
    // A tag nothing reads, or a version no reader accepts, would give a file nothing can open.
    uint32_t tag = object->GetClassTag();
    uint16_t version = object->GetVersion();
    const CPersistentClass* record = CPersistentClass::Lookup(tag);
    if (version == 0 || record == nullptr || version > record->version) {
        LogPrintf(LOG_ERRORS, "CObjOStream::WriteObject refused '%s' version %u\n", TagToString(tag).c_str(),
                  static_cast<unsigned>(version));
        Fail(0xE000A, __LINE__);
    }
    TocEntry entry;
    entry.tag = tag;
    entry.version = version;
    // The writer only reads through the pointer.
    entry.object = const_cast<CPersistentObj*>(object);
    uint32_t id = m_toc.Add(entry);
    if (m_formatVersion != 1) {
        WriteUInt32(id);
        return;
    }
    // Version 1: the body follows the first reference, and the entry points at that reference.
    uint64_t start = m_position;
    WriteUInt32(id);
    object->Write(*this);
    m_toc[id].offset = static_cast<uint32_t>(start);
    m_toc[id].size = static_cast<uint32_t>(m_position - start);
}

void CObjOStream::WriteAll()
{
    // Bodies add entries as they name new objects: the count is read again on every turn.
    for (uint32_t id = 1; id < m_toc.GetCount(); ++id) {
        if (m_toc[id].offset != kTocNone)
            continue; // written with its reference
        uint64_t start = m_position;
        m_toc[id].object->Write(*this);
        m_toc[id].offset = static_cast<uint32_t>(start);
        m_toc[id].size = static_cast<uint32_t>(m_position - start);
        if (m_progress)
            m_progress(id, m_toc.GetCount());
    }
}

void CObjOStream::WriteToc()
{
    m_header.tocOffset = static_cast<uint32_t>(m_position);
    m_toc.Write(*this);
    m_header.tocSize = static_cast<uint32_t>(m_position - m_header.tocOffset);
    LogPrintf(LOG_TRACE, "CObjOStream::WriteToc size=%ld bytes\n", static_cast<long>(m_header.tocSize));
    if (::fseeko(m_file, 0, SEEK_SET) != 0)
        FailErrno(errno, __LINE__);
    auto bytes = m_header.Encode(m_otherByteOrder);
    if (::fwrite_unlocked(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        FailErrno(errno, __LINE__);
}

void CObjOStream::Close()
{
    if (m_file == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    WriteAll();
    m_header.dataSize = static_cast<uint32_t>(m_position - m_header.dataStart);
    WriteToc();
    // The caller renames the file over its target next: it must be on the disk first.
    if (std::fflush(m_file) != 0)
        FailErrno(errno, __LINE__);
    // EINVAL: a special file that cannot be synced (a pipe, a device), which holds no document.
    if (::fsync(::fileno(m_file)) != 0 && errno != EINVAL)
        FailErrno(errno, __LINE__);
    m_file = nullptr;
    errno = 0;
    if (!m_handle.fclose())
        FailErrno(errno, __LINE__);
}
