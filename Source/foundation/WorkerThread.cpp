// Worker threads: the bounded start, the threads kept between runs, the wait that keeps the
// events flowing, and the hand-over of what the worker raised.
#include "foundation/WorkerThread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <pthread.h>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/MessagePumps.h"
#include "foundation/RunState.h"

namespace {

constexpr std::chrono::milliseconds kWaitStep{100};

std::atomic<int> g_running{0};

// One compare-and-swap, so that workers started on several threads at once cannot pass the limit.
bool ReserveSlot()
{
    int running = g_running.load();
    do {
        if (running >= CWorkerThread::kMaxWorkers)
            return false;
    } while (!g_running.compare_exchange_weak(running, running + 1));
    return true;
}

struct SlotGuard {
    SlotGuard() = default;
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    ~SlotGuard() { g_running.fetch_sub(1); }
};

// Logging on the worker's way out must not turn into an exception that ends the process.
void LogQuietly(uint32_t category, const char* line) noexcept
{
    try {
        LogPrintf(category, "%s", line);
    } catch (...) {
    }
}

// A thread that runs workers one after another. Between runs it waits in the pool, so that a
// caller running a worker per page does not pay a thread's start and end for each.
struct PooledThread {
    std::mutex mutex;
    std::condition_variable changed;
    CWorkerThread* worker = nullptr; // handed, until its run has ended
    uint64_t handed = 0;
    uint64_t ended = 0;
};

// Idle threads kept for later runs; more than that end after their run.
constexpr size_t kMaxIdleThreads = 8;

struct ThreadPool {
    std::mutex mutex;
    std::vector<std::shared_ptr<PooledThread>> idle;
};

ThreadPool& Pool();

// A forked child has none of its parent's other threads: it starts with an empty pool. The
// parent's entries are left alone (their threads may have held their locks at the fork).
void LockPoolForFork()
{
    Pool().mutex.lock();
}

void UnlockPoolAfterFork()
{
    Pool().mutex.unlock();
}

void EmptyPoolInChild()
{
    ThreadPool& pool = Pool();
    new std::vector<std::shared_ptr<PooledThread>>(std::move(pool.idle));
    pool.idle.clear();
    pool.mutex.unlock();
}

// Never destroyed: idle threads still wait in it while the process ends.
ThreadPool& Pool()
{
    static ThreadPool* s_pool = [] {
        auto* pool = new ThreadPool;
        ::pthread_atfork(LockPoolForFork, UnlockPoolAfterFork, EmptyPoolInChild);
        return pool;
    }();
    return *s_pool;
}

void PooledThreadMain(std::shared_ptr<PooledThread> self) noexcept
{
    for (;;) {
        CWorkerThread* worker = nullptr;
        {
            std::unique_lock lock(self->mutex);
            self->changed.wait(lock, [&self] { return self->worker != nullptr; });
            worker = self->worker;
        }
        CWorkerThread::ThreadProc(worker);
        // Back into the pool before the run counts as ended: the caller's next worker finds the
        // thread waiting there.
        bool keep = false;
        try {
            std::lock_guard lock(Pool().mutex);
            keep = Pool().idle.size() < kMaxIdleThreads;
            if (keep)
                Pool().idle.push_back(self);
        } catch (...) {
            keep = false;
        }
        {
            std::lock_guard lock(self->mutex);
            self->worker = nullptr;
            ++self->ended;
        }
        self->changed.notify_all();
        if (!keep)
            return;
    }
}

// Runs worker on a thread of the pool, or on a new one when none waits; gives the run's ticket
// for WaitForRun. Raises std::system_error (or std::bad_alloc) when no thread can be started.
std::pair<std::shared_ptr<PooledThread>, uint64_t> StartRun(CWorkerThread& worker)
{
    std::shared_ptr<PooledThread> thread;
    {
        std::lock_guard lock(Pool().mutex);
        if (!Pool().idle.empty()) {
            thread = std::move(Pool().idle.back());
            Pool().idle.pop_back();
        }
    }
    if (thread == nullptr) {
        thread = std::make_shared<PooledThread>();
        std::thread(PooledThreadMain, thread).detach();
    }
    uint64_t ticket = 0;
    {
        std::unique_lock lock(thread->mutex);
        // The thread may still be finishing the run before, already back in the pool.
        thread->changed.wait(lock, [&thread] { return thread->worker == nullptr; });
        thread->worker = &worker;
        ticket = ++thread->handed;
    }
    thread->changed.notify_all();
    return {std::move(thread), ticket};
}

// Waits until the run with ticket has left the worker for good.
void WaitForRun(PooledThread& thread, uint64_t ticket)
{
    std::unique_lock lock(thread.mutex);
    thread.changed.wait(lock, [&thread, ticket] { return thread.ended >= ticket; });
}

} // namespace

