// Test texts of a given size for the throughput benchmarks.
#pragma once

#include <string>
#include <string_view>

// Repeats a sample up to the size, cut at a sample boundary so UTF-8 stays valid.
inline std::string Repeat(std::string_view sample, size_t size)
{
    std::string out;
    out.reserve(size + sample.size());
    while (out.size() < size)
        out.append(sample);
    return out;
}
