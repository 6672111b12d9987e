// The message pumps that keep the windows alive while the user-interface thread waits, and the
// installed event pump they run on. Without an installed pump there is no user-interface thread:
// waits only wait, and status and progress from other threads are dropped.
#pragma once

#include <functional>
#include <memory>

#include "platform/MessagePump.h"

// Installs the pump (null removes it) and makes it deliver the status and progress messages.
// The application installs the Qt pump in main once its application object exists; runs
// without a display install a CHeadlessPump.
void InstallMessagePump(std::shared_ptr<IMessagePump> pump);
std::shared_ptr<IMessagePump> GetMessagePump();

// Installs a pump for a scope and puts the previous one back.
class CScopedMessagePump {
public:
    explicit CScopedMessagePump(std::shared_ptr<IMessagePump> pump);
    ~CScopedMessagePump();
    CScopedMessagePump(const CScopedMessagePump&) = delete;
    CScopedMessagePump& operator=(const CScopedMessagePump&) = delete;

private:
    std::shared_ptr<IMessagePump> m_previous;
};

// True on the thread of the installed pump; false everywhere when none is installed.
bool IsUiThread();
// The run state may change on this thread: no user-interface thread, or this is it.
bool CanChangeRunState();

// The application's idle processing: called with 0, 1, 2, ... after each pump on the
// user-interface thread until it returns false (later: the refresh of the command states).
using IdleHandler = std::function<bool(long count)>;
void SetIdleHandler(IdleHandler handler);

// Dispatches pending events until none is waiting or timeoutMs (-1: none) has passed; nothing in
// run state 4 or 5. Then, on the user-interface thread, the idle processing; then a yield.
void PumpMessages(int timeoutMs);

// Keeps the windows alive for one second, or until the run state becomes 4 or 5, blocking
// between events.
void PumpMessagesForOneSecond();

// Drops the queued status and progress messages of the user-interface thread (elsewhere nothing).
void DiscardStatusMessages();

// The handlers of the two thread messages. They act only on the user-interface thread, ignore a
// status message without text, and never throw.
void OnStatusMessage(uint32_t paneId, std::optional<std::string> text) noexcept;
void OnProgressMessage(int percent, long extra) noexcept;