CWorkerThread::~CWorkerThread() = default;

int CWorkerThread::GetRunningCount()
{
    return g_running.load();
}

bool CWorkerThread::HasEnded()
{
    std::lock_guard lock(m_endMutex);
    return m_ended;
}

void CWorkerThread::MarkEnded() noexcept
{
    // Copied first: once m_ended is set the waiting thread may go on, although it waits for the
    // run's end before this object can go away.
    std::shared_ptr<IMessagePump> pump = m_wakePump;
    {
        std::lock_guard lock(m_endMutex);
        m_ended = true;
    }
    m_endCv.notify_all();
    if (pump)
        pump->WakeUp();
}

bool CWorkerThread::WaitStep(IMessagePump* uiPump)
{
    // The user-interface thread blocks in its event pump, so that events are served at once and
    // the worker's end wakes it; while stopping or exiting it dispatches nothing.
    if (uiPump && !IsStoppingOrExiting(GetRunState())) {
        if (HasEnded())
            return true;
        uiPump->WaitForEvents(static_cast<int>(kWaitStep.count()));
        return HasEnded();
    }
    std::unique_lock lock(m_endMutex);
    return m_endCv.wait_for(lock, kWaitStep, [this] { return m_ended; });
}

void CWorkerThread::RunThread(CWorkerThread& worker, int limitMs)
{
    using Clock = std::chrono::steady_clock;
    LogPrintf(LOG_DETAIL, "CWorkerThread::RunThread IN\n");
    if (worker.m_started)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    worker.m_started = true;
    const auto start = Clock::now();

    if (!ReserveSlot())
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    {
        SlotGuard slot;
        std::shared_ptr<IMessagePump> uiPump = GetMessagePump();
        if (uiPump && !uiPump->IsUiThread())
            uiPump.reset();
        worker.m_wakePump = uiPump;
        std::pair<std::shared_ptr<PooledThread>, uint64_t> run;
        try {
            run = StartRun(worker);
        } catch (const std::system_error& e) {
            LogPrintf(LOG_ERRORS, "CWorkerThread::RunThread AfxBeginThread failed GetLastError=%ld\n",
                      static_cast<long>(e.code().value()));
            throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
        } catch (const std::bad_alloc&) {
            LogPrintf(LOG_ERRORS, "CWorkerThread::RunThread AfxBeginThread failed GetLastError=%ld\n",
                      static_cast<long>(ENOMEM));
            throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
        }

        bool aborted = false;
        auto abortOnce = [&worker, &aborted] {
            if (aborted)
                return;
            aborted = true;
            try {
                worker.Abort();
            } catch (...) {
                LogAndDropCurrentException("CWorkerThread::RunThread Abort");
            }
        };
        // The one place that waits for the run's end, on every path out of the wait (the pump or
        // the logging may throw): the worker often lives on the caller's stack. A worker left
        // early is asked to give up first, so that the wait is not for the whole of a download.
        struct RunEndGuard {
            CWorkerThread& worker;
            decltype(abortOnce)& abort;
            std::pair<std::shared_ptr<PooledThread>, uint64_t>& run;
            ~RunEndGuard()
            {
                if (!worker.HasEnded())
                    abort();
                WaitForRun(*run.first, run.second);
                worker.m_wakePump.reset();
            }
        } runEnd{worker, abortOnce, run};

        while (!worker.WaitStep(uiPump.get())) {
            if (uiPump)
                PumpMessages(-1);
            bool late = limitMs >= 0 && Clock::now() - start > std::chrono::milliseconds(limitMs);
            if (IsStoppingOrExiting(GetRunState()) || late)
                abortOnce();
        }
    }

    if (worker.m_error) {
        LogPrintf(LOG_ERRORS, "CWorkerThread::RunThread rethrowing exception\n");
        // The catcher becomes the one owner; the worker holds nothing afterwards.
        throw worker.m_error.release();
    }
    LogPrintf(LOG_DETAIL, "CWorkerThread::RunThread OUT\n");
}

