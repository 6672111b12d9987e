// Workers for tests: Run and Abort are given as functions, and a signal that threads wait on
// instead of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "foundation/WorkerThread.h"

class FunctionWorker : public CWorkerThread {
public:
    explicit FunctionWorker(std::function<void()> run, std::function<void()> abort = {})
        : m_run(std::move(run)), m_abort(std::move(abort))
    {}

protected:
    void Run() override
    {
        if (m_run)
            m_run();
    }
    void Abort() override
    {
        if (m_abort)
            m_abort();
    }

private:
    std::function<void()> m_run;
    std::function<void()> m_abort;
};

// A flag that one thread raises and others wait for. The wait has a generous cap so that a
// broken build fails the test instead of hanging it; normal runs never get near it.
class Signal {
public:
    void Raise()
    {
        {
            std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_cv.notify_all();
    }
    bool IsRaised()
    {
        std::lock_guard lock(m_mutex);
        return m_raised;
    }
    bool Wait(std::chrono::seconds cap = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, cap, [this] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_raised = false;
};
