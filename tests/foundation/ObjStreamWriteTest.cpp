// Writing object-stream files: shared objects and cycles, empty values, refused objects, failed
// writes, the size limit, a save that fails half-way, deep nesting, progress and the log.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/RegularFile.h"
#include "ObjStreamTestUtil.h"
#include "RunOnStack.h"
#include "foundation/DebugLog.h"
#include "support/ScopedEnv.h"

using namespace objstream_test;

namespace {

class ObjStreamWriteTest : public ::testing::Test {
protected:
    // Registration runs under a once flag, so repeating it before every test only makes sure the
    // test classes are known.
    void SetUp() override { RegisterTestPersistentClasses(); }
};

// A class no one registered.
class Unregistered : public CPersistentObj {
public:
    void Read(CObjIStream&) override {}
    void Write(CObjOStream&) const override {}
    // This tag is never registered, so any attempt to write the object is refused.
    uint32_t GetClassTag() const override { return MakeTag("Nope"); }
    uint16_t GetVersion() const override { return 1; }
};

// Saves the way the document does: into a temporary file beside the target, renamed over
// the target only when the stream closed without error.
void SaveReplacing(const CPersistentObj& root, const std::string& target, uint64_t sizeLimit = 0x7FFFFFFF)
{
    // The target is touched only by the final rename, and an exception from Open, WriteObject or
    // Close leaves before that line. A failed save therefore keeps the previous target and leaves
    // a partial .tmp file beside it.
    std::string temporary = target + ".tmp";
    TestObjOStream os;
    // The default 0x7FFFFFFF is far above what the golden graph needs; tests pass a small limit to
    // make the write fail part way through.
    os.SetSizeLimitForTests(sizeLimit);
    os.Open(kDocumentKindTag, kDocumentSecondTag, temporary, root.CountObjects());
    os.WriteObject(&root);
    os.Close();
    std::filesystem::rename(temporary, target);
}

} // namespace

