// The document lock: held across processes whatever the spelling of the path, free once the
// holder is gone, and never taken through a link or on something that is no file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/DocumentLock.h"
#include "support/TempDir.h"

namespace {

// Whether a child process finds the lock held when it tries path.
CDocumentLock::Result TryInChild(const std::string& path)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        CDocumentLock lock;
        ::_exit(static_cast<int>(lock.Take(path)));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return static_cast<CDocumentLock::Result>(WEXITSTATUS(status));
}

TEST(DocumentLock, HeldForEverySpelling)
{
    TempDir dir;
    std::string document = dir.Write("sub/site.qchk", "doc");
    std::filesystem::create_symlink(document, dir / "link.qchk");
    CDocumentLock lock;
    ASSERT_EQ(lock.Take(document), CDocumentLock::Result::Taken);
    EXPECT_EQ(lock.GetLockPath(), std::filesystem::canonical(document).string() + ".lock");
    for (const std::string& spelling : {document, dir / "sub/../sub/site.qchk", dir / "link.qchk"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(TryInChild(spelling), CDocumentLock::Result::Held);
    }
    lock.Release();
    EXPECT_EQ(TryInChild(document), CDocumentLock::Result::Taken);
    // The lock file stays: two runs must never lock different files.
    EXPECT_TRUE(std::filesystem::exists(document + ".lock"));
}

TEST(DocumentLock, FreeAfterTheHolderIsKilled)
{
    TempDir dir;
    std::string document = dir.Write("site.qchk", "doc");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        CDocumentLock lock;
        char byte = lock.Take(document) == CDocumentLock::Result::Taken ? 1 : 0;
        [[maybe_unused]] ssize_t n = ::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    EXPECT_EQ(TryInChild(document), CDocumentLock::Result::Held);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(TryInChild(document), CDocumentLock::Result::Taken);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(DocumentLock, BadLockFilesFail)
{
    TempDir dir;
    std::string document = dir.Write("site.qchk", "doc");
    std::string other = dir.Write("other", "x");
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"folder", [&] { std::filesystem::create_directory(document + ".lock"); }},
        {"symbolic link", [&] { std::filesystem::create_symlink(other, document + ".lock"); }},
        {"fifo", [&] { ::mkfifo((document + ".lock").c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(document + ".lock");
        c.make();
        CDocumentLock lock;
        EXPECT_EQ(lock.Take(document), CDocumentLock::Result::Failed);
        EXPECT_NE(lock.GetErrno(), 0);
        EXPECT_FALSE(lock.IsTaken());
    }
    // A missing document has no lock, unless it is about to be written.
    CDocumentLock lock;
    EXPECT_EQ(lock.Take(dir / "new.qchk"), CDocumentLock::Result::Failed);
    EXPECT_EQ(lock.GetErrno(), ENOENT);
    EXPECT_EQ(lock.Take(dir / "new.qchk", true), CDocumentLock::Result::Taken);
}

} // namespace
