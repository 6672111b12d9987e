// The reader on damaged, crafted, truncated, newer and older files: a clear error code every
// time, no crash, no leak, no double free, no stack overflow and no allocation beyond the file.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ObjStreamTestUtil.h"
#include "RunOnStack.h"
#include "foundation/PersistentClassTable.h"

using namespace objstream_test;

namespace {

// Registers the test classes and loads golden (b) before each test. Every damage case edits a
// fresh copy of m_golden, so no case sees another's edits.
class ObjStreamBadInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestPersistentClasses();
        m_golden = ReadFileBytes(DataPath("golden_b.qchk"));
        // The 1481 bytes are 128 of header, then data, then the TOC at 1369. The TOC's 112 bytes
        // are a 4-byte count and six 18-byte entries, since 4 + 18 * 6 = 112.
        ASSERT_EQ(m_golden.size(), 1481u);
    }
    std::string m_golden;
};

// Places in golden (b), from its hex listing.
constexpr size_t kTextLength = 175;
// These are byte offsets of single fields inside the golden bodies. The damage cases write
// straight over them, so they hold only for this exact file.
constexpr size_t kBitmapSize = 199;
constexpr size_t kBitmapWidth = 203;
constexpr size_t kBitmapHeight = 207;
constexpr size_t kBitmapBits = 211;
constexpr size_t kOwnedCount = 1291;
constexpr size_t kOwnedSecondId = 1299;
constexpr size_t kPlainReference = 1311;
constexpr size_t kByValueFirstId = 1319;
constexpr size_t kByValueSecondId = 1323;
constexpr size_t kFirstTstAValue = 1327;
constexpr size_t kTocOffset = 1369;

// A version-1 file of n TstA, each referring to the next: every body follows the reference
// that first names it, so reading nests n deep.
std::string MakeVersion1Chain(uint32_t n)
{
    // The body bytes, whose first four are the root reference.
    std::string data;
    auto append = [&data](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>(value >> (8 * i));
    };
    // The root reference, to id 1.
    append(1);
    // Body i holds value 0 and a reference to i + 1. The last body refers to id 0, which ends the
    // chain.
    for (uint32_t i = 1; i <= n; ++i) {
        append(0);                 // value
        append(i < n ? i + 1 : 0); // reference, followed by the next body
    }
    ObjStreamHeader header;
    header.magic = kObjStreamMagic;
    header.version = 1;
    header.guard = kObjStreamGuard;
    header.byteOrder = kObjStreamByteOrder;
    header.kind = kDocumentKindTag;
    header.second = kDocumentSecondTag;
    // The data follows the 128-byte header and the TOC follows the data. The TOC size counts n + 1
    // entries, including the null entry 0.
    header.dataStart = 128;
    header.dataSize = static_cast<uint32_t>(data.size());
    header.tocOffset = static_cast<uint32_t>(128 + data.size());
    header.tocSize = static_cast<uint32_t>(4 + kTocEntrySize * (n + 1));
    auto head = header.Encode();
    std::string file(head.begin(), head.end());
    file += data;
    // The buffer is reused for the TOC once the header and the data are in the file.
    data.clear();
    // The TOC count comes first, then the null entry: id 0, kTocNone for tag, offset and size, and
    // a 2-byte version of 0.
    append(n + 1);
    append(0), append(kTocNone), append(kTocNone), append(kTocNone), data += std::string(2, '\0');
    // Entry i has an id equal to its index, class TstA, an 8-byte body and the version bytes 01
    // 00.
    for (uint32_t i = 1; i <= n; ++i) {
        append(i), append(TstA::kClassTag), append(128 + 8 * (i - 1)), append(8);
        data += std::string("\x01\x00", 2);
    }
    return file + data;
}

// The file with `copies` more entries that name entry 1's body: the loader makes and reads
// an object for each.
std::string WithSharedBody(const std::string& file, uint32_t copies)
{
    std::string result = file;
    // Header offset 36 holds the TOC offset, and the TOC starts with its entry count.
    const uint32_t count = GetUInt32(result, GetUInt32(result, 36));
    // This is entry 1's whole record, from its id field on.
    std::string entry = result.substr(TocFieldAt(result, 1, kFieldId), kTocEntrySize);
    // Each copy gets the next free id, so each id still equals its index. The TOC ends the file,
    // so appending to the file extends the TOC.
    for (uint32_t i = 0; i < copies; ++i) {
        PutUInt32(entry, 0, count + i);
        result += entry;
    }
    // The count and the TOC size at header offset 40 must grow together. For example, 6 entries
    // plus 1 copy become count 7 and size 4 + 18 * 7 = 130.
    PutUInt32(result, GetUInt32(result, 36), count + copies);
    PutUInt32(result, 40, static_cast<uint32_t>(4 + kTocEntrySize * (count + copies)));
    return result;
}

} // namespace

