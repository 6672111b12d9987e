// The system facts the start-up checks and the support text read: free and total memory, the
// process's open descriptors and their limit, the system's name. An interface, so tests can
// give fixed facts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct SystemName {
    std::string system;  // "Linux"
    std::string release; // "6.1.0-18-amd64"
    std::string version;
    std::string machine; // "x86_64"
};

class ISystemProbe {
public:
    virtual ~ISystemProbe() = default;
    // Memory available to new allocations without swapping ("MemAvailable"), in bytes; none
    // when it cannot be read.
    virtual std::optional<uint64_t> GetAvailableMemory() = 0;
    // Total physical memory in bytes; 0 when unknown.
    virtual uint64_t GetTotalMemory() = 0;
    // Descriptors this process has open; none when they cannot be counted.
    virtual std::optional<uint64_t> CountOpenDescriptors() = 0;
    // The soft limit of open descriptors; none when there is no limit.
    virtual std::optional<uint64_t> GetDescriptorLimit() = 0;
    virtual SystemName GetSystemName() = 0;
    virtual bool Is64Bit() = 0;
};

// The probe of this process and machine (/proc, sysinfo, getrlimit, uname).
std::unique_ptr<ISystemProbe> CreateSystemProbe();

// The processors this process may run on (its affinity), at least 1.
unsigned CountUsableProcessors();
