// CObjIStream: reads a graph of persistent objects from an object-stream file.
//
// Files come from other users, so everything read is checked before it is used: the header,
// the position and size of the table of contents (before any memory is reserved for it), every
// entry, every body limit, every length and count, and the class and owner of every object.
// A damaged file gives a CError with a clear code (0xE000B another application's file,
// 0xE000E text-mode damage, 0xE000F a newer version, 0xE000D corrupt contents, 0xE000A a
// class this program does not know, 38 a file that ends early), never a crash, an endless
// loop or an allocation beyond what the file's size allows.
//
// Ownership: the reader owns every object it creates until an owner takes it (TakeObject).
// Plain references (ReadObject) do not take. After a failure the reader destroys the objects
// nobody took, so each object is destroyed exactly once; after success the caller collects
// them with ReleaseUntaken before the reader goes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/Dib8.h"
#include "foundation/ObjStream.h"
#include "foundation/Rect.h"
#include "foundation/StringPool.h"
#include "platform/FileTime.h"

class CObjIStream : public CObjStream {
public:
    CObjIStream() = default;
    // Destroys the objects it created that nobody took.
    ~CObjIStream();

    // Reads the header and the table of contents of a file the caller opened for reading
    // (the caller closes it after the reader is done), then, in version 2, creates and reads
    // every standalone object. kind may be kAnyKindTag; second must match. fileName, when
    // given, names the file in the errors.
    void Open(FILE* file, uint32_t kind, uint32_t second, ObjStreamProgress progress = {},
              std::string_view fileName = {});

    // A plain reference: its object (none for id 0), read on first sight.
    CPersistentObj* ReadObject();
    // A plain reference to an object of class T (or a subclass); another class is corrupt.
    template <class T> T* ReadObject() { return CheckedCast<T>(ReadObject()); }
    // An owning reference: the object is handed over. A second take of one object, a take of
    // an object read in place, or one that would make an object own itself is corrupt.
    template <class T> std::unique_ptr<T> TakeObject()
    {
        uint32_t id = 0;
        T* object = CheckedCast<T>(ReadObjectAndId(id));
        if (object != nullptr)
            MarkTaken(id);
        return std::unique_ptr<T>(object);
    }
    // Reads the referenced entry into an object its owner holds by value. The entry must be of
    // the object's class and not yet read.
    void ReadObjectInto(CPersistentObj& object);
    // The same for a reference that may be 0: then nothing is read and the result is false.
    bool ReadObjectIntoIfAny(CPersistentObj& object);

    // After a successful load: the objects nobody took, in id order.
    std::vector<std::unique_ptr<CPersistentObj>> ReleaseUntaken();

    uint32_t GetFormatVersion() const { return m_header.version; }
    uint32_t GetBuildNumber() const { return m_header.build; }
    // The version an object was stored with (from its own entry).
    uint16_t StoredVersion(const CPersistentObj* object) const;

    uint8_t ReadByte();
    int16_t ReadInt16() { return static_cast<int16_t>(GetValue(2)); }
    uint16_t ReadUInt16() { return static_cast<uint16_t>(GetValue(2)); }
    int32_t ReadInt32() { return static_cast<int32_t>(GetValue(4)); }
    uint32_t ReadUInt32() { return static_cast<uint32_t>(GetValue(4)); }
    int64_t ReadInt64() { return static_cast<int64_t>(GetValue(8)); }
    uint64_t ReadUInt64() { return GetValue(8); }
    FILETIME ReadFileTime() { return GetValue(8); }
    void ReadBytes(void* data, size_t size) { Get(data, size); }
    Rect32 ReadRect();
    std::string ReadString();
    // The text interned in the string pool.
    PooledString ReadPooledString();
    std::optional<Dib8> ReadBitmap();
    std::vector<uint8_t> ReadGlobal();

