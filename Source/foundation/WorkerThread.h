// Worker threads for the long steps (downloading, parsing and checking a page,
// loading and saving a map, building the annotated source view) while the caller waits.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/Error.h"

class IMessagePump;

// Base of the workers. The caller constructs one (often on its stack), runs it once with
// RunThread, reads its results and destroys it.
//
// Concurrency contract, which the rest of the program relies on:
// - The model (pages, links, sites) has no locks. A worker reads and writes it only while its
//   caller waits in RunThread.
// - A caller on the user-interface thread keeps dispatching events while it waits, so that Stop
//   works and windows repaint. Code reached from those events must not read or write the model:
//   commands are gated by OnUpdateIdleOnly, and paint handlers must not walk the model during a
//   wait.
// - Run never touches a window or a QObject of the user-interface thread; status and progress go
//   through the status bridge (SetStatusText, SetProgress, ReportProgress).
// - Abort runs on the waiting thread while Run runs on the worker. It may only set atomics or
//   call functions documented as thread-safe (a download sets a flag that its transfer callback
//   turns into an abort; it never calls into the transfer from the other thread).
class CWorkerThread {
public:
    // More workers than this at once, counted process-wide, raise the out-of-memory error.
    static constexpr int kMaxWorkers = 30;

    CWorkerThread() = default;
    // RunThread returns only once the run has left the worker, so nothing waits here.
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Runs worker.Run on another thread (one kept from an earlier run, or a new one) and waits
    // for it in steps of 100 ms. On the
    // user-interface thread the wait keeps the events flowing. When the run state is stopping or
    // exiting, or more than limitMs (-1: no limit) has passed, Abort is called, once; the wait
    // still goes on until the run ends. An error raised in Run is raised again here; the
    // catcher owns it. A worker runs once: a second call raises CInternalError.
    static void RunThread(CWorkerThread& worker, int limitMs);

    // The thread's entry: runs Run and stores whatever it raised as a CError. Never throws.
    static void ThreadProc(CWorkerThread* worker) noexcept;

    // The running workers of the whole process.
    static int GetRunningCount();

    bool HasStoredError() const { return m_error != nullptr; }

protected:
    virtual void Run() = 0;
    virtual void Abort() = 0;

private:
    // Waits one step; true once the worker has ended.
    bool WaitStep(IMessagePump* uiPump);
    bool HasEnded();
    void MarkEnded() noexcept;
    void StoreCaught() noexcept;

    CErrorHolder m_error;

    // Completion of the worker, and the pump to wake when the waiting thread blocks in it.
    std::mutex m_endMutex;
    std::condition_variable m_endCv;
    bool m_ended = false; // guarded by m_endMutex
    std::shared_ptr<IMessagePump> m_wakePump;
    bool m_started = false;
};
