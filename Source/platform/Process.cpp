// Process start over posix_spawn: detached with a reaper thread per child, or attached with
// pipes; the program search on $PATH; the start-up time.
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

#include "platform/Folders.h"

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

    // Each of the descriptors 0 to 2 becomes the given descriptor of this process, or /dev/null
    // where it is -1; every other descriptor is closed. flags are POSIX_SPAWN_SETSID or 0.
    // Returns 0 or the error number of the step that failed.
    int Configure(const int (&standard)[3], short flags)
    {
        if (!m_actionsMade || !m_attrMade)
            return ENOMEM;
        int error = 0;
        const int kOpenFlags[3] = {O_RDONLY, O_WRONLY, O_WRONLY};
        for (int fd = 0; fd < 3; ++fd) {
            error = standard[fd] < 0
                ? ::posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null", kOpenFlags[fd], 0)
                : ::posix_spawn_file_actions_adddup2(&m_actions, standard[fd], fd);
            if (error != 0)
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
        return ::posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | flags);
    }

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
    bool m_actionsMade = false;
    bool m_attrMade = false;
};

std::vector<char*> ArgumentVector(const std::vector<std::string>& strings)
{
    std::vector<char*> vector;
    vector.reserve(strings.size() + 1);
    for (const std::string& s : strings)
        vector.push_back(const_cast<char*>(s.c_str()));
    vector.push_back(nullptr);
    return vector;
}

void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// This process's environment for a started program: the user's own home and data folder in
// place of the browser engine's private ones.
std::vector<std::string> ProgramEnvironment()
{
    std::vector<std::string> environment;
    std::string userHome = GetUserHomeFolder();
    std::string userData = GetUserDataHome();
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text = *entry;
        if ((!userHome.empty() && text.starts_with("HOME=")) || (!userData.empty() && text.starts_with("XDG_DATA_HOME=")))
            continue;
        environment.emplace_back(text);
    }
    if (!userHome.empty())
        environment.push_back("HOME=" + userHome);
    if (!userData.empty())
        environment.push_back("XDG_DATA_HOME=" + userData);
    return environment;
}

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
    if (int error = setup.Configure({-1, -1, -1}, POSIX_SPAWN_SETSID); error != 0)
        return error;
    std::vector<char*> args = ArgumentVector(argv);
    std::vector<std::string> environment = ProgramEnvironment();
    std::vector<char*> env = ArgumentVector(environment);

    pid_t child = 0;
    // posix_spawnp returns its error (the exec's included); it does not set errno.
    int error = ::posix_spawnp(&child, args[0], setup.Actions(), setup.Attributes(), args.data(), env.data());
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

int StartPipedProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    PipedProcess& started)
{
    started = PipedProcess();
    if (argv.empty() || argv[0].empty() || argv[0].front() != '/')
        return ENOENT;
    // Our ends are close-on-exec so that no other child inherits them; the dup2 of the file
    // actions gives the child its own ends without the flag.
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0)
        return errno;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        int error = errno;
        CloseIfOpen(input[0]);
        CloseIfOpen(input[1]);
        return error;
    }
    SpawnSetup setup;
    int error = setup.Configure({input[0], output[1], -1}, 0);
    pid_t child = -1;
    if (error == 0) {
        std::vector<char*> args = ArgumentVector(argv);
        std::vector<char*> env = ArgumentVector(environment);
        error = ::posix_spawn(&child, args[0], setup.Actions(), setup.Attributes(), args.data(), env.data());
    }
    CloseIfOpen(input[0]);
    CloseIfOpen(output[1]);
    if (error != 0) {
        CloseIfOpen(input[1]);
        CloseIfOpen(output[0]);
        return error;
    }
    started.pid = child;
    started.toChild = input[1];
    started.fromChild = output[0];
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

std::string GetProgramPath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetProgramFolder()
{
    std::string path = GetProgramPath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::chrono::system_clock::time_point GetProcessStartTime()
{
    return g_processStart;
}
