// Object-stream documents in tests: hex listings, golden files, file bytes, writing a document
// (also in the older format and the other byte order), reading one from memory, and patching
// fields of a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace objstream_test {

inline constexpr uint32_t kTestBuild = 42;
inline constexpr char kTestVersionText[] = "3.0.0";

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The bytes of a hex listing: two hex digits per byte, XX*N for N copies, "#" to the end of a
// line is a comment.
inline std::string ParseHexText(std::istream& in)
{
    std::string bytes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream tokens(line.substr(0, line.find('#')));
        std::string token;
        while (tokens >> token) {
            size_t star = token.find('*');
            auto value = static_cast<char>(std::stoul(token.substr(0, star), nullptr, 16));
            size_t copies = star == std::string::npos ? 1 : std::stoul(token.substr(star + 1));
            bytes.append(copies, value);
        }
    }
    return bytes;
}

inline std::string ParseHexListing(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    return ParseHexText(in);
}

// With QV_UPDATE_GOLDEN set, (re)writes a checked-in file; otherwise compares with it.
inline void ExpectCheckedInFile(const std::string& path, const std::string& bytes)
{
    if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
        WriteFileBytes(path, bytes);
    EXPECT_EQ(ReadFileBytes(path), bytes) << path << " is stale: run with QV_UPDATE_GOLDEN=1";
}

inline uint32_t GetUInt32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + i));
    return value;
}

inline void PutUInt32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<char>(value >> (8 * i));
}

inline void PutUInt16(std::string& bytes, size_t offset, uint16_t value)
{
    bytes.at(offset) = static_cast<char>(value);
    bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

// Field offsets inside a table-of-contents entry.
enum TocField : size_t { kFieldId = 0, kFieldTag = 4, kFieldOffset = 8, kFieldSize = 12, kFieldVersion = 16 };

// Where a field of entry `index` lies in a (little-endian) file.
inline size_t TocFieldAt(const std::string& bytes, uint32_t index, TocField field)
{
    return GetUInt32(bytes, 36) + 4 + kTocEntrySize * index + field;
}

// The code of the CError that action throws; 0 when it throws none.
inline uint32_t ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (CError* e) {
        CErrorHolder held(e);
        return e->GetCode();
    }
    return 0;
}

// A record written in whatever layout the test gives, under a registered tag and version: the
// way to make documents of older program versions.
class RawRecord : public CPersistentObj {
public:
    RawRecord(uint32_t tag, uint16_t version, std::function<void(CObjOStream&)> writer, bool standalone = true)
        : m_tag(tag), m_version(version), m_writer(std::move(writer)), m_standalone(standalone)
    {}
    void Read(CObjIStream&) override {}
    void Write(CObjOStream& os) const override { m_writer(os); }
    uint32_t GetClassTag() const override { return m_tag; }
    uint16_t GetVersion() const override { return m_version; }
    bool IsStandalone() const override { return m_standalone; }

private:
    uint32_t m_tag;
    uint16_t m_version;
    std::function<void(CObjOStream&)> m_writer;
    bool m_standalone;
};

// A writer that can also produce the older format and the other byte order.
class TestObjOStream : public CObjOStream {
public:
    using CObjOStream::SetSizeLimitForTests;
    using CObjOStream::SetWriteFormatForTests;
};

struct WriteFormat {
    uint32_t version = 2;
    bool otherByteOrder = false;
    uint32_t build = kTestBuild;
};

// Writes a document whose root is `root` into a file and returns its bytes; an error is
// returned as its code in *error (and fails the test when error is null).
inline std::string WriteDocument(const CPersistentObj* root, WriteFormat format = {}, uint32_t* error = nullptr)
{
    TempDir dir;
    std::string path = dir / "doc.qchk";
    try {
        TestObjOStream os;
        os.SetWriteFormatForTests(format.version, format.otherByteOrder);
        os.Open(kDocumentKindTag, kDocumentSecondTag, path, root ? root->CountObjects() : 0, {}, format.build,
                kTestVersionText);
        os.WriteObject(root);
        os.Close();
    } catch (CError* e) {
        CErrorHolder held(e);
        if (error == nullptr)
            ADD_FAILURE() << "write failed with " << std::hex << e->GetCode();
        else
            *error = e->GetCode();
        return {};
    }
    return ReadFileBytes(path);
}

// The outcome of reading a document whose root is a T.
template <class T> struct Loaded {
    uint32_t error = 0; // 0: read
    std::unique_ptr<T> root;
    std::vector<std::unique_ptr<CPersistentObj>> untaken;
    uint32_t formatVersion = 0;
    uint32_t build = 0;
};

// Reads bytes from memory as the program reads a document: open, take the root, collect
// what nobody took.
template <class T>
Loaded<T> LoadDocument(const std::string& bytes, uint32_t kind = kDocumentKindTag, uint32_t second = kDocumentSecondTag)
{
    Loaded<T> loaded;
    // A stream in memory needs at least one byte of buffer; the size still comes from its end.
    std::string buffer = bytes.empty() ? std::string(1, '\0') : bytes;
    FILE* file = ::fmemopen(buffer.data(), bytes.size(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "fmemopen failed";
        return loaded;
    }
    try {
        CObjIStream is;
        is.Open(file, kind, second);
        loaded.root = is.TakeObject<T>();
        loaded.untaken = is.ReleaseUntaken();
        loaded.formatVersion = is.GetFormatVersion();
        loaded.build = is.GetBuildNumber();
    } catch (CError* e) {
        CErrorHolder held(e);
        loaded.error = e->GetCode();
    }
    std::fclose(file);
    return loaded;
}

} // namespace objstream_test
