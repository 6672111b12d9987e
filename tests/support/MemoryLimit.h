// Runs a piece of a test in a child process with a bounded address space, and tells how much
// memory it held at its peak: a piece that runs away fails in the child instead of taking the
// shared machine's memory, and the test compares the peak with what the piece may need.
//
// A sanitizer build reserves terabytes of address space for its shadow memory at start: there
// the child runs without the address-space limit, and only the peak is told.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedMemory = true;
#else
inline constexpr bool kSanitizedMemory = false;
#endif
#else
inline constexpr bool kSanitizedMemory = false;
#endif

struct LimitedRun {
    int status = -1;         // the body's result, or -1 when the child did not exit normally
    uint64_t peakBytes = 0;  // the child's largest resident set
};

// The body runs in the child (its result is the child's exit status; it catches what it throws).
// The child shares the parent's descriptors: a server thread of the parent answers it.
inline LimitedRun RunWithMemoryLimit(uint64_t addressSpaceBytes, const std::function<int()>& body)
{
    LimitedRun run;
    const pid_t child = ::fork();
    if (child < 0)
        return run;
    if (child == 0) {
        if (!kSanitizedMemory) {
            struct rlimit limit {
                addressSpaceBytes, addressSpaceBytes
            };
            ::setrlimit(RLIMIT_AS, &limit);
        }
        std::_Exit(body());
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child)
        return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    return run;
}