void CWorkerThread::ThreadProc(CWorkerThread* worker) noexcept
{
    LogQuietly(LOG_DETAIL, "CWorkerThread::ThreadProc IN\n");
    try {
        worker->Run();
    } catch (...) {
        worker->StoreCaught();
    }
    LogQuietly(LOG_DETAIL, "CWorkerThread::ThreadProc OUT\n");
    worker->MarkEnded();
}

// Called inside a catch block: turns what was raised into the stored CError. An exception that
// left a std::thread would end the process, so every kind is caught.
void CWorkerThread::StoreCaught() noexcept
{
    static constexpr const char* kCaughtUnexpected = "CWorkerThread::ThreadProc IN: caught unexpected err\n";
    CError* stored = nullptr;
    try {
        try {
            throw;
        } catch (CError* e) {
            stored = e ? e : new CInternalError(QV_SOURCE_FILE, __LINE__);
            LogQuietly(LOG_ERRORS, "CWorkerThread::ThreadProc IN: caught error\n");
        } catch (const std::bad_alloc&) {
            LogQuietly(LOG_ERRORS, "CWorkerThread::ThreadProc IN: caught unexpected CMemoryException\n");
            stored = CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
        } catch (const std::exception& e) {
            LogQuietly(LOG_ERRORS, "CWorkerThread::ThreadProc IN: caught unexpected CException\n");
            stored = new CMsgError(e, QV_SOURCE_FILE, __LINE__);
        } catch (int code) {
            LogQuietly(LOG_ERRORS, kCaughtUnexpected);
            stored = new CError(static_cast<uint32_t>(code), 0, QV_SOURCE_FILE, __LINE__);
        } catch (unsigned code) {
            LogQuietly(LOG_ERRORS, kCaughtUnexpected);
            stored = new CError(code, 0, QV_SOURCE_FILE, __LINE__);
        } catch (long code) {
            LogQuietly(LOG_ERRORS, kCaughtUnexpected);
            stored = new CError(static_cast<uint32_t>(code), 0, QV_SOURCE_FILE, __LINE__);
        } catch (unsigned long code) {
            LogQuietly(LOG_ERRORS, kCaughtUnexpected);
            stored = new CError(static_cast<uint32_t>(code), 0, QV_SOURCE_FILE, __LINE__);
        } catch (const char* text) {
            LogQuietly(LOG_ERRORS, kCaughtUnexpected);
            stored = new CMsgError(text ? text : "", 0xE000A, QV_SOURCE_FILE, __LINE__);
        } catch (const std::string& text) {
            LogQuietly(LOG_ERRORS, kCaughtUnexpected);
            stored = new CMsgError(text, 0xE000A, QV_SOURCE_FILE, __LINE__);
        } catch (...) {
            LogQuietly(LOG_ERRORS, kCaughtUnexpected);
            stored = new CInternalError(QV_SOURCE_FILE, __LINE__);
        }
    } catch (...) {
        // Building the converted error failed (out of memory).
        stored = CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
    m_error.reset(stored);
}
