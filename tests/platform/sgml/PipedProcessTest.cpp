// The attached start with pipes: what the child inherits, and that its status and its end come
// back to the caller, who reaps it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Process.h"

namespace {

// Everything the child writes, up to its end of the pipe.
std::string ReadAll(int fd)
{
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<size_t>(n));
    }
}

int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Starts /bin/sh with the script and the environment; fails the test when it cannot.
PipedProcess StartShell(const std::string& script, const std::vector<std::string>& environment = {})
{
    PipedProcess child;
    EXPECT_EQ(StartPipedProcess({"/bin/sh", "-c", script}, environment, child), 0);
    EXPECT_GT(child.pid, 0);
    return child;
}

TEST(PipedProcessTest, ChildSeesOnlyItsPipesAndExactlyTheGivenEnvironment)
{
    // A descriptor of this process without close-on-exec, and a variable of ours: neither may reach it.
    int leak = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leak, 3);
    ::setenv("QV_PIPED_LEAK", "1", 1);
    PipedProcess child = StartShell(
        "for f in /proc/self/fd/*; do [ -e \"$f\" ] && echo \"fd ${f##*/}\"; done; export -p",
        {"A=1", "B=two words"});
    ::close(child.toChild);
    std::string out = ReadAll(child.fromChild);
    ::close(child.fromChild);
    int status = Wait(child.pid);
    ::close(leak);
    ::unsetenv("QV_PIPED_LEAK");

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out.substr(0, out.find("export")), "fd 0\nfd 1\nfd 2\n");
    EXPECT_NE(out.find("export A='1'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("export B='two words'\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("QV_PIPED_LEAK"), std::string::npos) << out;
    EXPECT_EQ(out.find("PATH"), std::string::npos) << out;
    // Our ends are not inherited by programs we start later.
    EXPECT_TRUE(::fcntl(child.toChild, F_GETFD) < 0 || (::fcntl(child.toChild, F_GETFD) & FD_CLOEXEC));
}

TEST(PipedProcessTest, InputOutputStatusAndSignalComeBack)
{
    PipedProcess echo = StartShell("read line; echo \"got $line\"; exit 7");
    ASSERT_EQ(::write(echo.toChild, "hello\n", 6), 6);
    ::close(echo.toChild);
    EXPECT_EQ(ReadAll(echo.fromChild), "got hello\n");
    ::close(echo.fromChild);
    int status = Wait(echo.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    // A child that waits for input is ended by its id; the caller reaps it, so it leaves no zombie.
    PipedProcess waiting = StartShell("read line");
    ASSERT_EQ(::kill(waiting.pid, SIGKILL), 0);
    status = Wait(waiting.pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(::waitpid(waiting.pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    ::close(waiting.toChild);
    ::close(waiting.fromChild);
}

TEST(PipedProcessTest, RefusesWhatItCannotStart)
{
    struct Case {
        std::vector<std::string> argv;
        int error;
    };
    const Case cases[] = {
        {{}, ENOENT},
        {{"sh", "-c", "true"}, ENOENT},
        {{"/nonexistent/program"}, ENOENT},
        {{"/etc"}, EACCES},
    };
    for (const Case& c : cases) {
        PipedProcess child;
        EXPECT_EQ(StartPipedProcess(c.argv, {}, child), c.error) << (c.argv.empty() ? "" : c.argv[0]);
        EXPECT_EQ(child.pid, -1);
        EXPECT_EQ(child.toChild, -1);
        EXPECT_EQ(child.fromChild, -1);
    }
}

} // namespace
