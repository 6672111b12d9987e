// Worker threads: what a worker raises reaches the caller as one owned CError, the limit and Stop
// call Abort once, the wait always ends with the run ended, threads kept between runs, the
// process-wide limit of 30, and waits started from workers and from events of another wait.
#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <functional>
#include <latch>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/Error.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "foundation/WorkerThread.h"
#include "support/TestWorkers.h"

namespace {

using namespace std::chrono_literals;

// The class check ExpectConverted applies: an exact CError, a CMsgError whose text is compared, a
// CInternalError, or the static memory error.
enum class Kind { Plain, Msg, Internal, Safe };

// One thrown value and the error the caller must receive for it. The code and severity are always
// compared; text is compared only for Kind::Msg.
struct Conversion {
    const char* name;
    std::function<void()> raise;
    Kind kind;
    uint32_t code;
    int32_t severity;
    std::string text;
};

struct OddThing {};

// Integer types become a plain CError with the value as code. Strings and std::exception become
// message errors, with a what() of 700 characters cut to 511 plus a newline. Other types, a double
// and a null CError pointer become internal errors, and std::bad_alloc becomes the static memory
// error.
std::vector<Conversion> Conversions()
{
    const std::string longWhat(700, 'w');
    return {
        {"message error", [] { throw new CMsgError("worker failed", 0xE0019, QV_SOURCE_FILE, __LINE__); }, Kind::Msg,
         0xE0019, 0, "worker failed\n"},
        {"error with severity", [] { throw new CError(0x1234, 3, QV_SOURCE_FILE, __LINE__); }, Kind::Plain, 0x1234, 3,
         ""},
        {"static memory error", [] { throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__); }, Kind::Safe,
         0xE0003, 0, ""},
        {"bad_alloc", [] { throw std::bad_alloc(); }, Kind::Safe, 0xE0003, 0, ""},
        {"std::exception", [] { throw std::runtime_error("boom"); }, Kind::Msg, 0xE000A, 0, "boom\n"},
        {"long what()", [longWhat] { throw std::runtime_error(longWhat); }, Kind::Msg, 0xE000A, 0,
         std::string(511, 'w') + "\n"},
        {"int", [] { throw 5; }, Kind::Plain, 5, 0, ""},
        {"long", [] { throw 112L; }, Kind::Plain, 112, 0, ""},
        {"unsigned long", [] { throw 0x80004005UL; }, Kind::Plain, 0x80004005, 0, ""},
        {"uint32_t", [] { throw uint32_t{0xE001B}; }, Kind::Plain, 0xE001B, 0, ""},
        {"const char*", [] { throw "scanner failed"; }, Kind::Msg, 0xE000A, 0, "scanner failed\n"},
        {"std::string", [] { throw std::string("rule failed"); }, Kind::Msg, 0xE000A, 0, "rule failed\n"},
        {"other type", [] { throw OddThing{}; }, Kind::Internal, 0xE000A, 0, ""},
        {"double", [] { throw 1.5; }, Kind::Internal, 0xE000A, 0, ""},
        {"null error", [] { throw static_cast<CError*>(nullptr); }, Kind::Internal, 0xE000A, 0, ""},
    };
}

void ExpectConverted(const Conversion& row, const CError* error)
{
    // ASSERT_NE leaves only this helper, so a null error skips that row's remaining checks.
    ASSERT_NE(error, nullptr) << row.name;
    EXPECT_EQ(error->GetCode(), row.code) << row.name;
    EXPECT_EQ(error->GetSeverity(), row.severity) << row.name;
    switch (row.kind) {
    case Kind::Plain:
        // typeid of the pointee must equal CError exactly, so a derived class fails this row.
        EXPECT_EQ(typeid(*error), typeid(CError)) << row.name;
        break;
    case Kind::Msg:
        EXPECT_NE(dynamic_cast<const CMsgError*>(error), nullptr) << row.name;
        EXPECT_EQ(error->GetText(), row.text) << row.name;
        break;
    case Kind::Internal:
        EXPECT_NE(dynamic_cast<const CInternalError*>(error), nullptr) << row.name;
        break;
    case Kind::Safe:
        EXPECT_TRUE(CMemFullError::IsSafeError(error)) << row.name;
        break;
    }
}

