// Runs a piece of a test in a child process whose files may grow to at most a given size: the
// stand-in for a full disk. SIGXFSZ is ignored there, so a write past the limit fails with EFBIG
// instead of ending the process.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>

// The body's result as the child's exit status, or -1 when the child could not start or did not
// exit normally. The body catches what it throws.
inline int RunWithFileSizeLimit(rlim_t bytes, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            bytes, bytes
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::_Exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
