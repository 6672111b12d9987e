// Persistent classes that exist only in the tests, the fuzz target and the benchmark, with the
// object graph of the golden files.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Dib8.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/PersistentClass.h"
#include "foundation/StringPool.h"

// Declares the tag, version and standalone flag of a test class and answers them.
#define QV_TEST_CLASS(letters, version, standalone)                                                                    \
    static constexpr uint32_t kClassTag = MakeTag(letters);                                                            \
    static constexpr uint16_t kClassVersion = version;                                                                 \
    static constexpr bool kStandalone = standalone;                                                                    \
    uint32_t GetClassTag() const override                                                                              \
    {                                                                                                                  \
        return kClassTag;                                                                                              \
    }                                                                                                                  \
    bool IsStandalone() const override                                                                                 \
    {                                                                                                                  \
        return kStandalone;                                                                                            \
    }

// An int32 and a plain reference; a value of -1 is inconsistent.
class TstA : public CPersistentObj {
public:
    QV_TEST_CLASS("TstA", 1, true)
    uint16_t GetVersion() const override { return kClassVersion; }

    TstA() = default;
    TstA(int32_t v, TstA* r = nullptr) : value(v), ref(r) {}
    void Read(CObjIStream& is) override
    {
        value = is.ReadInt32();
        ref = is.ReadObject<TstA>();
    }
    void Write(CObjOStream& os) const override
    {
        os.WriteInt32(value);
        os.WriteObject(ref);
    }
    bool IsValid() const override { return value != -1; }

    int32_t value = 0;
    TstA* ref = nullptr;
};

// Held by value and read in place; counts how many were ever made and read.
class TstV : public CPersistentObj {
public:
    QV_TEST_CLASS("TstV", 1, false)
    uint16_t GetVersion() const override { return kClassVersion; }

    TstV() { ++s_made; }
    TstV(int32_t n, std::string_view text) : number(n), label(text) { ++s_made; }
    TstV(const TstV& other) : CPersistentObj(other), number(other.number), label(other.label) { ++s_made; }
    void Read(CObjIStream& is) override
    {
        ++s_reads;
        number = is.ReadInt32();
        label = is.ReadPooledString();
    }
    void Write(CObjOStream& os) const override
    {
        os.WriteInt32(number);
        os.WritePooledString(label);
    }

    int32_t number = 0;
    PooledString label;
    static inline std::atomic<int> s_made{0};
    static inline std::atomic<int> s_reads{0};
};

// Every primitive and container once. Version 1 lacks the 64-bit integer.
class TstB : public CPersistentObj {
public:
    QV_TEST_CLASS("TstB", 2, true)
    // Tests write older or newer layouts through this.
    uint16_t GetVersion() const override { return writeVersion; }

    void Read(CObjIStream& is) override
    {
        uint16_t stored = is.StoredVersion(this);
        byteValue = is.ReadByte();
        int16Value = is.ReadInt16();
        int32Value = is.ReadInt32();
        int64Value = stored >= 2 ? is.ReadInt64() : 0;
        fileTime = is.ReadFileTime();
        is.ReadBytes(raw, sizeof raw);
        rect = is.ReadRect();
        text = is.ReadString();
        pooled = is.ReadPooledString();
        bitmap = is.ReadBitmap();
        block = is.ReadGlobal();
        is.ReadPooledStringMap(map);
        is.ReadObjectVector(owned);
        is.ReadObjectList(seen);
        ref = is.ReadObject<TstA>();
        is.ReadIssueVector(values);
    }
    void Write(CObjOStream& os) const override
    {
        os.WriteByte(byteValue);
        os.WriteInt16(int16Value);
        os.WriteInt32(int32Value);
        if (writeVersion >= 2)
            os.WriteInt64(int64Value);
        os.WriteFileTime(fileTime);
        os.WriteBytes(raw, sizeof raw);
        os.WriteRect(rect);
        os.WriteString(text);
        os.WritePooledString(pooled);
        os.WriteBitmap(bitmap);
        os.WriteGlobal(block);
        os.WritePooledStringMap(map);
        os.WriteObjectVector(owned);
        os.WriteObjectList(seen);
        os.WriteObject(ref);
        os.WriteIssueVector(values);
    }
    uint32_t CountObjects() const override
    {
        return 1 + CountVectorObjects(owned) + static_cast<uint32_t>(values.size());
    }

    uint16_t writeVersion = kClassVersion;
    uint8_t byteValue = 0;
    int16_t int16Value = 0;
    int32_t int32Value = 0;
    int64_t int64Value = 0;
    FILETIME fileTime = 0;
    uint8_t raw[4] = {};
    Rect32 rect;
    std::string text;
    PooledString pooled;
    std::optional<Dib8> bitmap;
    std::vector<uint8_t> block;
    std::unordered_map<PooledString, PooledString> map;
    std::vector<std::unique_ptr<TstA>> owned;
    std::list<TstA*> seen;
    TstA* ref = nullptr;
    std::vector<TstV> values;
};

// Owns a child of its own class: ownership cycles in a file must be refused.
class TstN : public CPersistentObj {
public:
    QV_TEST_CLASS("TstN", 1, true)
    uint16_t GetVersion() const override { return kClassVersion; }

