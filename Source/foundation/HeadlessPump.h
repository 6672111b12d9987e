// The event pump of runs without a display or without Qt (engine tests, bench tools, a crawl
// driven from the command line): its own queue of status and progress messages, delivered on
// the thread that installs it, which thereby becomes the user-interface thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/MessagePump.h"

class CHeadlessPump final : public IMessagePump {
public:
    CHeadlessPump();

    void SetMessageTarget(IThreadMessageTarget* target) override;
    bool IsUiThread() const override;
    void DispatchPending(int timeoutMs) override;
    void WaitForEvents(int maxMs) override;
    void WakeUp() override;
    void PostStatus(uint32_t paneId, std::optional<std::string> text) override;
    void PostProgress(int percent, long extra) override;
    void DiscardStatusMessages() override;

    // How many messages wait.
    size_t QueuedCount() const;

private:
    struct Message {
        bool isProgress = false;
        uint32_t paneId = 0;
        std::optional<std::string> text;
        int percent = 0;
        long extra = 0;
    };

    void Post(Message message);

    // The creating thread until the pump is installed, then the installing one.
    std::atomic<std::thread::id> m_owner;
    IThreadMessageTarget* m_target = nullptr; // used on the owning thread only
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Message> m_queue; // guarded by m_mutex
    bool m_woken = false;        // guarded by m_mutex
};
