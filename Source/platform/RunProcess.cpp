// Running a program to its end over posix_spawn with three pipes polled together.
#include "platform/RunProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The parent's environment, copied for the child without any LC_ALL entry.
extern char** environ;

namespace {

// The ends of the three pipes, closed on every path.
struct Pipes {
    // fd[i] is the pipe of the child's descriptor i, with [i][0] the read end and [i][1] the write
    // end; -1 marks an end already closed.
    int fd[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    ~Pipes()
    {
        for (auto& pair : fd)
            for (int& end : pair)
                Close(end);
    }
    // Resets end to -1 so that the destructor does not close it a second time.
    static void Close(int& end)
    {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
};

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds timeLimit, size_t outputCap)
{
    ProcessResult result;
    // posix_spawn does not search PATH, so a relative name is refused with ENOENT before any pipe
    // is made.
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        result.startError = ENOENT;
        return result;
    }
    Pipes pipes;
    for (auto& pair : pipes.fd)
        if (::pipe2(pair, O_CLOEXEC) != 0) {
            result.startError = errno;
            return result;
        }
    std::vector<std::string> envTexts;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0)
            envTexts.emplace_back(*e);
    // Appended after every inherited LC_ALL has been dropped, so the child sees exactly one,
    // LC_ALL=C.
    envTexts.emplace_back("LC_ALL=C");
    // A copy, because posix_spawn takes non-const char pointers and data() on these strings gives
    // them without a cast.
    std::vector<std::string> argTexts = argv;
    std::vector<char*> envp, args;
    for (auto& e : envTexts)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : argTexts)
        args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptors 0, 1 and 2 are duplicated from the pipe ends; the originals were
    // opened O_CLOEXEC and close at exec.
    posix_spawn_file_actions_adddup2(&actions, pipes.fd[0][0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipes.fd[1][1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipes.fd[2][1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent drops the child's ends so that its reads see end of file, and its writes fail,
    // once the child's copies are gone.
    Pipes::Close(pipes.fd[0][0]);
    Pipes::Close(pipes.fd[1][1]);
    Pipes::Close(pipes.fd[2][1]);
    if (rc != 0) {
        result.startError = rc;
        return result;
    }

    int& toChild = pipes.fd[0][1];
    int& fromOutput = pipes.fd[1][0];
    int& fromError = pipes.fd[2][0];
    ::fcntl(toChild, F_SETFL, O_NONBLOCK);
    // Closing it at once gives the child end of file on its standard input.
    if (input.empty())
        Pipes::Close(toChild);
    // A child that exits before reading all its input must not end this process with SIGPIPE:
    // the signal is held back on this thread while writing, and a pending one taken away.
    sigset_t pipeSignal, oldMask;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &oldMask);
    // Recorded so that below, only a SIGPIPE raised by these writes is taken away.
    sigset_t pendingBefore;
    ::sigpending(&pendingBefore);
    size_t written = 0;
    auto deadline = std::chrono::steady_clock::now() + timeLimit;
    while (toChild >= 0 || fromOutput >= 0 || fromError >= 0) {
        pollfd fds[3];
        int* owners[3];
        nfds_t n = 0;
        if (toChild >= 0)
            owners[n] = &toChild, fds[n++] = {toChild, POLLOUT, 0};
        if (fromOutput >= 0)
            owners[n] = &fromOutput, fds[n++] = {fromOutput, POLLIN, 0};
        if (fromError >= 0)
            owners[n] = &fromError, fds[n++] = {fromError, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline is checked before each poll; once it is spent the loop leaves with pipes
        // still open, and the Pipes destructor closes them.
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        // The timeout is the time left, so one wait never outlasts the deadline.
        int ready = ::poll(fds, n, static_cast<int>(left.count()));
        if (ready <= 0)
            continue; // EINTR or the time is up: the loop decides
        for (nfds_t i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            int& fd = *owners[i];
            if (&fd == &toChild) {
                ssize_t w = ::write(fd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                else if (w < 0 && errno != EAGAIN && errno != EINTR)
                    written = input.size(); // the reader has gone
                if (written >= input.size())
                    Pipes::Close(fd);
                continue;
            }
            std::string& sink = &fd == &fromOutput ? result.output : result.error;
            char buffer[65536];
            ssize_t r = ::read(fd, buffer, sizeof buffer);
            // Once sink holds outputCap bytes, the read still drains the pipe but appends nothing;
            // a positive r then takes neither branch.
            if (r > 0 && sink.size() < outputCap)
                sink.append(buffer, std::min(static_cast<size_t>(r), outputCap - sink.size()));
            else if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN))
                Pipes::Close(fd);
        }
    }
    sigset_t pendingAfter;
    ::sigpending(&pendingAfter);
    // Taken only when it was not pending before the loop, so a SIGPIPE that was already pending
    // stays pending.
    if (sigismember(&pendingAfter, SIGPIPE) && !sigismember(&pendingBefore, SIGPIPE)) {
        timespec zero{};
        ::sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    // Killed only after the loop, so the waitpid below reaps the child instead of waiting for it
    // to end on its own.
    if (result.timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