    void Read(CObjIStream& is) override { child = is.TakeObject<TstN>(); }
    void Write(CObjOStream& os) const override { os.WriteObject(child.get()); }

    std::unique_ptr<TstN> child;
};

// Its Write recurses `levels` deep, writing a null reference on every level.
class TstD : public CPersistentObj {
public:
    QV_TEST_CLASS("TstD", 1, true)
    uint16_t GetVersion() const override { return kClassVersion; }

    void Read(CObjIStream&) override {}
    void Write(CObjOStream& os) const override { WriteLevel(os, levels); }

    int levels = 0;

private:
    static void WriteLevel(CObjOStream& os, int level)
    {
        volatile char frame[256];
        frame[0] = 0;
        os.WriteObject(nullptr);
        if (level > 0)
            WriteLevel(os, level - 1);
        frame[1] = frame[0]; // keeps the frame alive across the call
    }
};

// Stand-ins registered under the isometric map's tags.
class TstSimMap : public CPersistentObj {
public:
    QV_TEST_CLASS("SimM", 3, true)
    uint16_t GetVersion() const override { return kClassVersion; }
    void Read(CObjIStream& is) override { style = is.ReadObject(); }
    void Write(CObjOStream& os) const override { os.WriteObject(style); }
    CPersistentObj* style = nullptr;
};

class TstSimStyle : public CPersistentObj {
public:
    QV_TEST_CLASS("SimS", 8, true)
    uint16_t GetVersion() const override { return kClassVersion; }
    void Read(CObjIStream&) override {}
    void Write(CObjOStream&) const override {}
};

#undef QV_TEST_CLASS

// Registers the test classes once per process.
inline void RegisterTestPersistentClasses()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        RegisterPersistentClass<TstA>();
        RegisterPersistentClass<TstB>();
        RegisterPersistentClass<TstV>();
        RegisterPersistentClass<TstN>();
        RegisterPersistentClass<TstD>();
        RegisterPersistentClass<TstSimMap>();
        RegisterPersistentClass<TstSimStyle>();
    });
}

// Follows every reference a test object holds, so that a dangling one shows under
// AddressSanitizer; the sum keeps the reads from being optimised away.
inline int64_t FollowReferences(const CPersistentObj* object)
{
    int64_t sum = 0;
    if (const auto* a = dynamic_cast<const TstA*>(object)) {
        sum += int64_t{a->value} + (a->ref ? a->ref->value : 0);
    } else if (const auto* b = dynamic_cast<const TstB*>(object)) {
        sum += static_cast<int64_t>(b->text.size() + b->pooled.size() + b->block.size() + b->map.size());
        if (b->bitmap)
            sum += static_cast<int64_t>(b->bitmap->pixels.size());
        for (const auto& owned : b->owned)
            sum += FollowReferences(owned.get());
        for (const TstA* seen : b->seen)
            sum += seen ? seen->value : 0;
        sum += b->ref ? b->ref->value : 0;
        for (const TstV& value : b->values)
            sum += value.number + static_cast<int64_t>(value.label.size());
    } else if (const auto* n = dynamic_cast<const TstN*>(object)) {
        for (const TstN* child = n->child.get(); child != nullptr; child = child->child.get())
            ++sum;
    } else if (const auto* map = dynamic_cast<const TstSimMap*>(object)) {
        sum += map->style ? static_cast<int64_t>(map->style->GetClassTag()) : 0;
    }
    return sum;
}

// The graph of golden file (b): a TstB holding each primitive once, two owned TstA (the first
// referring to the second, which the list also names), a reference to the first, two TstV by
// value and a pooled map whose keys sort differently as signed and unsigned bytes.
inline std::unique_ptr<TstB> MakeGoldenGraph()
{
    auto b = std::make_unique<TstB>();
    b->byteValue = 0xAB;
    b->int16Value = -2;
    b->int32Value = 0x12345678;
    b->int64Value = 0x0102030405060708;
    b->fileTime = 128753390450000000ULL; // 2009-01-02 03:04:05 UTC
    const uint8_t raw[4] = {'Q', 'V', 0x00, 0xFF};
    std::copy(std::begin(raw), std::end(raw), b->raw);
    b->rect = {1, -2, 300, 400};
    b->text = std::string("Caf\xC3\xA9\0\xFF", 7);
    b->pooled = "text/html";
    Dib8 picture(3, 2);
    const uint8_t colours[] = {0,    0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,    0,    0xFF, 0,
                               0xFF, 0, 0, 0, 0,    0xFF, 0,    0, 0x33, 0x66, 0x99, 0};
    std::copy(std::begin(colours), std::end(colours), picture.colorTable.begin());
    picture.pixels = {1, 1, 2, 3, 4, 5};
    b->bitmap = std::move(picture);
    b->block = {1, 2, 3};
    b->map.emplace(PooledString("\xC3\xA9"), PooledString("2"));
    b->map.emplace(PooledString("z"), PooledString("1"));
    b->owned.push_back(std::make_unique<TstA>(5));
    b->owned.push_back(std::make_unique<TstA>(6));
    b->owned[0]->ref = b->owned[1].get();
    b->seen.push_back(b->owned[1].get());
    b->ref = b->owned[0].get();
    b->values.emplace_back(10, "text/html");
    b->values.emplace_back(11, "x");
    return b;
}
