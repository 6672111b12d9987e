// The peak resident size of the benchmark process, for the benchmarks that report how far a step
// raised it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// Megabytes of a line of /proc/self/status ("VmHWM:", "VmRSS:"); 0 when it is missing.
inline double StatusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}

// Peak resident set size in KiB.
inline long PeakRssKib()
{
    return static_cast<long>(StatusMegabytes("VmHWM:") * 1024.0);
}

// Makes the peak start again from the current size.
inline void ResetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
