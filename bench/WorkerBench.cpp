// Waits of the user-interface thread, with the headless pump (arg 0) and the Qt pump (arg 1):
// the round trip of an empty worker (should be far below the 100 ms step), the delay from a Stop
// during a wait to the worker's Abort (at most about 110 ms), and the processor time the waiting
// thread uses over two seconds (a spinning wait shows near 100%; it should stay under 5%).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "foundation/WorkerThread.h"
#include "platform/QtMessagePump.h"
#include "support/TestWorkers.h"

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<IMessagePump> MakePump(int64_t kind)
{
    if (kind == 0)
        return std::make_shared<CHeadlessPump>();
    static int argc = 1;
    static char name[] = "bench_WorkerBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    return CreateQtMessagePump();
}

const char* PumpName(int64_t kind)
{
    return kind == 0 ? "headless" : "Qt";
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The benchmark thread is the user-interface thread, idle unless a case says otherwise.
struct UiThread {
    explicit UiThread(int64_t kind) : pump(MakePump(kind)) { runState.Set(kRunIdle); }
    CScopedMessagePump pump;
    CRunState runState;
    CScopedRunState stateScope{runState};
    CRecordingStatusSink sink;
    CScopedStatusSink sinkScope{&sink};
};

void BM_RunThreadRoundTrip(benchmark::State& state)
{
    UiThread ui(state.range(0));
    for (auto _ : state) {
        FunctionWorker worker({});
        CWorkerThread::RunThread(worker, -1);
    }
    state.SetLabel(PumpName(state.range(0)));
}
BENCHMARK(BM_RunThreadRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

void BM_StopToAbort(benchmark::State& state)
{
    UiThread ui(state.range(0));
    Clock::time_point stopAt;
    ui.sink.onEntry = [&](const CRecordingStatusSink::Entry& entry) {
        if (entry.text == "stop") {
            stopAt = Clock::now();
            RequestStop();
        }
    };
    int round = 0;
    for (auto _ : state) {
        ui.runState.Set(kRunChecking);
        Signal aborted;
        Clock::time_point abortAt;
        // The stop comes at a different moment of the wait each round.
        const auto delay = std::chrono::milliseconds(round++ * 37 % 100);
        FunctionWorker worker(
            [&] {
                std::this_thread::sleep_for(delay);
                SetStatusText("stop");
                aborted.Wait();
            },
            [&] {
                abortAt = Clock::now();
                aborted.Raise();
            });
        CWorkerThread::RunThread(worker, -1);
        state.SetIterationTime(std::chrono::duration<double>(abortAt - stopAt).count());
    }
    state.SetLabel(PumpName(state.range(0)));
}
BENCHMARK(BM_StopToAbort)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Processor time of the waiting thread as a share of the wall time.
void ReportCpuShare(benchmark::State& state, double cpu, Clock::duration wall)
{
    double wallSeconds = std::chrono::duration<double>(wall).count();
    state.counters["cpu_percent"] = wallSeconds > 0 ? 100.0 * cpu / wallSeconds : 0;
    state.SetIterationTime(wallSeconds);
    state.SetLabel(PumpName(state.range(0)));
}

void BM_RunThreadWaitCpu(benchmark::State& state)
{
    UiThread ui(state.range(0));
    for (auto _ : state) {
        FunctionWorker worker([] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
        const auto wallStart = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        CWorkerThread::RunThread(worker, -1);
        ReportCpuShare(state, ThreadCpuSeconds() - cpuStart, Clock::now() - wallStart);
    }
}
BENCHMARK(BM_RunThreadWaitCpu)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PumpForOneSecondCpu(benchmark::State& state)
{
    UiThread ui(state.range(0));
    for (auto _ : state) {
        const auto wallStart = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        PumpMessagesForOneSecond();
        PumpMessagesForOneSecond();
        ReportCpuShare(state, ThreadCpuSeconds() - cpuStart, Clock::now() - wallStart);
    }
}
BENCHMARK(BM_PumpForOneSecondCpu)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
