// Performance timers over the steady clock, gated by the debug log's mask.
#include "foundation/PerfTimer.h"

#include <atomic>
#include <chrono>

#include "foundation/DebugLog.h"

namespace {

// An atomic function pointer, so a test can install or clear a source while other threads read the
// counter; null selects the steady clock.
std::atomic<PerfCounterSource> g_counterSource{nullptr};

} // namespace

void SetPerfCounterSource(PerfCounterSource source)
{
    g_counterSource.store(source);
}

int64_t ReadPerfCounter()
{
    // The pointer is loaded once, so the null check and the call use the same source even if
    // another thread replaces it in between.
    if (PerfCounterSource source = g_counterSource.load())
        return source();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StartPerfTimer(PerfTimer& timer)
{
    if (GetLogMask() == 0)
        return;
    timer.start = ReadPerfCounter();
}

void StopPerfTimer(PerfTimer& timer)
{
    if (GetLogMask() == 0)
        return;
    timer.total += ReadPerfCounter() - timer.start;
}
