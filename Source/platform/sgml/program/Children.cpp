// Start-up, stream reading and reaping of the parse processes.
#include "Children.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Sandbox.h"

namespace sgml_program {

namespace {

// Each poll waits at most 60000 ms.
int MillisUntil(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Rounded up, so that the poll never ends a hair before the deadline and spins.
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left + 1, 60000));
}

} // namespace

uint32_t MicrosSince(Clock::time_point start)
{
    // Saturates at UINT32_MAX, about 71.6 minutes.
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    return static_cast<uint32_t>(std::clamp<int64_t>(micros, 0, UINT32_MAX));
}

void EnterChild(pid_t parent, int null, int out, int keep, uint32_t timeLimitMs)
{
    if (!DieWithParent(parent))
        ::_exit(1);
    // 0 to 2 first: null or out may be 3 itself.
    if (::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(null, 2) < 0)
        ::_exit(1);
    // Skipped when keep is already 3, where dup2 would have nothing to move.
    if (keep >= 0 && keep != 3 && ::dup2(keep, 3) < 0)
        ::_exit(1);
    // Descriptor 3 survives only when it holds keep.
    CloseDescriptorsFrom(keep >= 0 ? 4 : 3);
    // A CPU limit a little past the wall limit: 20000 ms gives 25 seconds.
    LimitCpuSeconds(timeLimitMs / 1000 + 5);
}

SgmlParseOutcome ReadStream(int fd, pid_t pid, Clock::time_point deadline, uint32_t cap, std::string& stream)
{
    char buffer[64 * 1024];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        int timeout = MillisUntil(deadline);
        // With no time left, poll is skipped and n = 0 takes the time-limit path.
        int n = timeout == 0 ? 0 : ::poll(&ready, 1, timeout);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::kill(pid, SIGKILL);
            return SgmlParseOutcome::TimeLimit;
        }
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of input or a read error means the child closed its output; ReapChild decides from
        // its exit status whether the parse failed.
        if (got <= 0)
            return SgmlParseOutcome::Completed;
        // Example: with a cap of 100, 90 bytes held and 20 read, 10 are kept and the outcome is
        // StreamCap. Reaching the cap exactly also kills the child.
        size_t room = cap - std::min<size_t>(cap, stream.size());
        stream.append(buffer, std::min(room, static_cast<size_t>(got)));
        if (static_cast<size_t>(got) > room || stream.size() >= cap) {
            ::kill(pid, SIGKILL);
            return SgmlParseOutcome::StreamCap;
        }
    }
}

void DescribeStatus(int status, SgmlParseAnswer& answer)
{
    answer.exitStatus = -1;
    answer.signal = 0;
    if (WIFEXITED(status)) {
        answer.exitStatus = WEXITSTATUS(status);
        // A nonzero exit keeps TimeLimit or StreamCap as the outcome and only adds the detail.
        if (answer.exitStatus != 0) {
            answer.detail = "the parse process ended with status " + std::to_string(answer.exitStatus);
            if (answer.outcome == SgmlParseOutcome::Completed)
                answer.outcome = SgmlParseOutcome::Failed;
        }
    } else if (WIFSIGNALED(status)) {
        answer.signal = WTERMSIG(status);
        // A child killed by ReadStream dies by SIGKILL but keeps its TimeLimit or StreamCap
        // outcome with no detail.
        if (answer.outcome == SgmlParseOutcome::Completed) {
            answer.outcome = SgmlParseOutcome::Failed;
            answer.detail = std::string("the parse process was ended by signal ") + std::to_string(answer.signal) +
                " (" + ::strsignal(answer.signal) + ")";
        }
    }
}

void ReapChild(pid_t pid, Clock::time_point deadline, SgmlParseAnswer& answer)
{
    // A child that closed its output but does not end is killed at the deadline.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        int n;
        while ((n = ::poll(&ended, 1, MillisUntil(deadline))) < 0 && errno == EINTR) {
        }
        // A poll result of 0 means the deadline passed with the child still alive.
        if (n == 0) {
            ::kill(pid, SIGKILL);
            if (answer.outcome == SgmlParseOutcome::Completed)
                answer.outcome = SgmlParseOutcome::TimeLimit;
        }
        ::close(pidfd);
    }
    int status = 0;
    rusage usage{};
    // Blocks until the child is gone, which also yields its resource usage for RecordUsage.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    RecordUsage(usage, answer);
    DescribeStatus(status, answer);
}

void RecordUsage(const rusage& usage, SgmlParseAnswer& answer)
{
    // On Linux ru_maxrss is already in KiB.
    answer.peakKiB = static_cast<uint32_t>(usage.ru_maxrss);
    // User plus system time. Example: 1 s and 200000 µs, plus 0 s and 50000 µs, gives 1250000.
    int64_t micros = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * int64_t(1000000) + usage.ru_utime.tv_usec +
        usage.ru_stime.tv_usec;
    answer.cpuMicros = static_cast<uint32_t>(std::clamp<int64_t>(micros, 0, UINT32_MAX));
}

uint32_t ResidentKiB(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    int read = std::fscanf(file, "%lu %lu", &size, &resident);
    std::fclose(file);
    // The second statm field counts resident pages: 1000 pages of 4096 bytes give 4000 KiB.
    return read == 2 ? static_cast<uint32_t>(resident * (::sysconf(_SC_PAGESIZE) / 1024)) : 0;
}

} // namespace sgml_program
