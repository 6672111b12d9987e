// The any-thread status and progress calls and the progress sub-ranges.
#include "foundation/StatusBridge.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "foundation/MessagePumps.h"
#include "foundation/MessageTable.h"
#include "foundation/StatusSink.h"
#include "foundation/Utf8.h"

namespace {

std::atomic<int> g_shownProgress{0};

// Map workers report progress too, so the sub-range is shared between threads.
std::mutex g_rangeMutex;
ProgressRange g_range{0, 100, 0}; // guarded by g_rangeMutex
// Where "what is left of the bar" ends: 100, or the end of the step a CProgressSpan runs in.
int g_ceiling = 100; // guarded by g_rangeMutex

// Where a call from this thread goes: the sink on the user-interface thread, the queue of the
// user-interface thread from elsewhere, nowhere without one.
enum class Route { Drop, Direct, Post };

Route RouteFromHere(std::shared_ptr<IMessagePump>& pump)
{
    pump = GetMessagePump();
    if (!pump)
        return Route::Drop;
    return pump->IsUiThread() ? Route::Direct : Route::Post;
}

int Share(int64_t base, int64_t span, int64_t percent)
{
    return static_cast<int>(base + span * percent / 100);
}

void VShowFormat(uint32_t paneId, uint32_t id, va_list args)
{
    std::string text = VFormatStringTableText(id, args);
    if (text.empty())
        return;
    text.resize(Utf8Truncate(text, kMaxStatusText).size());
    SetStatusText(text.c_str(), paneId);
}

} // namespace

void SetStatusText(const char* text, uint32_t paneId)
{
    std::shared_ptr<IMessagePump> pump;
    switch (RouteFromHere(pump)) {
    case Route::Drop:
        return;
    case Route::Post: {
        // The message owns its copy, so the caller may reuse its buffer at once.
        std::optional<std::string> copy;
        if (text)
            copy.emplace(Utf8Truncate(text, kMaxStatusText));
        pump->PostStatus(paneId, std::move(copy));
        return;
    }
    case Route::Direct:
        break;
    }
    IStatusSink* sink = GetStatusSink();
    if (!sink)
        return;
    if (text == nullptr || *text == '\0')
        sink->ShowStatusText(paneId, GetTheRunState().GetIdleStatusText());
    else
        sink->ShowStatusText(paneId, text);
}

void SetStatusTextId(uint32_t id)
{
    std::string_view text = LoadStringTableText(id);
    if (!text.empty())
        SetStatusText(std::string(text), kStatusPaneMessage);
}

void SetProgress(int percent, long extra)
{
    std::shared_ptr<IMessagePump> pump;
    switch (RouteFromHere(pump)) {
    case Route::Drop:
        return;
    case Route::Post:
        pump->PostProgress(percent, extra);
        return;
    case Route::Direct:
        break;
    }
    pump->DiscardStatusMessages();
    if (percent > 100)
        return;
    g_shownProgress.store(percent);
    if (IStatusSink* sink = GetStatusSink())
        sink->ShowProgress(percent, extra);
}

int GetShownProgress()
{
    return g_shownProgress.load();
}

void SetProgressRange(int from, int to)
{
    std::lock_guard lock(g_rangeMutex);
    int last = g_range.last;
    g_range.low = Share(last, g_ceiling - last, from);
    g_range.high = Share(last, g_ceiling - last, to);
    if (g_range.low >= last)
        g_range.last = g_range.low;
}

CProgressSpan::CProgressSpan(int to)
{
    std::lock_guard lock(g_rangeMutex);
    m_range = g_range;
    m_ceiling = g_ceiling;
    g_ceiling = std::min(g_ceiling, Share(g_range.low, g_range.high - g_range.low, to));
}

CProgressSpan::~CProgressSpan()
{
    std::lock_guard lock(g_rangeMutex);
    g_range = {m_range.low, m_range.high, std::max(m_range.last, g_range.last)};
    g_ceiling = m_ceiling;
}

void ReportProgress(int percent)
{
    std::shared_ptr<IMessagePump> pump;
    const Route route = RouteFromHere(pump);
    int show;
    {
        std::lock_guard lock(g_rangeMutex);
        int position = std::min(Share(g_range.low, g_range.high - g_range.low, percent), g_ceiling);
        if (position >= g_range.last)
            g_range.last = position;
        show = g_range.last;
        // Posted under the lock, so that reports of several threads queue in the order of their
        // values and the bar never moves back.
        if (route == Route::Post) {
            pump->PostProgress(show, 0);
            return;
        }
    }
    // Shown outside the lock: the sink may report progress itself.
    if (route == Route::Direct)
        SetProgress(show);
}

void ResetProgress()
{
    {
        std::lock_guard lock(g_rangeMutex);
        g_range.last = 0;
    }
    SetProgress(0);
}

void ResetProgressRange()
{
    std::lock_guard lock(g_rangeMutex);
    g_range = {0, 100, 0};
    g_ceiling = 100;
}

ProgressRange GetProgressRange()
{
    std::lock_guard lock(g_rangeMutex);
    return g_range;
}

void ShowStatusFormat(uint32_t id, ...)
{
    va_list args;
    va_start(args, id);
    VShowFormat(kStatusPaneMessage, id, args);
    va_end(args);
}

void ShowProgressTextFormat(uint32_t id, ...)
{
    va_list args;
    va_start(args, id);
    VShowFormat(kStatusPaneStats, id, args);
    va_end(args);
}

std::string FormatDuration(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    char buffer[48];
    int64_t minutes = seconds / 60 % 60;
    if (seconds < 3600)
        std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64, minutes, seconds % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600, minutes,
                      seconds % 60);
    return buffer;
}

std::string FormatTimeRemaining(long found, long visited, int64_t elapsedSeconds)
{
    // Callers pass at least 1; a 0 counts as 1 in the estimate, never as a divisor.
    const int64_t counted = visited > 0 ? visited : 1;
    int64_t remaining = elapsedSeconds * (static_cast<int64_t>(found) - counted) / counted;
    if (remaining < 10)
        remaining = 10;
    std::string text = FormatStringTableText(kIdsTimeRemaining, static_cast<int>(found), static_cast<int>(visited),
                                             FormatDuration(remaining).c_str());
    text.resize(Utf8Truncate(text, kMaxStatusText).size());
    return text;
}

void ShowTimeRemaining(long found, long visited, int64_t elapsedSeconds)
{
    std::string text = FormatTimeRemaining(found, visited, elapsedSeconds);
    if (!text.empty())
        SetStatusText(text, kStatusPaneStats);
}