TEST_F(ObjStreamWriteTest, SharedObjectsAndCycles)
{
    TstA first(1);
    TstA second(2, &first);
    first.ref = &second;
    // first and second refer to each other, so the writer must recognise an object it has already
    // written rather than writing it again.
    std::string file = WriteDocument(&first);
    // One entry each besides the null entry; each body once.
    EXPECT_EQ(GetUInt32(file, GetUInt32(file, 36)), 3u);
    // The expected size is built as 4 plus 8 for each of the two bodies; writing either body twice
    // would add 8 more.
    EXPECT_EQ(GetUInt32(file, 32), 4u + 8 + 8);

    auto loaded = LoadDocument<TstA>(file);
    ASSERT_EQ(loaded.error, 0u);
    // Only the root is returned as the loaded document; the other object of the cycle comes back
    // in untaken.
    ASSERT_EQ(loaded.untaken.size(), 1u);
    TstA* other = dynamic_cast<TstA*>(loaded.untaken[0].get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(loaded.root->value, 1);
    EXPECT_EQ(other->value, 2);
    // Both references must point at the loaded objects themselves, so the cycle is rebuilt after
    // loading.
    EXPECT_EQ(loaded.root->ref, other);
    EXPECT_EQ(other->ref, loaded.root.get());
}

TEST_F(ObjStreamWriteTest, EmptyValuesAreASingleZero)
{
    TstB empty;
    std::string file = WriteDocument(&empty);
    // Fixed fields (43 bytes), then text, pooled text, bitmap, block, map, vector, list,
    // reference and by-value vector as one 32-bit zero each.
    EXPECT_EQ(GetUInt32(file, TocFieldAt(file, 1, kFieldSize)), 43u + 9 * 4);
    auto loaded = LoadDocument<TstB>(file);
    ASSERT_EQ(loaded.error, 0u);
    EXPECT_FALSE(loaded.root->bitmap);
    EXPECT_TRUE(loaded.root->block.empty());
    EXPECT_EQ(loaded.root->ref, nullptr);
    EXPECT_TRUE(loaded.root->pooled.empty());
}

TEST_F(ObjStreamWriteTest, OlderAndNewerClassVersions)
{
    auto graph = MakeGoldenGraph();
    // Version 1 leaves out the 64-bit integer, so it reads back as 0 while every later field still
    // lines up.
    graph->writeVersion = 1;
    auto loaded = LoadDocument<TstB>(WriteDocument(graph.get()));
    ASSERT_EQ(loaded.error, 0u);
    EXPECT_EQ(loaded.root->int64Value, 0);
    EXPECT_EQ(loaded.root->rect, graph->rect);
    ASSERT_EQ(loaded.root->values.size(), 2u);

    // A version no reader of this program accepts is refused when saving.
    graph->writeVersion = 3;
    uint32_t error = 0;
    WriteDocument(graph.get(), {}, &error);
    EXPECT_EQ(error, 0xE000Au);
}

TEST_F(ObjStreamWriteTest, RefusedObjects)
{
    Unregistered unregistered;
    uint32_t error = 0;
    WriteDocument(&unregistered, {}, &error);
    EXPECT_EQ(error, 0xE000Au);

    // Refused where it is met, in the middle of the save.
    TstSimMap map;
    // The map itself is accepted; the refusal comes only when the writer reaches its style.
    map.style = &unregistered;
    error = 0;
    WriteDocument(&map, {}, &error);
    EXPECT_EQ(error, 0xE000Au);

    auto badPicture = MakeGoldenGraph();
    // Five pixels do not fill a 3 by 2 picture.
    badPicture->bitmap->pixels.pop_back();
    error = 0;
    WriteDocument(badPicture.get(), {}, &error);
    EXPECT_EQ(error, 0xE000Du);
    // A picture of width zero is refused with the same code as a short pixel buffer.
    badPicture->bitmap = Dib8(0, 5);
    error = 0;
    WriteDocument(badPicture.get(), {}, &error);
    EXPECT_EQ(error, 0xE000Du);
}

TEST_F(ObjStreamWriteTest, FailedWrites)
{
    TempDir dir;
    auto graph = MakeGoldenGraph();
    struct Case {
        const char* name;
        std::string path;
        uint64_t sizeLimit;
        uint32_t expected;
    } cases[] = {
        // A device is never written to (the size limit stands in for a full disk).
        {"a device", "/dev/full", 0x7FFFFFFF, ErrnoToSystemError(kNotRegularFileErrno)},
        {"missing folder", dir / "missing/doc.qchk", 0x7FFFFFFF, 2},
        {"a folder", dir.Path().string(), 0x7FFFFFFF, 267},
        {"past the size limit", dir / "big.qchk", 1000, ErrnoToSystemError(EFBIG)},
    };
    for (const Case& c : cases) {
        // ErrorOf runs the block and gives back the code of any error thrown, or 0 when nothing is
        // thrown.
        uint32_t error = ErrorOf([&] {
            TestObjOStream os;
            os.SetSizeLimitForTests(c.sizeLimit);
            os.Open(kDocumentKindTag, kDocumentSecondTag, c.path, graph->CountObjects());
            os.WriteObject(graph.get());
            os.Close();
        });
        EXPECT_EQ(error, c.expected) << c.name;
    }
    // The error names the file.
    try {
        CObjOStream os;
        // A plain CObjOStream, without the test size limit, must also refuse the device.
        os.Open(kDocumentKindTag, kDocumentSecondTag, "/dev/full", 1);
        os.WriteObject(graph.get());
        os.Close();
        ADD_FAILURE() << "no error";
    } catch (CError* e) {
        CErrorHolder held(e);
        // The caught error has to be a write error, and its file name is the path that was given
        // to Open.
        auto* writeError = dynamic_cast<CWriteError*>(e);
        ASSERT_NE(writeError, nullptr);
        EXPECT_EQ(writeError->GetFileName(), "/dev/full");
    }
}

TEST_F(ObjStreamWriteTest, SaveFailingHalfWayKeepsThePreviousFile)
{
    TempDir dir;
    std::string target = dir / "site.qchk";
    auto graph = MakeGoldenGraph();
    // A successful first save sets the bytes that every failed save below must leave untouched.
    SaveReplacing(*graph, target);
    const std::string previous = ReadFileBytes(target);
    ASSERT_EQ(LoadDocument<TstB>(previous).error, 0u);

    Unregistered unregistered;
    TstSimMap half;
    half.style = &unregistered;
    struct Case {
        const char* name;
        const CPersistentObj* root;
        uint64_t sizeLimit;
    } cases[] = {
        {"an object refused in the middle", &half, 0x7FFFFFFF},
        {"the disk fills up in the middle", graph.get(), 700},
    };
    for (const Case& c : cases) {
        // Both cases throw before the rename, so the target still holds the first save.
        EXPECT_NE(ErrorOf([&] { SaveReplacing(*c.root, target, c.sizeLimit); }), 0u) << c.name;
        EXPECT_EQ(ReadFileBytes(target), previous) << c.name;
        // What was written reads as an interrupted save, never as a document.
        std::string partial = ReadFileBytes(target + ".tmp");
        // Both failures happen only after at least 128 bytes are in the file, reaching the end of
        // the 64-byte producer field at offset 64.
        EXPECT_GE(partial.size(), 128u) << c.name;
        EXPECT_EQ(LoadDocument<TstB>(partial).error, 0xE000Bu) << c.name;
    }
}

TEST_F(ObjStreamWriteTest, DeepNestingOnASmallStack)
{
    TstD deep;
    deep.levels = 100000;
    uint32_t error = 0;
    // 100000 levels of at least 256 bytes each need more than 25 MB, far beyond the 256 KiB stack.
    // The writer must therefore stop with an error before the stack runs out.
    RunOnStack(256 * 1024, [&] { WriteDocument(&deep, {}, &error); });
    EXPECT_EQ(error, 0xE000Du);

    // Ten levels stay well inside the limit and produce a document.
    deep.levels = 10;
    error = 0;
    EXPECT_FALSE(WriteDocument(&deep, {}, &error).empty());
    EXPECT_EQ(error, 0u);
}

TEST_F(ObjStreamWriteTest, ProgressAndLog)
{
    TempDir dir;
    ScopedEnv logDir("QUORVALE_LOG_DIR", dir.Path().c_str());
    // Logging is restarted after the variable is set, so the trace file is written in the
    // temporary folder.
    DisableLogging();
    EnableLogging(LOG_TRACE);

    auto graph = MakeGoldenGraph();
    std::vector<std::pair<uint32_t, uint32_t>> written;
    {
        CObjOStream os;
        os.Open(kDocumentKindTag, kDocumentSecondTag, dir / "doc.qchk", graph->CountObjects(),
                [&](uint32_t done, uint32_t total) { written.emplace_back(done, total); });
        os.WriteObject(graph.get());
        os.Close();
    }
    std::vector<std::pair<uint32_t, uint32_t>> read;
    FILE* file = std::fopen((dir / "doc.qchk").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    {
        CObjIStream is;
        is.Open(file, kDocumentKindTag, kDocumentSecondTag,
                [&](uint32_t done, uint32_t total) { read.emplace_back(done, total); });
        EXPECT_TRUE(is.TakeObject<TstB>());
    }
    std::fclose(file);
    DisableLogging();

    using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
    // Five objects are written. The total of 6 matches the six table entries reported in the log,
    // which include the null entry.
    EXPECT_EQ(written, (Calls{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}));
    // Standalone objects only (entries 3, 2, 1), last first.
    EXPECT_EQ(read, (Calls{{3, 6}, {4, 6}, {5, 6}}));
    std::string log = ReadFileBytes(dir / "Kelvor.log");
    EXPECT_NE(log.find("CToc::Write 6 toc entries, 5 map entries\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CObjOStream::WriteToc size=112 bytes\n"), std::string::npos) << log;
}

TEST_F(ObjStreamWriteTest, ProducerTextIsCut)
{
    TempDir dir;
    TstA a(1);
    CObjOStream os;
    // 70 characters of producer text are passed for a field that holds 63 characters and a
    // terminating zero.
    os.Open(kDocumentKindTag, kDocumentSecondTag, dir / "doc.qchk", 1, {}, 123456, std::string(70, 'v'));
    os.WriteObject(&a);
    os.Close();
    std::string file = ReadFileBytes(dir / "doc.qchk");
    // The producer field runs for 64 bytes, starting at offset 64.
    EXPECT_EQ(file.substr(64, 64), std::string(63, 'v') + '\0');
    // The number passed just before the producer text is stored in the word at offset 24.
    EXPECT_EQ(GetUInt32(file, 24), 123456u);
}
