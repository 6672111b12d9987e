// The performance report a crawl writes to the debug log (timings category): the crawl, its
// nine phases, the downloads and every rule. The formatter is pure; the writer logs its lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "crawl/CrawlHooks.h"
#include "crawl/Web.h"
#include "foundation/PerfTimer.h"

struct PerformanceTimings {
    PerfTimer crawl;
    std::array<PerfTimer, kWebTimerCount> web{}; // in the web's field order
    PerfTimer download;
    std::vector<RuleTiming> rules; // in rule-id order
};

// Milliseconds of a timer's total: total / (frequency / 1000), in 64-bit integers; 0 without
// a counter (frequency below 1000).
int64_t PerfTimerMillisecs(const PerfTimer& timer, int64_t frequency = kPerfCounterFrequency);

// The report's lines, each ending in "\n", in report order.
std::vector<std::string> FormatPerformanceReport(const PerformanceTimings& timings);
// Logs the lines when the timings category is on; nothing otherwise.
void WritePerformanceReport(const PerformanceTimings& timings);