    // Containers: owning (unique_ptr) elements are taken, plain pointers are references.
    template <class T> void ReadObjectVector(std::vector<std::unique_ptr<T>>& objects) { ReadOwning(objects); }
    template <class T> void ReadObjectVector(std::vector<T*>& objects) { ReadPlain(objects); }
    template <class T> void ReadObjectList(std::list<std::unique_ptr<T>>& objects) { ReadOwning(objects); }
    template <class T> void ReadObjectList(std::list<T*>& objects) { ReadPlain(objects); }
    // Objects held by value: the vector gets its final size first, then each element is read in
    // place (the table of contents maps objects by address, so it must not move afterwards).
    template <class T> void ReadIssueVector(std::vector<T>& elements)
    {
        uint32_t count = ReadCount(4);
        elements.clear();
        elements.resize(count);
        for (T& element : elements)
            ReadObjectInto(element);
    }
    // A repeated key replaces the earlier value.
    template <class Map> void ReadPooledStringMap(Map& map)
    {
        uint32_t count = ReadCount(8);
        map.clear();
        for (uint32_t i = 0; i < count; ++i) {
            PooledString key = ReadPooledString();
            PooledString value = ReadPooledString();
            map.insert_or_assign(std::move(key), std::move(value));
        }
    }

private:
    template <class T> T* CheckedCast(CPersistentObj* object)
    {
        if (object == nullptr)
            return nullptr;
        T* typed = dynamic_cast<T*>(object);
        if (typed == nullptr)
            Fail(0xE000D, __LINE__);
        return typed;
    }
    template <class Container> void ReadOwning(Container& objects)
    {
        using T = typename Container::value_type::element_type;
        uint32_t count = ReadCount(4);
        objects.clear();
        for (uint32_t i = 0; i < count; ++i)
            objects.push_back(TakeObject<T>());
    }
    template <class Container> void ReadPlain(Container& objects)
    {
        using T = std::remove_pointer_t<typename Container::value_type>;
        uint32_t count = ReadCount(4);
        objects.clear();
        for (uint32_t i = 0; i < count; ++i)
            objects.push_back(ReadObject<T>());
    }

    CPersistentObj* ReadObjectAndId(uint32_t& id);
    void ReadEntryInto(uint32_t id, CPersistentObj& object);
    void MarkTaken(uint32_t id);
    uint32_t FindOwnerRoot(uint32_t id);
    uint32_t ReadId();
    // Nesting deeper than the stack allows is refused as corrupt.
    void CheckStack();
    void ReadAll();
    // Reads an entry's body into its attached object and checks it. In version 1 an object read
    // in place is read where the stream stands; in version 2 the stream returns to where it
    // stood when returnAfter is set.
    void ReadBody(uint32_t id, bool inPlace, bool returnAfter = true);
    // A 32-bit count of elements at least minSize bytes each, which must fit in the body.
    uint32_t ReadCount(uint64_t minSize);
    uint64_t Remaining() const { return m_limit - m_position; }
    void Seek(uint64_t position);
    uint64_t GetValue(size_t width);
    void Get(void* data, size_t size);
    // Throws a CReadError for the file (a plain CError when it has no name).
    [[noreturn]] void Fail(uint32_t code, int line) const;

    std::string m_fileName;
    uint64_t m_fileSize = 0;
    uint64_t m_position = 0;
    uint64_t m_limit = 0; // no read passes it: the end of the current body
    bool m_otherByteOrder = false;
    uint32_t m_current = 0; // the entry whose body is being read; 0 for none
    // Who owns whom, as a union-find forest over entry ids: an entry is its own root while
    // nobody took it, and 0 stands for owners outside the file. Keeps ownership a forest.
    std::vector<uint32_t> m_owner;
    // Pixels all pictures of the file may still decode to: small pictures that claim the
    // largest size must not turn a small file into gigabytes.
    uint64_t m_pixelBudget = 0;
    // Bytes all reads together may still take, which bounds the time and memory a load takes.
    uint64_t m_readBudget = 0;
};