TEST_F(ObjStreamBadInputTest, DamagedHeaders)
{
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        uint32_t expected;
    };
    // The text-mode case inserts a carriage return into the header, which shifts every later byte
    // by one.
    const Case cases[] = {
        {"text-mode transfer", [](std::string& f) { f.insert(9, "\r"); }, 0xE000E},
        {"version 3", [](std::string& f) { PutUInt32(f, 4, 3); }, 0xE000F},
        {"version 0", [](std::string& f) { PutUInt32(f, 4, 0); }, 0xE000F},
        {"provisional header of an interrupted save",
         [](std::string& f) {
             // The header is all zero except its four placement fields, bytes 28 to 43, which are
             // all ones. It is expected to fail with the same code as a foreign kind tag.
             f.replace(0, 128, std::string(128, '\0'));
             f.replace(28, 16, std::string(16, '\xFF'));
         },
         0xE000B},
        {"kind tag differs", [](std::string& f) { PutUInt32(f, 16, MakeTag("XXXX")); }, 0xE000B},
        {"second tag differs", [](std::string& f) { PutUInt32(f, 20, MakeTag("Sitf")); }, 0xE000B},
        {"data start inside the header", [](std::string& f) { PutUInt32(f, 28, 64); }, 0xE000D},
        {"TOC before the data", [](std::string& f) { PutUInt32(f, 36, 100); }, 0xE000D},
        {"TOC beyond the end", [](std::string& f) { PutUInt32(f, 36, 5000); }, 0xE000D},
        {"TOC offset near 4 GB", [](std::string& f) { PutUInt32(f, 36, 0xFFFFFFFE); }, 0xE000D},
        {"TOC size disagrees with its count", [](std::string& f) { PutUInt32(f, 40, 113); }, 0xE000D},
        {"TOC count 0x7FFFFFFF", [](std::string& f) { PutUInt32(f, kTocOffset, 0x7FFFFFFF); }, 0xE000D},
        {"TOC count 0", [](std::string& f) { PutUInt32(f, kTocOffset, 0); }, 0xE000D},
    };
    for (const Case& c : cases) {
        std::string file = m_golden;
        c.damage(file);
        // Only the error code is compared, and each case names itself in the failure message.
        EXPECT_EQ(LoadDocument<TstB>(file).error, c.expected) << c.name;
    }
}

TEST_F(ObjStreamBadInputTest, ExpectedKinds)
{
    // The second argument is the expected kind and the third is the expected second tag.
    // kAnyKindTag accepts any kind, but as a second tag it is refused like any other mismatch.
    EXPECT_EQ(LoadDocument<TstB>(m_golden, MakeTag("QSET")).error, 0xE000Bu);
    EXPECT_EQ(LoadDocument<TstB>(m_golden, kAnyKindTag).error, 0u);
    EXPECT_EQ(LoadDocument<TstB>(m_golden, kDocumentKindTag, MakeTag("Rule")).error, 0xE000Bu);
    EXPECT_EQ(LoadDocument<TstB>(m_golden, kAnyKindTag, kAnyKindTag).error, 0xE000Bu);
}

