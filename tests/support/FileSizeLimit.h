// Runs a piece of a test in a child process under a limit: on the size its files may grow to
// (the stand-in for a full disk; SIGXFSZ is ignored there, so a write past the limit fails with
// EFBIG instead of ending the process), or on how far its peak resident size may grow.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

// The exit status a child gives when its peak resident size grew past the limit.
inline constexpr int kMemoryLimitExceeded = 125;

// The body's result as the child's exit status, or -1 when the child could not start or did not
// exit normally. The body catches what it throws.
inline int RunInChildProcess(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        std::_Exit(body());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

inline int RunWithFileSizeLimit(rlim_t bytes, const std::function<int()>& body)
{
    return RunInChildProcess([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            bytes, bytes
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return body();
    });
}

// KiB of a line of /proc/self/status ("VmHWM:", "VmRSS:"); -1 when it is missing.
inline long ProcessStatusKib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// As RunInChildProcess; a body that returns 0 but raised the child's peak resident size by more
// than kib above its size at the start gives kMemoryLimitExceeded (the growth is written to
// stderr). The peak is measured, not enforced: the body runs to its end.
inline int RunWithMemoryGrowthLimit(long kib, const std::function<int()>& body)
{
    return RunInChildProcess([&] {
        // The peak starts again from the current size.
        if (!(std::ofstream("/proc/self/clear_refs") << "5"))
            return kMemoryLimitExceeded - 1;
        const long start = ProcessStatusKib("VmRSS:");
        const int result = body();
        const long growth = ProcessStatusKib("VmHWM:") - start;
        if (result != 0)
            return result;
        std::fprintf(stderr, "peak resident growth: %ld KiB (limit %ld KiB)\n", growth, kib);
        return start < 0 || growth > kib ? kMemoryLimitExceeded : 0;
    });
}
