// Tags, the class table and the persistent-class registry.
#include <gtest/gtest.h>

#include <iterator>
#include <string_view>
#include <vector>

#include "ObjStreamTestUtil.h"
#include "PersistentTestClasses.h"
#include "foundation/Error.h"
#include "foundation/PersistentClassTable.h"

using objstream_test::ErrorOf;

TEST(PersistentClassTest, Tags)
{
    // The first letter goes into the highest byte: 'S' is 0x53 and 'e' is 0x65.
    static_assert(MakeTag("Site") == 0x53697465);
    static_assert(kAnyKindTag == 0x2A2A2A2A);
    EXPECT_EQ(TagToString(MakeTag("PHdr")), "PHdr");
    EXPECT_EQ(TagToString(0x41000A42), "A?\?B");
}

TEST(PersistentClassTest, ClassTable)
{
    static_assert(PersistentClassInfoOf("CPage").tag == MakeTag("Page"));
    static_assert(PersistentClassInfoOf("CPage").version == 11);
    static_assert(!PersistentClassInfoOf("CIssue").standalone);
    EXPECT_EQ(std::size(kRegisteredClassTags), 23u);
    // Maps are written under their registered subclass; the tags two classes share resolve to
    // the registered one.
    std::vector<std::string_view> unregistered, heldByValue;
    // The expected lists follow the table's own order, so reordering the table fails this test
    // even when the classes are the same.
    for (const PersistentClassInfo& row : kPersistentClassTable) {
        if (!row.registered)
            unregistered.push_back(row.className);
        if (!row.standalone)
            heldByValue.push_back(row.className);
    }
    EXPECT_EQ(unregistered,
              (std::vector<std::string_view>{"CSiteMap", "CImageMap", "CSimErrMap", "CMapStyle", "CSimErrMapStyle"}));
    EXPECT_EQ(heldByValue,
              (std::vector<std::string_view>{"CWeb", "CPageHeaders", "CIssue", "CXmlMapParam", "CBenchmarkSet"}));
    // CSimErrMap and CSimErrMapStyle have no tags of their own; each uses the tag of its
    // registered counterpart.
    static_assert(PersistentClassInfoOf("CSimErrMap").tag == PersistentClassInfoOf("CSimMap").tag);
    static_assert(PersistentClassInfoOf("CSimErrMapStyle").tag == PersistentClassInfoOf("CSimMapStyle").tag);
}

TEST(PersistentClassTest, CreateAndFind)
{
    RegisterTestPersistentClasses();
    // Stored versions 1 and 2 both create a TstB, whose class version is 2. Version 3 is newer and
    // is refused with a code of its own.
    for (uint16_t stored : {1, 2}) {
        std::unique_ptr<CPersistentObj> object;
        EXPECT_EQ(ErrorOf([&] { object = CPersistentClass::Create(TstB::kClassTag, stored); }), 0u);
        EXPECT_NE(dynamic_cast<TstB*>(object.get()), nullptr);
    }
    EXPECT_EQ(ErrorOf([] { CPersistentClass::Create(TstB::kClassTag, 3); }), 0xE000Fu);
    EXPECT_EQ(ErrorOf([] { CPersistentClass::Create(MakeTag("Zzzz"), 1); }), 0xE000Au);
    // Find throws for a tag that is not in the registry, while Lookup below returns null for one.
    EXPECT_EQ(ErrorOf([] { CPersistentClass::Find(MakeTag("MapM")); }), 0xE000Au);

    const CPersistentClass& record = CPersistentClass::Find(TstV::kClassTag);
    EXPECT_EQ(record.version, 1);
    EXPECT_FALSE(record.standalone);
    EXPECT_EQ(CPersistentClass::Lookup(MakeTag("Zzzz")), nullptr);
    int records = 0;
    for (const CPersistentClass* r = CPersistentClass::GetFirst(); r != nullptr; r = r->next)
        ++records;
    // The count is at least the seven test classes; other registrations may share the same list.
    EXPECT_GE(records, 7);
}

TEST(PersistentClassTest, RegisteringATagTwiceIsRefused)
{
    RegisterTestPersistentClasses();
    const CPersistentClass* before = CPersistentClass::Lookup(TstA::kClassTag);
    // The failed second registration leaves the first record in place.
    EXPECT_EQ(ErrorOf([] { RegisterPersistentClass<TstA>(); }), 0xE000Au);
    EXPECT_EQ(CPersistentClass::Lookup(TstA::kClassTag), before);
    auto factory = []() -> std::unique_ptr<CPersistentObj> { return std::make_unique<TstA>(); };
    // A new tag with version 0 is refused too and leaves no record behind.
    EXPECT_EQ(ErrorOf([&] { CPersistentClass::Register(factory, MakeTag("Vers"), 0, true); }), 0xE000Au);
    EXPECT_EQ(CPersistentClass::Lookup(MakeTag("Vers")), nullptr);
}
