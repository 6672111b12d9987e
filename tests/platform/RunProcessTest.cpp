// Running a program to its end: input, both outputs, exit status, signal, time limit, cap.
#include "platform/RunProcess.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace std::chrono_literals;

TEST(RunProcess, PassesInputAndCollectsBothOutputs)
{
    std::string big(3 * 1024 * 1024, 'x');
    // The child fills its error pipe before reading its input: neither side may stall.
    ProcessResult run = RunProcess(
        {"/bin/sh", "-c", "head -c 2000000 /dev/zero >&2; cat; echo \"$LC_ALL\" >&2; exit 3"}, big, 20s, 64 << 20);
    EXPECT_EQ(run.startError, 0);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.output, big);
    EXPECT_EQ(run.error.size(), 2000000u + 2);
    EXPECT_EQ(run.error.substr(2000000), "C\n");
}

TEST(RunProcess, FailuresLimitsAndCaps)
{
    EXPECT_EQ(RunProcess({"sh", "-c", "true"}, {}, 5s, 10).startError, ENOENT);
    EXPECT_NE(RunProcess({"/nonexistent/program"}, {}, 5s, 10).startError, 0);

    ProcessResult hang = RunProcess({"/bin/sleep", "30"}, {}, 200ms, 10);
    EXPECT_TRUE(hang.timedOut);
    EXPECT_EQ(hang.signal, SIGKILL);

    ProcessResult killed = RunProcess({"/bin/sh", "-c", "kill -TERM $$"}, {}, 5s, 10);
    EXPECT_EQ(killed.exitStatus, -1);
    EXPECT_EQ(killed.signal, SIGTERM);

    ProcessResult capped = RunProcess({"/bin/sh", "-c", "head -c 5000000 /dev/zero"}, {}, 20s, 1000);
    EXPECT_EQ(capped.exitStatus, 0);
    EXPECT_EQ(capped.output.size(), 1000u);

    // A child that reads none of its input: this process lives on (no SIGPIPE) and sees it end.
    ProcessResult deaf = RunProcess({"/bin/true"}, std::string(4 << 20, 'y'), 20s, 10);
    EXPECT_EQ(deaf.exitStatus, 0);
}
