// CRuleThreads: helper threads for one page's rule selections.
#include "checking/RuleThreads.h"

#include <memory>

namespace {

// Set and reset by the crawl loop's thread while no page is checked.
std::unique_ptr<CRuleThreads> g_ruleThreads;

} // namespace

CRuleThreads::CRuleThreads(int helpers)
{
    // Each helper enters HelperMain at once and waits on m_started. m_helpers is the last member
    // declared, so every other member is already constructed when the threads start.
    for (int i = 0; i < helpers; ++i)
        m_helpers.emplace_back([this] { HelperMain(); });
}

CRuleThreads::~CRuleThreads()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under m_mutex, so a helper cannot test its wait predicate and then miss the
        // notify_all below.
        m_ending = true;
    }
    m_started.notify_all();
    for (std::thread& helper : m_helpers)
        helper.join();
}

void CRuleThreads::Run(size_t count, const std::function<void(size_t)>& task)
{
    // try_to_lock keeps a second or nested Run from blocking: while a batch runs, it runs its own
    // tasks inline, as it also does with no helpers or fewer than two tasks.
    std::unique_lock batch(m_batchMutex, std::try_to_lock);
    if (!batch.owns_lock() || m_helpers.empty() || count < 2) {
        for (size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_task = &task;
        m_count = count;
        m_next = 0;
        m_running = 0;
        m_failure = nullptr;
        // A new batch number lets the wait predicate in HelperMain accept this batch; a helper
        // that has already worked it (seen == m_batch) does not rejoin it.
        ++m_batch;
    }
    m_started.notify_all();
    // The caller takes tasks too. It comes back when none is left to take, but helpers may still
    // be running theirs, hence the wait below.
    Work();
    std::exception_ptr failure;
    {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [this] { return m_next >= m_count && m_running == 0; });
        // No helper reads the task once every one is taken and ended.
        m_task = nullptr;
        failure = m_failure;
        m_failure = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void CRuleThreads::Work()
{
    std::unique_lock lock(m_mutex);
    while (m_task != nullptr && m_next < m_count) {
        // The index is taken under the lock, so each index from 0 to count - 1 runs exactly once,
        // on whichever thread takes it.
        size_t index = m_next++;
        ++m_running;
        const std::function<void(size_t)>& task = *m_task;
        // The lock is released while the task runs so the other threads can take indices.
        lock.unlock();
        std::exception_ptr failure;
        try {
            task(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Only the first failure is kept; later ones are dropped, and tasks not yet taken still
        // run.
        if (failure && !m_failure)
            m_failure = failure;
        if (--m_running == 0 && m_next >= m_count)
            m_ended.notify_all();
    }
}

void CRuleThreads::HelperMain()
{
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // A helper woken after Run has cleared m_task keeps waiting instead of joining a batch
            // that is over.
            m_started.wait(lock, [this, seen] { return m_ending || (m_batch != seen && m_task != nullptr); });
            if (m_ending)
                return;
            seen = m_batch;
        }
        Work();
    }
}

void BeginRuleThreads(int threads)
{
    // The old helpers are joined before the new ones start. For example, threads 4 gives 3 helpers
    // plus the calling thread, and threads 1 or fewer gives none.
    g_ruleThreads.reset();
    if (threads > 1)
        g_ruleThreads = std::make_unique<CRuleThreads>(threads - 1);
}

void EndRuleThreads()
{
    g_ruleThreads.reset();
}

CRuleThreads* GetRuleThreads()
{
    return g_ruleThreads.get();
}