TEST_F(ObjStreamBadInputTest, DamagedEntriesAndBodies)
{
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        uint32_t expected;
    };
    // The version field is 16 bits wide and every other entry field is 32, so the helper picks the
    // write size by field.
    auto entry = [](std::string& f, uint32_t index, TocField field, uint32_t value) {
        if (field == kFieldVersion)
            PutUInt16(f, TocFieldAt(f, index, field), static_cast<uint16_t>(value));
        else
            PutUInt32(f, TocFieldAt(f, index, field), value);
    };
    // Structural damage gives 0xE000D. A tag that names no usable class gives 0xE000A, and a
    // stored version newer than its class gives 0xE000F.
    const Case cases[] = {
        {"null entry with a version", [&](std::string& f) { entry(f, 0, kFieldVersion, 1); }, 0xE000D},
        {"id other than its index", [&](std::string& f) { entry(f, 2, kFieldId, 3); }, 0xE000D},
        {"entry version 0", [&](std::string& f) { entry(f, 2, kFieldVersion, 0); }, 0xE000D},
        {"entry without a tag", [&](std::string& f) { entry(f, 2, kFieldTag, kTocNone); }, 0xE000D},
        {"entry size -1", [&](std::string& f) { entry(f, 2, kFieldSize, kTocNone); }, 0xE000D},
        {"body before the data", [&](std::string& f) { entry(f, 2, kFieldOffset, 100); }, 0xE000D},
        {"body running into the TOC", [&](std::string& f) { entry(f, 5, kFieldSize, 10); }, 0xE000D},
        {"body shorter than its reads", [&](std::string& f) { entry(f, 2, kFieldSize, 4); }, 0xE000D},
        {"unregistered tag", [&](std::string& f) { entry(f, 2, kFieldTag, MakeTag("Zzzz")); }, 0xE000A},
        {"map base tag", [&](std::string& f) { entry(f, 1, kFieldTag, MakeTag("MapM")); }, 0xE000A},
        {"stored version newer than the class", [&](std::string& f) { entry(f, 1, kFieldVersion, 3); }, 0xE000F},
        {"in-place class stored newer", [&](std::string& f) { entry(f, 4, kFieldVersion, 2); }, 0xE000F},
        {"string length -1", [](std::string& f) { PutUInt32(f, kTextLength, 0xFFFFFFFF); }, 0xE000D},
        {"string beyond the body", [](std::string& f) { PutUInt32(f, kTextLength, 1200); }, 0xE000D},
        {"container count 0x40000000", [](std::string& f) { PutUInt32(f, kOwnedCount, 0x40000000); }, 0xE000D},
        {"bitmap 100000 x 1",
         [](std::string& f) {
             // Both 100000 by 1 and 16385 high are refused, though their pixel counts are small,
             // so width and height are checked one by one. A depth of 24 bits is refused as well.
             PutUInt32(f, kBitmapWidth, 100000);
             PutUInt32(f, kBitmapHeight, 1);
         },
         0xE000D},
        {"bitmap 16385 high", [](std::string& f) { PutUInt32(f, kBitmapHeight, 16385); }, 0xE000D},
        {"bitmap of 24 bits", [](std::string& f) { PutUInt32(f, kBitmapBits, 24); }, 0xE000D},
        {"bitmap data beyond the body", [](std::string& f) { PutUInt32(f, kBitmapSize, 5000); }, 0xE000D},
        {"bitmap size negative", [](std::string& f) { PutUInt32(f, kBitmapSize, 0x80000000); }, 0xE000D},
        {"reference beyond the TOC", [](std::string& f) { PutUInt32(f, kPlainReference, 6); }, 0xE000D},
        {"a TstB where a TstA belongs", [](std::string& f) { PutUInt32(f, kPlainReference, 1); }, 0xE000D},
        {"two owners take one object", [](std::string& f) { PutUInt32(f, kOwnedSecondId, 2); }, 0xE000D},
        {"in place into another class", [](std::string& f) { PutUInt32(f, kByValueFirstId, 2); }, 0xE000D},
        {"in place twice", [](std::string& f) { PutUInt32(f, kByValueSecondId, 4); }, 0xE000D},
        {"in place from id 0", [](std::string& f) { PutUInt32(f, kByValueFirstId, 0); }, 0xE000D},
        {"inconsistent body", [](std::string& f) { PutUInt32(f, kFirstTstAValue, 0xFFFFFFFF); }, 0xE000D},
    };
    for (const Case& c : cases) {
        std::string file = m_golden;
        c.damage(file);
        auto loaded = LoadDocument<TstB>(file);
        EXPECT_EQ(loaded.error, c.expected) << c.name;
        // A failed load must also return no root, not a half-read one.
        EXPECT_FALSE(loaded.root) << c.name;
    }
}

TEST_F(ObjStreamBadInputTest, InconsistentBodyInTheCreatePath)
{
    // Version 1 creates every object on first sight.
    TstA a(-1);
    // A value of -1 makes the body inconsistent, like the 0xFFFFFFFF case above. Here the check is
    // met while version 1 creates the object.
    a.ref = &a;
    std::string file = WriteDocument(&a, {1, false});
    EXPECT_EQ(LoadDocument<TstA>(file).error, 0xE000Du);
    // The same graph with a consistent value loads, so the error comes from the value alone.
    a.value = 3;
    EXPECT_EQ(LoadDocument<TstA>(WriteDocument(&a, {1, false})).error, 0u);
}

