// The peak resident size of the benchmark process, for the benchmarks that report how far a step
// raised it.
#pragma once

#include <fstream>
#include <string>

// Peak resident set size in KiB.
inline long PeakRssKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Makes the peak start again from the current size.
inline void ResetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