// Without a pump the test thread is no user-interface thread.
class WorkerThreadTest : public ::testing::Test {
protected:
    // Each test starts with no pump, so the test thread is not the user-interface thread unless a
    // test installs one. m_stateScope is declared after m_runState, so it is built after the state
    // and destroyed before it.
    CScopedMessagePump m_noPump{nullptr};
    CRunState m_runState;
    CScopedRunState m_stateScope{m_runState};
};

TEST_F(WorkerThreadTest, WhatRunRaisesReachesTheCallerAsOneOwnedError)
{
    for (const Conversion& row : Conversions()) {
        // RunThread rethrows the worker's converted error on the calling thread. Afterwards the
        // worker must hold no stored error, so the error is owned once, by the holder.
        FunctionWorker worker(row.raise);
        try {
            CWorkerThread::RunThread(worker, -1);
            ADD_FAILURE() << row.name << ": nothing raised";
        } catch (CError* e) {
            CErrorHolder held(e);
            ExpectConverted(row, held.get());
        }
        EXPECT_FALSE(worker.HasStoredError()) << row.name;
    }
}

TEST_F(WorkerThreadTest, AWorkerDestroyedWithAStoredErrorFreesItOnce)
{
    // The thread procedure run directly leaves the error in the worker; the sanitizer build
    // reports a leak or a double free here.
    for (const Conversion& row : Conversions()) {
        FunctionWorker worker(row.raise);
        // Calling the thread procedure directly converts the thrown value but leaves it stored in
        // the worker. The worker's destructor must then free it exactly once.
        CWorkerThread::ThreadProc(&worker);
        EXPECT_TRUE(worker.HasStoredError()) << row.name;
    }
}

TEST_F(WorkerThreadTest, ARunThatEndsWellRaisesNothing)
{
    bool ran = false;
    FunctionWorker worker([&] { ran = true; });
    // A worker that returns quickly within the limit raises nothing and stores no error.
    CWorkerThread::RunThread(worker, 5000);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(worker.HasStoredError());
}

// Declared here so the reuse check can use it; defined further down.
size_t CountThreads();

// Runs one after another share the threads kept from earlier runs: the process does not grow a
// thread per run, a run still ends before RunThread returns, and a run nested in a run gets a
// thread of its own.
TEST_F(WorkerThreadTest, RunsOneAfterAnotherReuseTheirThreads)
{
    FunctionWorker first([] {});
    CWorkerThread::RunThread(first, -1);
    // The baseline is taken after one run, so any thread kept from that run is already counted.
    const size_t threads = CountThreads();
    for (int i = 0; i < 20; ++i) {
        std::thread::id outer;
        std::thread::id inner;
        FunctionWorker worker([&] {
            outer = std::this_thread::get_id();
            FunctionWorker nested([&] { inner = std::this_thread::get_id(); });
            CWorkerThread::RunThread(nested, -1);
            // Even rounds throw, so reuse is checked after both failed and successful runs.
            if (i % 2 == 0)
                throw new CError(0xE0001, 1, QV_SOURCE_FILE, __LINE__);
        });
        try {
            CWorkerThread::RunThread(worker, -1);
            EXPECT_NE(i % 2, 0) << i;
        } catch (CError* e) {
            EXPECT_EQ(i % 2, 0) << i;
            DeleteError(e);
        }
        // The outer body ran off the test thread and the nested run on a different thread. inner
        // being set shows the nested run finished before its RunThread returned.
        EXPECT_NE(outer, std::this_thread::get_id());
        EXPECT_NE(inner, outer);
        EXPECT_NE(inner, std::thread::id());
    }
    // Twenty rounds with nesting add at most one thread over the baseline, so threads are kept and
    // reused rather than created per run.
    EXPECT_LE(CountThreads(), threads + 1);
    EXPECT_EQ(CWorkerThread::GetRunningCount(), 0);
}

TEST_F(WorkerThreadTest, AWorkerRunsOnlyOnce)
{
    FunctionWorker worker([] {});
    CWorkerThread::RunThread(worker, -1);
    try {
        // A worker that has already run is refused with a CInternalError.
        CWorkerThread::RunThread(worker, -1);
        ADD_FAILURE() << "second run accepted";
    } catch (CError* e) {
        CErrorHolder held(e);
        EXPECT_NE(dynamic_cast<CInternalError*>(e), nullptr);
    }
}

