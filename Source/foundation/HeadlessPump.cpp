// The headless event pump.
#include "foundation/HeadlessPump.h"

#include <chrono>

CHeadlessPump::CHeadlessPump() : m_owner(std::this_thread::get_id()) {}

void CHeadlessPump::SetMessageTarget(IThreadMessageTarget* target)
{
    // Installing rebinds the owner to the calling thread, so from then on IsUiThread is true only
    // there and messages are delivered there.
    m_owner = std::this_thread::get_id();
    m_target = target;
}

bool CHeadlessPump::IsUiThread() const
{
    return std::this_thread::get_id() == m_owner;
}

void CHeadlessPump::DispatchPending(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Without a time limit only what waits now is delivered: a handler that posts again must
    // not keep the caller here.
    size_t budget;
    {
        std::lock_guard lock(m_mutex);
        // With three messages waiting and a negative timeoutMs, at most three are taken even if
        // handlers post more; the loop ends earlier if the queue runs empty.
        budget = m_queue.size();
    }
    for (;;) {
        if (timeoutMs < 0) {
            if (budget == 0)
                break;
            --budget;
        } else if (Clock::now() >= deadline) {
            break;
        }
        Message message;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                break;
            message = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Delivered outside the lock: the handler may post, discard or pump again.
        if (!m_target)
            continue;
        if (message.isProgress)
            m_target->OnProgressMessage(message.percent, message.extra);
        else
            m_target->OnStatusMessage(message.paneId, std::move(message.text));
    }
}

void CHeadlessPump::WaitForEvents(int maxMs)
{
    std::unique_lock lock(m_mutex);
    // Returns once a message waits, WakeUp was called or maxMs has passed; a WakeUp made before
    // the wait still counts because m_woken is set under the lock, and clearing it afterwards uses
    // it up.
    m_arrived.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return m_woken || !m_queue.empty(); });
    m_woken = false;
}

void CHeadlessPump::WakeUp()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_arrived.notify_all();
}

void CHeadlessPump::Post(Message message)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(message));
    }
    m_arrived.notify_all();
}

void CHeadlessPump::PostStatus(uint32_t paneId, std::optional<std::string> text)
{
    // Aggregate order of Message: isProgress, paneId, text, percent, extra.
    Post({false, paneId, std::move(text), 0, 0});
}

void CHeadlessPump::PostProgress(int percent, long extra)
{
    Post({true, 0, std::nullopt, percent, extra});
}

void CHeadlessPump::DiscardStatusMessages()
{
    // The dropped messages are destroyed when this function returns, after the lock is released.
    std::deque<Message> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
    }
}

size_t CHeadlessPump::QueuedCount() const
{
    // The mutex is mutable, so this const count can still lock it.
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}
