// CFileHandle: ownership, close-on-exec descriptors and the logged failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "foundation/DebugLog.h"
#include "foundation/FileHandle.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Fixture that logs only errors, into the test's temporary folder via a scoped QUORVALE_LOG_DIR,
// so each test can check what CFileHandle logged.
class FileHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DisableLogging();
        m_logDir.emplace("QUORVALE_LOG_DIR", m_dir.Path().c_str());
        EnableLogging(LOG_ERRORS);
    }
    void TearDown() override { DisableLogging(); }
    std::string ReadLog() const
    {
        std::ifstream in(m_dir.Path() / "Kelvor.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    TempDir m_dir;
    // Declared after m_dir, so it is destroyed before the folder it names.
    std::optional<ScopedEnv> m_logDir;
};

} // namespace

TEST_F(FileHandleTest, FailedOpenIsLogged)
{
    CFileHandle file;
    std::string path = m_dir / "missing.txt";
    // A failed fopen returns false, leaves the handle empty, and logs one error entry with the
    // path and the errno.
    EXPECT_FALSE(file.fopen(path, "rb"));
    EXPECT_FALSE(file);
    EXPECT_EQ(ReadLog(), "************ERROR************CFileHandle::fopen " + path + " failed 2\n");
}

TEST_F(FileHandleTest, DescriptorIsCloseOnExecInEveryMode)
{
    std::string path = m_dir / "f.txt";
    // Text, binary, read, write and append modes must each give a descriptor with FD_CLOEXEC set.
    for (const char* mode : {"w", "wt", "rb", "r+", "ab", "a+t"}) {
        CFileHandle file;
        ASSERT_TRUE(file.fopen(path, mode)) << mode;
        int flags = ::fcntl(::fileno(file.get()), F_GETFD);
        EXPECT_TRUE(flags & FD_CLOEXEC) << mode;
    }
}

TEST_F(FileHandleTest, NoTextModeTranslation)
{
    std::string path = m_dir / "lines.txt";
    {
        CFileHandle file;
        ASSERT_TRUE(file.fopen(path, "wt"));
        // Written in "wt" mode, the bytes land unchanged: the lone "\n" is not expanded and "\r\n"
        // stays as it is.
        std::fputs("a\nb\r\n", file.get());
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "a\nb\r\n");
}

TEST_F(FileHandleTest, CloseTwiceAndMove)
{
    std::string path = m_dir / "f.txt";
    CFileHandle file;
    ASSERT_TRUE(file.fopen(path, "w"));
    EXPECT_TRUE(file.fclose());
    // fclose on a handle that is already closed still returns true.
    EXPECT_TRUE(file.fclose());
    EXPECT_FALSE(file);

    ASSERT_TRUE(file.fopen(path, "r"));
    FILE* stream = file.get();
    // Moving leaves the source empty and hands the same stream to the target.
    CFileHandle moved(std::move(file));
    EXPECT_EQ(file.get(), nullptr);
    EXPECT_EQ(moved.get(), stream);
    CFileHandle assigned;
    ASSERT_TRUE(assigned.fopen(path, "r"));
    assigned = std::move(moved);
    EXPECT_EQ(moved.get(), nullptr);
    EXPECT_EQ(assigned.get(), stream);
    // The empty log shows that no close in this sequence was logged as a failure.
    EXPECT_EQ(ReadLog(), "");
}

TEST_F(FileHandleTest, FailedCloseIsLogged)
{
    CFileHandle file;
    ASSERT_TRUE(file.fopen(m_dir / "f.txt", "w"));
    ::close(::fileno(file.get())); // the stream's own close now fails
    // With the descriptor closed underneath it, fclose fails; the handle is still empty afterwards
    // and the failure is logged with its errno.
    EXPECT_FALSE(file.fclose());
    EXPECT_FALSE(file);
    EXPECT_EQ(ReadLog(), "************ERROR************CFileHandle::fclose failed 9\n");
}
