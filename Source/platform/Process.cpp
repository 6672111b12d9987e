// Process start over posix_spawnp, with a reaper thread per child; the program search on
// $PATH; the start-up time.
#include "platform/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::chrono::system_clock::time_point ReadCoarseClock()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

// Taken during static initialisation, before any output file can be written.
const std::chrono::system_clock::time_point g_processStart = ReadCoarseClock();

// Owns the file actions and attributes of one start.
class SpawnSetup {
public:
    SpawnSetup()
    {
        m_actionsMade = ::posix_spawn_file_actions_init(&m_actions) == 0;
        m_attrMade = ::posix_spawnattr_init(&m_attr) == 0;
    }
    ~SpawnSetup()
    {
        if (m_attrMade)
            ::posix_spawnattr_destroy(&m_attr);
        if (m_actionsMade)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Returns 0 or the error number of the step that failed.
    int Configure()
    {
        if (!m_actionsMade || !m_attrMade)
            return ENOMEM;
        int error = 0;
        const struct {
            int fd;
            int flags;
        } kStandard[] = {{0, O_RDONLY}, {1, O_WRONLY}, {2, O_WRONLY}};
        for (const auto& s : kStandard) {
            if ((error = ::posix_spawn_file_actions_addopen(&m_actions, s.fd, "/dev/null", s.flags, 0)) != 0)
                return error;
        }
        if ((error = ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3)) != 0)
            return error;

        // Otherwise the child inherits a blocked mask or ignored signals such as SIGPIPE.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if ((error = ::posix_spawnattr_setsigmask(&m_attr, &none)) != 0 ||
            (error = ::posix_spawnattr_setsigdefault(&m_attr, &all)) != 0)
            return error;
        return ::posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    }

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
    bool m_actionsMade = false;
    bool m_attrMade = false;
};

void Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

int StartDetachedProcess(const std::vector<std::string>& argv, pid_t* pid)
{
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    SpawnSetup setup;
    if (int error = setup.Configure(); error != 0)
        return error;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t child = 0;
    // posix_spawnp returns its error (the exec's included); it does not set errno.
    int error = ::posix_spawnp(&child, args[0], setup.Actions(), setup.Attributes(), args.data(), environ);
    if (error != 0)
        return error;
    if (pid != nullptr)
        *pid = child;
    // SIGCHLD stays at its default so that other code can still wait for its own children;
    // this child is reaped by a thread of its own instead.
    try {
        std::thread(Reap, child).detach();
    } catch (const std::system_error&) {
        // Without a thread the child stays a zombie until this process ends: harmless.
    }
    return 0;
}

std::string FindExecutableOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr || name.empty() || name.find('/') != std::string::npos)
        return {};
    std::string_view entries(path);
    while (!entries.empty()) {
        size_t colon = entries.find(':');
        std::string_view entry = entries.substr(0, colon);
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        if (entry.empty() || entry.front() != '/')
            continue;
        std::string candidate(entry);
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string GetProgramFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(length));
            size_t slash = path.rfind('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::chrono::system_clock::time_point GetProcessStartTime()
{
    return g_processStart;
}
