// Cost of the stack guard, which runs at every step of deep recursion: it must stay a
// cached look-up (tens of nanoseconds), on the main thread as on a worker.
#include <benchmark/benchmark.h>

#include <thread>

#include "foundation/MiscUtil.h"

static void BM_HasStackSpaceMainThread(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HasStackSpace());
}
BENCHMARK(BM_HasStackSpaceMainThread);

static void BM_HasStackSpaceWorker(benchmark::State& state)
{
    // The whole measured loop runs on a thread of its own.
    std::thread worker([&state] {
        for (auto _ : state)
            benchmark::DoNotOptimize(HasStackSpace());
    });
    worker.join();
}
BENCHMARK(BM_HasStackSpaceWorker)->UseRealTime();
