// CObjOStream: writes a graph of persistent objects into an object-stream file.
//
// Open writes a provisional header (an interrupted save is then rejected as a file of another
// application); the owner writes the root with WriteObject, so the root has id 1; Close writes
// every body, the table of contents and the real header, then flushes, syncs and closes.
// Every write is checked: a failure throws a CWriteError naming the file with the system
// number of the failure (a full disk gives 112), and a file that would pass 2^31 - 1 bytes
// fails the save. The stream writes where it is told: the caller writes into a temporary
// file and renames it over the target after Close; after a failure the file stays for the
// caller to delete.
//
// Objects given to WriteObject must stay at their addresses until Close, since their bodies
// are written then: no container holding them may grow while saving.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/Dib8.h"
#include "foundation/FileHandle.h"
#include "platform/FileTime.h"
#include "foundation/ObjStream.h"
#include "foundation/ProductVersion.h"
#include "foundation/Rect.h"
#include "foundation/StringPool.h"

class CObjOStream : public CObjStream {
public:
    CObjOStream() = default;
    // Closes the file without finishing it; never throws.
    ~CObjOStream();

    // Creates path for writing and writes the provisional header. expectedCount (the root's
    // CountObjects) sizes the table of contents. A file that cannot be created throws a
    // CWriteError with the system number of the failure.
    void Open(uint32_t kind, uint32_t second, const std::string& path, uint32_t expectedCount,
              ObjStreamProgress progress = {}, uint32_t buildNumber = kProductBuildNumber,
              std::string_view versionText = kProductVersion);
    // The same on a stream the caller opened for writing (a temporary file that will replace a
    // document); name is the file the errors name.
    void Open(uint32_t kind, uint32_t second, CFileHandle file, const std::string& name, uint32_t expectedCount,
              ObjStreamProgress progress = {});

    // Writes a reference: 0 for none, the id of an object already written, or a new id whose
    // body Close writes. An unregistered tag, or a version of 0 or above the registered one, is
    // refused (0xE000A); nesting deeper than the stack allows fails with 0xE000D.
    void WriteObject(const CPersistentObj* object);

    // Writes the bodies and the table of contents, then flushes, syncs and closes the file.
    void Close();

    void WriteByte(uint8_t value);
    void WriteInt16(int16_t value) { PutValue(static_cast<uint16_t>(value), 2); }
    void WriteUInt16(uint16_t value) { PutValue(value, 2); }
    void WriteInt32(int32_t value) { PutValue(static_cast<uint32_t>(value), 4); }
    void WriteUInt32(uint32_t value) { PutValue(value, 4); }
    void WriteInt64(int64_t value) { PutValue(static_cast<uint64_t>(value), 8); }
    void WriteUInt64(uint64_t value) { PutValue(value, 8); }
    void WriteFileTime(FILETIME value) { PutValue(value, 8); }
    void WriteBytes(const void* data, size_t size);
    void WriteRect(const Rect32& rect);
    // A 32-bit byte count, then the bytes as they are (NUL and invalid UTF-8 included).
    void WriteString(std::string_view text);
    void WritePooledString(const PooledString& text) { WriteString(text.view()); }
    // 0 for none; else the size of the RLE8 data, width, height, 8, 1, the colour table and
    // the data. A picture that is not well formed is refused (0xE000D).
    void WriteBitmap(const Dib8* bitmap);
    void WriteBitmap(const std::optional<Dib8>& bitmap) { WriteBitmap(bitmap ? &*bitmap : nullptr); }
    // A 32-bit size, then the bytes; an empty block is a single 0.
    void WriteGlobal(const std::vector<uint8_t>& block);

    // A count, then one reference per element (owning or plain pointers).
    template <class Range> void WriteObjectVector(const Range& objects)
    {
        WriteCount(objects.size());
        for (const auto& object : objects)
            WriteObject(PointerOf(object));
    }
    template <class Range> void WriteObjectList(const Range& objects) { WriteObjectVector(objects); }
    // Objects held by value: a count, then one reference per element; each element is an
    // entry of its own, so the vector must not change until Close.
    template <class T> void WriteIssueVector(const std::vector<T>& elements)
    {
        WriteCount(elements.size());
        for (const T& element : elements)
            WriteObject(&element);
    }
    // A count, then key and value of each pair, in ascending byte order of the keys.
    template <class Map> void WritePooledStringMap(const Map& map)
    {
        std::vector<const typename Map::value_type*> pairs;
        pairs.reserve(map.size());
        for (const auto& pair : map)
            pairs.push_back(&pair);
        std::sort(pairs.begin(), pairs.end(),
                  [](const auto* a, const auto* b) { return a->first.view() < b->first.view(); });
        WriteCount(pairs.size());
        for (const auto* pair : pairs) {
            WritePooledString(pair->first);
            WritePooledString(pair->second);
        }
    }

    const std::string& GetPath() const { return m_path; }

protected:
    // For tests of the reader's compatibility paths: format version 1 writes each body right
    // after the reference that first names the object; the other byte order stores every
    // value reversed.
    void SetWriteFormatForTests(uint32_t formatVersion, bool otherByteOrder);
    // For tests of the size limit without writing 2 GB.
    void SetSizeLimitForTests(uint64_t limit) { m_sizeLimit = limit; }

private:
    template <class T> static const CPersistentObj* PointerOf(const T& object)
    {
        if constexpr (std::is_pointer_v<T>)
            return object;
        else
            return object.get();
    }

    // Writes the provisional header into the open file.
    void Start(uint32_t kind, uint32_t second, uint32_t expectedCount, ObjStreamProgress progress,
               uint32_t buildNumber, std::string_view versionText);
    void WriteCount(size_t count);
    void WriteAll();
    void WriteToc();
    void PutValue(uint64_t value, size_t width);
    void Put(const void* data, size_t size);
    // Throws a CWriteError for the file.
    [[noreturn]] void Fail(uint32_t code, int line) const;
    [[noreturn]] void FailErrno(int error, int line) const;

    CFileHandle m_handle;
    std::string m_path;
    uint64_t m_position = 0;
    uint64_t m_sizeLimit = 0x7FFFFFFF;
    uint32_t m_formatVersion = kObjStreamVersion;
    bool m_otherByteOrder = false;
};

// The sum of CountObjects over a container of owning or plain pointers (nulls count 0).
template <class Range> uint32_t CountVectorObjects(const Range& objects)
{
    uint32_t count = 0;
    for (const auto& object : objects)
        if (object)
            count += object->CountObjects();
    return count;
}

template <class Range> uint32_t CountListObjects(const Range& objects)
{
    return CountVectorObjects(objects);
}
