// The event pump of the user-interface thread, as the waiting code below the user interface
// sees it: dispatch, block until something happens, wake from any thread, and carry the two
// thread messages (a status text, a progress value) from other threads to the user-interface
// thread. Implemented over Qt's event loop (QtMessagePump) and by the headless pump of runs
// without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Receives the two thread messages on the user-interface thread. Handlers must not throw:
// event loops do not support exceptions leaving a handler.
class IThreadMessageTarget {
public:
    virtual ~IThreadMessageTarget() = default;
    // text is std::nullopt when the poster gave no text at all.
    virtual void OnStatusMessage(uint32_t paneId, std::optional<std::string> text) noexcept = 0;
    virtual void OnProgressMessage(int percent, long extra) noexcept = 0;
};

class IMessagePump {
public:
    virtual ~IMessagePump() = default;

    // Where the messages go; borrowed, set when the pump is installed, on the user-interface
    // thread, before anything is posted.
    virtual void SetMessageTarget(IThreadMessageTarget* target) = 0;

    virtual bool IsUiThread() const = 0;

    // User-interface thread: dispatches pending events until none is waiting, or until
    // timeoutMs has passed (-1: no time limit; then events posted meanwhile may wait for the
    // next call, so a handler that posts again cannot hold the caller forever).
    virtual void DispatchPending(int timeoutMs) = 0;

    // User-interface thread: blocks until an event arrives, WakeUp is called or maxMs has
    // passed. It may dispatch what arrived. A wake-up that came before the call ends it at once.
    virtual void WaitForEvents(int maxMs) = 0;

    // Any thread: ends a WaitForEvents of the user-interface thread.
    virtual void WakeUp() = 0;

    // Any thread: queue a thread message for the user-interface thread. The pump owns the text.
    virtual void PostStatus(uint32_t paneId, std::optional<std::string> text) = 0;
    virtual void PostProgress(int percent, long extra) = 0;

    // User-interface thread: drops every queued status and progress message with its text.
    virtual void DiscardStatusMessages() = 0;
};
