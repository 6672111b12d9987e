// The object stream against golden files derived by hand from the format's layout, and the
// reader's compatibility paths (the other byte order, format version 1) on the same graph.
#include <gtest/gtest.h>

#include "ObjStreamTestUtil.h"

using namespace objstream_test;

namespace {

class ObjStreamGoldenTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestPersistentClasses(); }
};

} // namespace

TEST_F(ObjStreamGoldenTest, MinimalFileWithASelfReference)
{
    std::string golden = ParseHexListing(DataPath("golden_a.hex"));
    ASSERT_EQ(golden.size(), 180u);
    ExpectCheckedInFile(DataPath("golden_a.qchk"), golden);
    ExpectCheckedInFile(SeedPath("golden_a.qchk"), golden);

    TstA a(7);
    a.ref = &a;
    EXPECT_EQ(WriteDocument(&a), golden);

    auto loaded = LoadDocument<TstA>(golden);
    ASSERT_EQ(loaded.error, 0u);
    ASSERT_TRUE(loaded.root);
    EXPECT_EQ(loaded.root->value, 7);
    EXPECT_EQ(loaded.root->ref, loaded.root.get());
    EXPECT_TRUE(loaded.untaken.empty());
    EXPECT_EQ(loaded.formatVersion, 2u);
    EXPECT_EQ(loaded.build, 42u);
}

TEST_F(ObjStreamGoldenTest, EveryPrimitiveAndContainer)
{
    std::string golden = ParseHexListing(DataPath("golden_b.hex"));
    ASSERT_EQ(golden.size(), 1481u);
    ExpectCheckedInFile(DataPath("golden_b.qchk"), golden);
    ExpectCheckedInFile(SeedPath("golden_b.qchk"), golden);

    auto graph = MakeGoldenGraph();
    EXPECT_EQ(WriteDocument(graph.get()), golden);

    auto loaded = LoadDocument<TstB>(golden);
    ASSERT_EQ(loaded.error, 0u);
    ASSERT_TRUE(loaded.root);
    ExpectGoldenGraph(*loaded.root);
    EXPECT_TRUE(loaded.untaken.empty());
}

TEST_F(ObjStreamGoldenTest, ReadsFromAFileOnDisk)
{
    FILE* file = std::fopen(DataPath("golden_b.qchk").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    {
        CObjIStream is;
        is.Open(file, kAnyKindTag, kDocumentSecondTag, {}, "golden_b.qchk");
        auto root = is.TakeObject<TstB>();
        ASSERT_TRUE(root);
        ExpectGoldenGraph(*root);
    }
    std::fclose(file);
}

// Both fixtures hold golden (b)'s graph; they are also seeds of the fuzz target.
TEST_F(ObjStreamGoldenTest, OtherByteOrderAndVersion1)
{
    struct Case {
        const char* seed;
        WriteFormat format;
        const char* headerStart; // magic and format version as the file holds them
    } cases[] = {
        {"other_order.qchk", {2, true}, "ZOBF\0\0\0\x02"},
        {"version1.qchk", {1, false}, "FBOZ\x01\0\0\0"},
    };
    auto graph = MakeGoldenGraph();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::string bytes = WriteDocument(graph.get(), c.format);
        ASSERT_GT(bytes.size(), 128u);
        EXPECT_EQ(bytes.substr(0, 8), std::string(c.headerStart, 8));
        ExpectCheckedInFile(SeedPath(c.seed), bytes);

        auto loaded = LoadDocument<TstB>(bytes);
        ASSERT_EQ(loaded.error, 0u);
        ASSERT_TRUE(loaded.root);
        ExpectGoldenGraph(*loaded.root);
        EXPECT_TRUE(loaded.untaken.empty());
        EXPECT_EQ(loaded.formatVersion, c.format.version);
    }
    // Texts, colour tables and pixel data keep their byte order.
    std::string swapped = WriteDocument(graph.get(), {2, true});
    EXPECT_NE(swapped.find(std::string("Caf\xC3\xA9\0\xFF", 7)), std::string::npos);
    EXPECT_NE(swapped.find(std::string("\x33\x66\x99\x00", 4)), std::string::npos);
    EXPECT_NE(swapped.find(std::string("\x02\x01\x01\x02\x00\x00\x00\x03", 8)), std::string::npos);
}
