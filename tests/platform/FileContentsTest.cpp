// Whole-file reads, and replacing a file through a temporary file and a rename.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "platform/FileContents.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

// Counts every entry of the folder, so a temporary file left next to the target shows up as an
// extra entry.
size_t CountEntries(const std::filesystem::path& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(FileContentsTest, WritesNewAndReplacesExistingFiles)
{
    TempDir dir;
    std::string path = dir / "out.htm";
    // The bytes include a NUL and 0xFF, so the write must keep the full length and every byte
    // value.
    std::string bytes("a\0b\xff", 4);
    ASSERT_EQ(ReplaceFileContents(path, bytes), 0);
    EXPECT_EQ(ReadFileBytes(path), bytes);

    // Mode 0640 is set before the replacement, so the check below shows that the new file takes
    // over the old one's permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(ReplaceFileContents(path, "second"), 0);
    EXPECT_EQ(ReadFileBytes(path), "second");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file's mode is kept";
    EXPECT_EQ(CountEntries(dir.Path()), 1u) << "no temporary file stays behind";
}

TEST(FileContentsTest, FailureKeepsThePreviousFileAndLeavesNoTemporaryFile)
{
    TempDir dir;
    // A folder at the target: the rename fails after the data was written.
    std::string folder = dir / "target";
    std::filesystem::create_directory(folder);
    dir.Write("target/inside", "kept");
    // Failures come back as errno values: EISDIR when the target is a folder and ENOENT when its
    // parent folder is missing.
    EXPECT_EQ(ReplaceFileContents(folder, "new"), EISDIR);
    EXPECT_EQ(ReadFileBytes(dir / "target/inside"), "kept");
    EXPECT_EQ(CountEntries(dir.Path()), 1u);

    EXPECT_EQ(ReplaceFileContents(dir / "missing/out.htm", "x"), ENOENT);
}

TEST(FileContentsTest, ReadsWholeFilesAndReportsFailures)
{
    TempDir dir;
    std::string bytes(200000, 'x');
    // A NUL in the middle of 200000 bytes checks that the whole length is read and the data is not
    // cut at the NUL.
    bytes[100] = '\0';
    // The output starts filled, which shows that a read replaces its contents instead of
    // appending, also for an empty file.
    std::string read = "stale";
    ASSERT_EQ(ReadFileContents(dir.Write("big", bytes), read), 0);
    EXPECT_EQ(read, bytes);
    ASSERT_EQ(ReadFileContents(dir.Write("empty", ""), read), 0);
    EXPECT_EQ(read, "");
    EXPECT_EQ(ReadFileContents(dir / "missing", read), ENOENT);
    EXPECT_EQ(ReadFileContents(dir.Path().string(), read), EISDIR);
}
