// Descriptors, environment, resource limits and the system-call filter of the parser program.
#include "Sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sgml_program {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArchitecture = 0;
#endif

// What one parse may use of the address space.
constexpr rlim_t kParseSpace = 512ul << 20;

// AddressSanitizer reserves terabytes of address space for its shadow memory and its allocator
// when the program starts. Its build limits the space beyond what is in use at that point, and
// allows more of it: every block it hands out carries red zones, and freed blocks wait in its
// quarantine (256 MiB) before they are used again.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedSpace = true;
#else
constexpr bool kSanitizedSpace = false;
#endif
#else
constexpr bool kSanitizedSpace = false;
#endif
constexpr rlim_t kSanitizerQuarantine = 256ul << 20;

// The address space the process uses now, from /proc/self/statm; 0 when it cannot be read.
rlim_t AddressSpaceInUse()
{
    FILE* file = std::fopen("/proc/self/statm", "re");
    if (file == nullptr)
        return 0;
    unsigned long pages = 0;
    int read = std::fscanf(file, "%lu", &pages);
    std::fclose(file);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    return read == 1 && pageSize > 0 ? static_cast<rlim_t>(pages) * static_cast<rlim_t>(pageSize) : 0;
}

} // namespace

bool DieWithParent(pid_t expectedParent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        return false;
    return ::getppid() == expectedParent;
}

void CloseDescriptorsFrom(int first)
{
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0) == 0)
        return;
    long most = ::sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < (most > 0 ? most : 65536); ++fd)
        ::close(fd);
}

void ResetEnvironment()
{
    ::clearenv();
    ::setenv("LC_ALL", "C", 1);
    ::setenv("SP_CHARSET_FIXED", "YES", 1);
    ::setenv("SP_ENCODING", "UTF-8", 1);
}

rlim_t AddressSpaceLimit()
{
    if (!kSanitizedSpace)
        return kParseSpace;
    rlim_t inUse = AddressSpaceInUse();
    return inUse == 0 ? RLIM_INFINITY : inUse + 2 * kParseSpace + kSanitizerQuarantine;
}

void LimitResources()
{
    const rlim_t limit = AddressSpaceLimit();
    if (limit != RLIM_INFINITY) {
        const rlimit space{limit, limit};
        ::setrlimit(RLIMIT_AS, &space);
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

void LimitCpuSeconds(unsigned seconds)
{
    const rlimit cpu{seconds, seconds + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
}

bool InstallSyscallFilter(std::string& why)
{
    if (kArchitecture == 0) {
        why = "no system-call filter for this architecture";
        return false;
    }
    constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        // The x32 numbers of the same calls.
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execve, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execveat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = std::string("no-new-privileges refused: ") + std::strerror(errno);
        return false;
    }
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        why = std::string("system-call filter refused: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace sgml_program
