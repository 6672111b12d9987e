// The string pool: acquiring and releasing a text, each under the pool's mutex.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/StringPool.h"

static void BM_PoolAcquireRelease(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back("http://www.example.test/page" + std::to_string(i) + ".html");
    size_t next = 0;
    for (auto _ : state) {
        PooledHandle handle = AcquirePooledString(texts[next]);
        benchmark::DoNotOptimize(handle);
        ReleasePooledString(handle);
        next = (next + 1) % texts.size();
    }
}
BENCHMARK(BM_PoolAcquireRelease);