TEST_F(WorkerThreadTest, TheLimitCallsAbortOnceAndTheWaitOutlastsIt)
{
    // With a pump on the test thread (the user-interface thread) and without one.
    for (bool withPump : {false, true}) {
        // optional lets the pump be installed only in the second round and removed at the end of
        // that round.
        std::optional<CScopedMessagePump> pump;
        if (withPump)
            pump.emplace(std::make_shared<CHeadlessPump>());
        std::atomic<int> aborts{0};
        Signal aborted;
        std::atomic<bool> ended{false};
        // The body waits for Abort and then runs 350 ms more, well past the limit of 50. RunThread
        // must not return before ended is set, and Abort must be called once even though the wait
        // goes on after it.
        FunctionWorker worker(
            [&] {
                // ASSERT_TRUE leaves only the lambda, so a failed wait still lets the run end.
                ASSERT_TRUE(aborted.Wait());
                // Several more steps pass after the abort.
                std::this_thread::sleep_for(350ms);
                ended = true;
            },
            [&] {
                ++aborts;
                aborted.Raise();
            });
        CWorkerThread::RunThread(worker, 50);
        EXPECT_TRUE(ended) << withPump;
        EXPECT_EQ(aborts, 1) << withPump;
    }
}

TEST_F(WorkerThreadTest, AnAbortThatThrowsIsLoggedAndTheWaitGoesOn)
{
    // Each abort callable raises the signal first so the body can end, then throws an error
    // pointer, a std::exception or an int. With a limit of 0, RunThread must swallow the throw,
    // keep waiting and return normally after the body ends.
    const std::function<void()> throwers[] = {
        [] { throw new CMsgError("abort failed", 0xE0019, QV_SOURCE_FILE, __LINE__); },
        [] { throw std::runtime_error("abort failed"); },
        [] { throw 7; },
    };
    for (const auto& thrower : throwers) {
        Signal aborted;
        std::atomic<bool> ended{false};
        FunctionWorker worker(
            [&] {
                ASSERT_TRUE(aborted.Wait());
                ended = true;
            },
            [&] {
                aborted.Raise();
                thrower();
            });
        CWorkerThread::RunThread(worker, 0);
        EXPECT_TRUE(ended);
    }
}

// Counts what the waiting code asks of the pump.
class CountingPump final : public IMessagePump {
public:
    void SetMessageTarget(IThreadMessageTarget*) override {}
    bool IsUiThread() const override { return std::this_thread::get_id() == m_owner; }
    void DispatchPending(int) override { ++dispatches; }
    void WaitForEvents(int) override { ++waits; }
    void WakeUp() override { ++wakeUps; }
    void PostStatus(uint32_t, std::optional<std::string>) override { ++posts; }
    void PostProgress(int, long) override { ++posts; }
    void DiscardStatusMessages() override { ++discards; }

    std::atomic<int> dispatches{0}, waits{0}, wakeUps{0}, posts{0}, discards{0};

private:
    std::thread::id m_owner = std::this_thread::get_id();
};

TEST_F(WorkerThreadTest, AWaitOffTheUserInterfaceThreadNeverPumps)
{
    auto pump = std::make_shared<CountingPump>();
    CScopedMessagePump installed(pump);
    std::atomic<int> idleRounds{0};
    SetIdleHandler([&](long) {
        ++idleRounds;
        return false;
    });
    // RunThread is called from a thread that does not own the pump, so the wait must not dispatch,
    // wait for events, wake the pump or call the idle handler. The worker's status text is still
    // posted, once.
    std::thread caller([] {
        FunctionWorker worker([] {
            SetStatusText("from the worker");
            std::this_thread::sleep_for(250ms); // several wait steps
        });
        CWorkerThread::RunThread(worker, -1);
    });
    caller.join();
    SetIdleHandler(nullptr);
    EXPECT_EQ(pump->dispatches, 0);
    EXPECT_EQ(pump->waits, 0);
    EXPECT_EQ(pump->wakeUps, 0);
    EXPECT_EQ(idleRounds, 0);
    EXPECT_EQ(pump->posts, 1);
}

