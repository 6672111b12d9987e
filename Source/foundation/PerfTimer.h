// Performance timers: a start reading and a running total of the steady clock, kept only while
// the debug log is on so that timings cost nothing in normal runs.
#pragma once

#include <cstdint>

struct PerfTimer {
    int64_t start = 0; // counter reading of the last start
    int64_t total = 0; // sum of counter ticks between starts and stops
};

// Counter ticks per second: the counter counts nanoseconds.
inline constexpr int64_t kPerfCounterFrequency = 1'000'000'000;

// The counter: steady-clock nanoseconds.
int64_t ReadPerfCounter();
// Replaces the counter's source (tests count its reads); null restores the steady clock.
using PerfCounterSource = int64_t (*)();
void SetPerfCounterSource(PerfCounterSource source);

// Both return at once while the debug log's mask is 0.
void StartPerfTimer(PerfTimer& timer);
void StopPerfTimer(PerfTimer& timer);