TEST_F(ObjStreamBadInputTest, OwnershipCyclesAreRefused)
{
    TstN first;
    first.child = std::make_unique<TstN>();
    std::string file = WriteDocument(&first);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(LoadDocument<TstN>(file).error, 0u);

    // Each TstN body starts with its child's id, so writing an id there re-points that ownership.
    const size_t firstChild = GetUInt32(file, TocFieldAt(file, 1, kFieldOffset));
    const size_t secondChild = GetUInt32(file, TocFieldAt(file, 2, kFieldOffset));
    struct Case {
        const char* name;
        size_t at;
        uint32_t id;
    } cases[] = {
        {"the second owns the first, which owns it", secondChild, 1},
        {"an object owns itself", firstChild, 1},
    };
    // A two-object cycle and a self-owning object must both fail with 0xE000D.
    for (const Case& c : cases) {
        std::string damaged = file;
        PutUInt32(damaged, c.at, c.id);
        EXPECT_EQ(LoadDocument<TstN>(damaged).error, 0xE000Du) << c.name;
    }
}

TEST_F(ObjStreamBadInputTest, OldMapTag)
{
    TstSimStyle style;
    TstSimMap map;
    map.style = &style;
    std::string withStyle = WriteDocument(&map);
    // This rewrites the root's tag to the old map tag. The loader still reads the root as a
    // TstSimMap and returns the style among the untaken objects, with the root's style pointing at
    // it.
    PutUInt32(withStyle, TocFieldAt(withStyle, 1, kFieldTag), kOldSimMapTag);
    auto loaded = LoadDocument<TstSimMap>(withStyle);
    ASSERT_EQ(loaded.error, 0u);
    ASSERT_TRUE(loaded.root);
    ASSERT_EQ(loaded.untaken.size(), 1u);
    EXPECT_EQ(loaded.root->style, loaded.untaken[0].get());

    TstSimMap alone;
    std::string withoutStyle = WriteDocument(&alone);
    PutUInt32(withoutStyle, TocFieldAt(withoutStyle, 1, kFieldTag), kOldSimMapTag);
    // Without a style, the old tag is refused like an unknown class.
    EXPECT_EQ(LoadDocument<TstSimMap>(withoutStyle).error, 0xE000Au);
}

TEST_F(ObjStreamBadInputTest, TruncatedAtEveryLength)
{
    // The loop covers every prefix, from empty to one byte short. A prefix shorter than the
    // 128-byte header gives one fixed code; longer prefixes may give any nonzero code.
    for (size_t length = 0; length < m_golden.size(); ++length) {
        uint32_t error = LoadDocument<TstB>(m_golden.substr(0, length)).error;
        if (length < 128)
            EXPECT_EQ(error, 38u) << length;
        else
            EXPECT_NE(error, 0u) << length;
    }
}

TEST_F(ObjStreamBadInputTest, RandomByteFlips)
{
    // Golden (b) and the two compatibility seeds, taken in turn by trial % 3.
    const std::string sources[] = {m_golden, ReadFileBytes(SeedPath("other_order.qchk")),
                                   ReadFileBytes(SeedPath("version1.qchk"))};
    // A fixed seed makes every run flip the same bytes, so a failure reproduces.
    std::mt19937 random(20240611);
    int read = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        std::string file = sources[trial % 3];
        // Each trial makes one to four flips, and each flip sets a random position to a random
        // byte.
        int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            file[random() % file.size()] = static_cast<char>(random());
        // kAnyKindTag lets a file whose kind tag was flipped still be read past its header.
        auto loaded = LoadDocument<TstB>(file, kAnyKindTag);
        if (loaded.error == 0) {
            ++read;
            // Walks what a successful load refers to, so that every reference kept after the
            // damage is followed at least once.
            if (loaded.root)
                FollowReferences(loaded.root.get());
        }
    }
    // Flips in texts, pixels and reserved bytes leave a readable file.
    EXPECT_GT(read, 0);
    // Once every loaded graph is gone, the pooled-string table must be empty again, whether the
    // loads failed or succeeded.
    EXPECT_TRUE(EmptyStringPoolForTests());
}

TEST_F(ObjStreamBadInputTest, DeepNestingOnASmallStack)
{
    std::string chain = MakeVersion1Chain(100000);
    uint32_t error = 0;
    // 100000 nested bodies on a 256 KiB stack must end in the damage code, not in a stack
    // overflow.
    RunOnStack(256 * 1024, [&] { error = LoadDocument<TstA>(chain).error; });
    EXPECT_EQ(error, 0xE000Du);

    // A short chain of the same form reads.
    auto loaded = LoadDocument<TstA>(MakeVersion1Chain(3));
    ASSERT_EQ(loaded.error, 0u);
    ASSERT_TRUE(loaded.root && loaded.root->ref && loaded.root->ref->ref);
    EXPECT_EQ(loaded.root->ref->ref->ref, nullptr);
    // Only id 1 becomes the root. Ids 2 and 3 are only referenced, so the loader returns them as
    // untaken.
    EXPECT_EQ(loaded.untaken.size(), 2u);
}

