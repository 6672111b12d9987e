// The quiet flag is read by web pages on the user-interface thread and switched by the
// crawler, so it is atomic.
#include "platform/QuietMode.h"

#include <atomic>

namespace {
std::atomic<bool> g_quiet{false};
}

void SetQuietMode(bool on) { g_quiet.store(on, std::memory_order_relaxed); }

bool IsQuietMode() { return g_quiet.load(std::memory_order_relaxed); }
