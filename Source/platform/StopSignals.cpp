// Stop signals: a sig_atomic_t flag and a self-pipe; the handler does nothing else.
#include "platform/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

// Set by the first signal; once it is non-zero, any later signal makes the handler exit at once.
volatile sig_atomic_t g_received = 0;
// The status of that second-signal exit, replaced by InstallStopSignals before any handler is
// installed.
volatile sig_atomic_t g_exitStatus = 8;
int g_pipe[2] = {-1, -1};

extern "C" void OnStopSignal(int)
{
    if (g_received != 0)
        ::_exit(g_exitStatus);
    g_received = 1;
    // errno is saved and restored so the write cannot change it under the code the signal
    // interrupted.
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool InstallStopSignals(int secondSignalStatus)
{
    // A valid read end means an earlier call already made the pipe, so a repeat call returns true
    // and changes nothing.
    if (g_pipe[0] >= 0)
        return true;
    g_exitStatus = secondSignalStatus;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_pipe[0] = fds[0];
    g_pipe[1] = fds[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

int GetStopSignalFd()
{
    return g_pipe[0];
}

bool StopSignalReceived()
{
    return g_received != 0;
}

void DrainStopSignalFd()
{
    char buffer[16];
    // The pipe is non-blocking, so the loop ends on EAGAIN once the pipe is empty instead of
    // blocking.
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}
