// The system probe over /proc, sysinfo, getrlimit and uname.
#include "platform/SystemProbe.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Each call reads the system afresh; nothing is cached between calls.
class CSystemProbe final : public ISystemProbe {
public:
    std::optional<uint64_t> GetAvailableMemory() override
    {
        FILE* file = std::fopen("/proc/meminfo", "re");
        if (file == nullptr)
            return std::nullopt;
        std::optional<uint64_t> result;
        char line[256];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            unsigned long long kb = 0;
            // Lines other than "MemAvailable:" fail the scan and are skipped; kB becomes bytes,
            // e.g. 2048 kB gives 2097152. When no line matches, the result stays empty.
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                result = static_cast<uint64_t>(kb) * 1024u;
                break;
            }
        }
        std::fclose(file);
        return result;
    }

    uint64_t GetTotalMemory() override
    {
        struct sysinfo info {};
        if (::sysinfo(&info) != 0)
            return 0;
        // mem_unit scales totalram into bytes; a zero unit is treated as 1.
        return static_cast<uint64_t>(info.totalram) * (info.mem_unit != 0 ? info.mem_unit : 1);
    }

    std::optional<uint64_t> CountOpenDescriptors() override
    {
        DIR* dir = ::opendir("/proc/self/fd");
        if (dir == nullptr)
            return std::nullopt;
        uint64_t count = 0;
        while (const dirent* entry = ::readdir(dir)) {
            // Skips "." and ".."; each other entry is one open descriptor.
            if (entry->d_name[0] != '.')
                ++count;
        }
        ::closedir(dir);
        // The listing's own descriptor is not the process's.
        return count > 0 ? count - 1 : 0;
    }

    std::optional<uint64_t> GetDescriptorLimit() override
    {
        struct rlimit limit {};
        // An infinite soft limit is reported as none, the same as an unreadable one.
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return std::nullopt;
        return static_cast<uint64_t>(limit.rlim_cur);
    }

    SystemName GetSystemName() override
    {
        struct utsname name {};
        if (::uname(&name) != 0)
            return {};
        return {name.sysname, name.release, name.version, name.machine};
    }

    bool Is64Bit() override { return sizeof(void*) == 8; }
};

} // namespace

std::unique_ptr<ISystemProbe> CreateSystemProbe()
{
    return std::make_unique<CSystemProbe>();
}

unsigned CountUsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    // Counts the processors in the affinity mask; a failed call gives 1, and max keeps a zero
    // count at 1.
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}
