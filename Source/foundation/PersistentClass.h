// CPersistentObj, the base of everything a document saves, and CPersistentClass, the
// registry that makes objects from the class tags stored in a file.
//
// Registration is explicit: each subsystem offers a function that registers its classes, and
// main calls them before any stream opens. Nothing registers itself from a static
// initialiser, because the linker drops unreferenced object files of a static library and a
// class would then be missing without a word. After start-up the registry is read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CObjIStream;
class CObjOStream;

// Four ASCII letters in a 32-bit integer, the first letter in the most significant byte:
// MakeTag("Site") == 0x53697465.
constexpr uint32_t MakeTag(const char (&letters)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(letters[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(letters[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(letters[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(letters[3]));
}

// The four letters of a tag, for logs ("Site"); bytes outside printable ASCII become '?'.
std::string TagToString(uint32_t tag);

// Each concrete class declares
//     static constexpr uint32_t kClassTag; static constexpr uint16_t kClassVersion;
//     static constexpr bool kStandalone;
// and returns them from GetClassTag, GetVersion and IsStandalone, so that the registry
// never has to build an instance to learn them.
class CPersistentObj {
public:
    virtual ~CPersistentObj() = default;

    // Reads the body; older layouts are read by the stored version (CObjIStream::StoredVersion).
    virtual void Read(CObjIStream& is) = 0;
    // Writes the body, always in the current layout.
    virtual void Write(CObjOStream& os) const = 0;
    // Whether the body just read is consistent; false fails the load as corrupt.
    virtual bool IsValid() const { return true; }
    // The number of persistent objects this one stands for, itself included.
    virtual uint32_t CountObjects() const { return 1; }
    virtual uint32_t GetClassTag() const = 0;
    virtual uint16_t GetVersion() const = 0;
    // False for objects their owner holds by value and reads in place.
    virtual bool IsStandalone() const { return true; }

protected:
    CPersistentObj() = default;
    CPersistentObj(const CPersistentObj&) = default;
    CPersistentObj& operator=(const CPersistentObj&) = default;
};

// One registration record. Records live for the whole process and form one list, newest first.
class CPersistentClass {
public:
    using Factory = std::unique_ptr<CPersistentObj> (*)();

    Factory factory;
    uint32_t tag;
    uint16_t version; // the newest version the class reads and writes
    bool standalone;
    const CPersistentClass* next;

    // Adds a record at the head of the list. A tag already registered, a version of 0 or a
    // missing factory is a programming fault: CInternalError (0xE000A), nothing registered.
    static void Register(Factory factory, uint32_t tag, uint16_t version, bool standalone);

    // A new object for a stored tag and version: 0xE000F when the stored version is newer
    // than the class, 0xE000A for a tag nobody registered.
    static std::unique_ptr<CPersistentObj> Create(uint32_t tag, uint16_t storedVersion);

    // The record of a tag, or 0xE000A.
    static const CPersistentClass& Find(uint32_t tag);

    // The record of a tag, or null.
    static const CPersistentClass* Lookup(uint32_t tag);

    // The newest record; walk on with next.
    static const CPersistentClass* GetFirst();
};

template <class T> void RegisterPersistentClass()
{
    CPersistentClass::Register([]() -> std::unique_ptr<CPersistentObj> { return std::make_unique<T>(); }, T::kClassTag,
                               T::kClassVersion, T::kStandalone);
}