// Pictures that claim the largest size but hold a few bytes of data: one decodes, but all of
// them together may not decode to more than the file's size allows.
TEST_F(ObjStreamBadInputTest, PicturesCannotInflateASmallFile)
{
    TstB holder;
    holder.bitmap = Dib8(3, 2);
    std::string file = WriteDocument(&holder);
    // After the fixed fields, an empty text and an empty pooled text, and the RLE8 size.
    const size_t width = GetUInt32(file, TocFieldAt(file, 1, kFieldOffset)) + 43 + 4 + 4 + 4;
    // This is the width field of the 3 by 2 picture.
    ASSERT_EQ(GetUInt32(file, width), 3u);
    // The picture now claims 16384 by 1024, which is 16777216 pixels, from the same few bytes of
    // RLE data.
    PutUInt32(file, width, 16384);
    PutUInt32(file, width + 4, 1024);
    auto one = LoadDocument<TstB>(file);
    ASSERT_EQ(one.error, 0u);
    ASSERT_TRUE(one.root && one.root->bitmap);
    EXPECT_EQ(one.root->bitmap->pixels.size(), 16384u * 1024u);
    // A second entry sharing that body would decode another 16777216 pixels, and the load must
    // fail instead.
    EXPECT_EQ(LoadDocument<TstB>(WithSharedBody(file, 1)).error, 0xE000Du);
}

// Entries that all name one long body: the reads of a load stay bounded by the file's size.
TEST_F(ObjStreamBadInputTest, SharedBodiesCannotMultiplyReads)
{
    TstB holder;
    holder.text.assign(2000, 't');
    std::string file = WriteDocument(&holder);
    // One extra entry sharing the 2000-byte body is accepted and returned as untaken. With three
    // extra entries the load fails.
    auto two = LoadDocument<TstB>(WithSharedBody(file, 1));
    ASSERT_EQ(two.error, 0u);
    EXPECT_EQ(two.untaken.size(), 1u);
    EXPECT_EQ(LoadDocument<TstB>(WithSharedBody(file, 3)).error, 0xE000Du);
}

// Golden (b) with the TstB and its first TstV trading ids: the element, read in place while its
// owner is read, comes before the owner in the table and must not be read a second time.
TEST_F(ObjStreamBadInputTest, ObjectHeldByValueBeforeItsOwner)
{
    std::string file = m_golden;
    // These are the records of entry 1, the TstB, and entry 4, its first TstV, each from its id
    // field on.
    std::string owner = file.substr(TocFieldAt(file, 1, kFieldId), kTocEntrySize);
    std::string element = file.substr(TocFieldAt(file, 4, kFieldId), kTocEntrySize);
    // Each record takes the other's id, so the ids again match their new places in the table.
    PutUInt32(owner, 0, 4);
    PutUInt32(element, 0, 1);
    file.replace(TocFieldAt(file, 1, kFieldId), kTocEntrySize, element);
    file.replace(TocFieldAt(file, 4, kFieldId), kTocEntrySize, owner);
    // After the swap the root is id 4 and the owner's first element is id 1, so both references
    // are rewritten.
    PutUInt32(file, 128, 4);             // the root reference
    PutUInt32(file, kByValueFirstId, 1); // the owner's first element
    // TstV::s_reads counts reads of TstV bodies. A count of two means each element was read once,
    // although element 1 now comes first in the table.
    int readsBefore = TstV::s_reads;
    auto loaded = LoadDocument<TstB>(file);
    EXPECT_EQ(TstV::s_reads - readsBefore, 2);
    ASSERT_EQ(loaded.error, 0u);
    ASSERT_TRUE(loaded.root);
    ExpectGoldenGraph(*loaded.root);
    EXPECT_TRUE(loaded.untaken.empty());
}

TEST_F(ObjStreamBadInputTest, LoaderNeverBuildsObjectsHeldByValue)
{
    // TstV::s_made counts TstV constructions. The loader reads into the vector's own elements and
    // must make none of its own.
    int before = TstV::s_made;
    auto loaded = LoadDocument<TstB>(m_golden);
    ASSERT_EQ(loaded.error, 0u);
    // The two elements the vector itself made, none from the loader.
    EXPECT_EQ(TstV::s_made - before, 2);
}