TEST_F(WorkerThreadTest, APumpThatThrowsStillAbortsAndJoins)
{
    CScopedMessagePump pump(std::make_shared<CHeadlessPump>());
    // The idle handler throws as soon as it runs; the worker's status text wakes the waiting
    // thread. RunThread must still abort the worker and wait for it to end, then rethrow the
    // handler's error with its code.
    SetIdleHandler([](long) -> bool { throw new CMsgError("idle failed", 0xE0019, QV_SOURCE_FILE, __LINE__); });
    std::atomic<int> aborts{0};
    Signal aborted;
    std::atomic<bool> ended{false};
    FunctionWorker worker(
        [&] {
            SetStatusText("wake the waiting thread");
            ASSERT_TRUE(aborted.Wait());
            ended = true;
        },
        [&] {
            ++aborts;
            aborted.Raise();
        });
    try {
        CWorkerThread::RunThread(worker, -1);
        ADD_FAILURE() << "the idle handler's error was lost";
    } catch (CError* e) {
        CErrorHolder held(e);
        EXPECT_EQ(e->GetCode(), 0xE0019u);
        EXPECT_TRUE(ended) << "the worker still ran when the wait was left";
    }
    SetIdleHandler(nullptr);
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(CWorkerThread::GetRunningCount(), 0);
}

size_t CountThreads()
{
    size_t count = 0;
    // Each entry of /proc/self/task other than "." and ".." is one thread of this process. If the
    // directory cannot be opened, the count stays 0.
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

TEST_F(WorkerThreadTest, TheThirtyFirstWorkerRaisesTheStaticMemoryError)
{
    constexpr int kLimit = CWorkerThread::kMaxWorkers;
    // started reaches zero only when every worker body is running, so the running count and the
    // thread baseline are read with all kLimit workers blocked on release.
    std::latch started(kLimit);
    std::latch release(1);
    std::vector<std::thread> callers;
    for (int i = 0; i < kLimit; ++i) {
        callers.emplace_back([&] {
            FunctionWorker worker([&] {
                started.count_down();
                release.wait();
            });
            CWorkerThread::RunThread(worker, -1);
        });
    }
    started.wait();
    EXPECT_EQ(CWorkerThread::GetRunningCount(), kLimit);
    const size_t threads = CountThreads();

    bool ran = false;
    FunctionWorker extra([&] { ran = true; });
    try {
        // The extra run must throw the static memory error without starting its body or a thread,
        // and without changing the running count.
        CWorkerThread::RunThread(extra, -1);
        ADD_FAILURE() << "the 31st worker started";
    } catch (CError* e) {
        EXPECT_TRUE(CMemFullError::IsSafeError(e));
        DeleteError(e);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(CountThreads(), threads);
    EXPECT_EQ(CWorkerThread::GetRunningCount(), kLimit);

    // Releasing the latch lets every blocked body end, so the joins below return.
    release.count_down();
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(CWorkerThread::GetRunningCount(), 0);
}

// Entries come from worker threads, so each access locks the mutex. Entries returns a copy taken
// under the lock.
class OrderLog {
public:
    void Add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

TEST_F(WorkerThreadTest, AWorkerCanRunAWorker)
{
    OrderLog log;
    FunctionWorker outer([&] {
        FunctionWorker inner([&] { log.Add("inner ran"); });
        CWorkerThread::RunThread(inner, -1);
        log.Add("inner returned");
    });
    CWorkerThread::RunThread(outer, -1);
    log.Add("outer returned");
    // The inner run completes before its RunThread returns inside the outer body, and the outer
    // run ends before its own RunThread returns, which fixes this order.
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"inner ran", "inner returned", "outer returned"}));
}

TEST_F(WorkerThreadTest, AnEventDuringAWaitCanRunAWorker)
{
    CScopedMessagePump pump(std::make_shared<CHeadlessPump>());
    CRecordingStatusSink sink;
    CScopedStatusSink sinkScope(&sink);
    OrderLog log;
    Signal innerDone;
    // The status text set by the outer body reaches this sink as an event during the outer wait.
    // The handler runs a whole worker from inside that wait, and only then raises innerDone, so
    // the outer body can finish.
    sink.onEntry = [&](const CRecordingStatusSink::Entry& entry) {
        if (entry.text != "start inner")
            return;
        FunctionWorker inner([&] { log.Add("inner ran"); });
        CWorkerThread::RunThread(inner, -1);
        log.Add("inner returned");
        innerDone.Raise();
    };
    FunctionWorker outer([&] {
        SetStatusText("start inner");
        ASSERT_TRUE(innerDone.Wait());
        log.Add("outer ran");
    });
    CWorkerThread::RunThread(outer, -1);
    log.Add("outer returned");
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"inner ran", "inner returned", "outer ran", "outer returned"}));
}

} // namespace
