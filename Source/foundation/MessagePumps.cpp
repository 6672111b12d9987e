// The installed event pump, PumpMessages and its companions, and the thread-message handlers.
#include "foundation/MessagePumps.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "foundation/Error.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"

namespace {

// Forwards the pump's two thread messages to the free handlers further down, so pump deliveries go
// through the same thread check and exception catching.
class CThreadMessageHandlers final : public IThreadMessageTarget {
public:
    void OnStatusMessage(uint32_t paneId, std::optional<std::string> text) noexcept override
    {
        ::OnStatusMessage(paneId, std::move(text));
    }
    void OnProgressMessage(int percent, long extra) noexcept override { ::OnProgressMessage(percent, extra); }
};

// Lives for the whole program, because InstallMessagePump hands its address to each non-null pump
// it installs.
CThreadMessageHandlers g_handlers;

// Copied out under the lock, so that a pump removed meanwhile lives until its user is done.
std::mutex g_pumpMutex;
std::shared_ptr<IMessagePump> g_pump; // guarded by g_pumpMutex

std::mutex g_idleMutex;
IdleHandler g_idleHandler; // guarded by g_idleMutex

// The installed pump only when the caller is on that pump's thread; otherwise null, so callers on
// other threads dispatch nothing.
std::shared_ptr<IMessagePump> GetUiPump()
{
    auto pump = GetMessagePump();
    return pump && pump->IsUiThread() ? pump : nullptr;
}

// The handler is copied under the lock and called outside it, so the handler may itself call
// SetIdleHandler without deadlocking. It is called with 0, 1, 2, ... until it returns false.
void RunIdleProcessing()
{
    IdleHandler handler;
    {
        std::lock_guard lock(g_idleMutex);
        handler = g_idleHandler;
    }
    if (handler) {
        for (long count = 0; handler(count); ++count) {
        }
    }
}

} // namespace

void InstallMessagePump(std::shared_ptr<IMessagePump> pump)
{
    // The target is set before the pump is stored, so no thread can obtain the pump through
    // GetMessagePump before it has its handlers.
    if (pump)
        pump->SetMessageTarget(&g_handlers);
    std::lock_guard lock(g_pumpMutex);
    g_pump = std::move(pump);
}

std::shared_ptr<IMessagePump> GetMessagePump()
{
    std::lock_guard lock(g_pumpMutex);
    return g_pump;
}

// The previous pump is read before the new one is installed, so the destructor restores the pump
// that was current at construction. Nested scopes must therefore end in reverse order.
CScopedMessagePump::CScopedMessagePump(std::shared_ptr<IMessagePump> pump) : m_previous(GetMessagePump())
{
    InstallMessagePump(std::move(pump));
}

CScopedMessagePump::~CScopedMessagePump()
{
    InstallMessagePump(std::move(m_previous));
}

bool IsUiThread()
{
    auto pump = GetMessagePump();
    return pump && pump->IsUiThread();
}

bool CanChangeRunState()
{
    auto pump = GetMessagePump();
    return !pump || pump->IsUiThread();
}

void SetIdleHandler(IdleHandler handler)
{
    std::lock_guard lock(g_idleMutex);
    g_idleHandler = std::move(handler);
}

void PumpMessages(int timeoutMs)
{
    // Off the user-interface thread only the yield happens. On it, idle processing still runs
    // while stopping or exiting; only the dispatch is skipped.
    if (auto pump = GetUiPump()) {
        if (!IsStoppingOrExiting(GetRunState()))
            pump->DispatchPending(timeoutMs);
        RunIdleProcessing();
    }
    std::this_thread::yield();
}

void PumpMessagesForOneSecond()
{
    using namespace std::chrono;
    constexpr milliseconds kStep{100};
    const auto end = steady_clock::now() + seconds(1);
    while (!IsStoppingOrExiting(GetRunState())) {
        // Computed at the start of each pass. Example: with 350 ms left, the pass waits at most
        // 100 ms for events and then dispatches for at most 350 ms, so the run state is rechecked
        // at least once per dispatch.
        auto left = duration_cast<milliseconds>(end - steady_clock::now());
        if (left <= milliseconds::zero())
            break;
        if (auto pump = GetUiPump()) {
            // Block until something arrives: looping over an empty queue would burn a core.
            pump->WaitForEvents(static_cast<int>(std::min(left, kStep).count()));
            PumpMessages(static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, kStep));
        }
    }
}

void DiscardStatusMessages()
{
    if (auto pump = GetUiPump())
        pump->DiscardStatusMessages();
}

void OnStatusMessage(uint32_t paneId, std::optional<std::string> text) noexcept
{
    // A missing text is dropped first. Calls from threads other than the user-interface thread
    // return without effect.
    if (!text || !IsUiThread())
        return;
    // Errors are logged and swallowed, because an exception leaving a noexcept function would end
    // the program.
    try {
        SetStatusText(text->c_str(), paneId);
    } catch (...) {
        LogAndDropCurrentException("OnStatusMessage");
    }
}

void OnProgressMessage(int percent, long extra) noexcept
{
    if (!IsUiThread())
        return;
    try {
        SetProgress(percent, extra);
    } catch (...) {
        LogAndDropCurrentException("OnProgressMessage");
    }
}
