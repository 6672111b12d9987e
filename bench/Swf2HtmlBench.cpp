// The Flash converter: conversion speed of large builder-made movies full of text and actions
// (bytes of movie a second), and the peak memory of movies that declare far more than they hold.
//
// The memory benchmarks come first: the process's peak resident size only grows, so they must
// run before the large movies are made.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "SwfSamples.h"
#include "SwfTestSupport.h"

namespace {

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 40-byte movie: a few tags, compressed, declaring `declared` bytes.
std::string DeclaringMovie(uint32_t declared)
{
    swf::Movie movie = swf::Version(8, true);
    movie.declaredLength = declared;
    return swf::MakeMovie(swf::DoAction({swf::GetUrl("aa.htm")}), movie);
}

void BM_PeakMemoryOfLargeDeclaredLength(benchmark::State& state)
{
    std::string movie = DeclaringMovie(static_cast<uint32_t>(state.range(0)));
    long before = PeakResidentKiB();
    for (auto _ : state) {
        swf::HookConverter converter;
        swf::UseCheckerLists(converter);
        benchmark::DoNotOptimize(converter.Run(movie));
    }
    state.counters["movie_bytes"] = static_cast<double>(movie.size());
    state.counters["peak_before_KiB"] = static_cast<double>(before);
    state.counters["peak_growth_KiB"] = static_cast<double>(PeakResidentKiB() - before);
}
BENCHMARK(BM_PeakMemoryOfLargeDeclaredLength)->Arg(0xFFFFFFFF)->Arg(255 << 20)->Iterations(20);

void BM_ConvertBusyMovie(benchmark::State& state)
{
    bool compressed = state.range(1) != 0;
    std::string movie = swf::BusyMovie(static_cast<size_t>(state.range(0)) << 20, compressed);
    std::string plain = compressed ? swf::BusyMovie(static_cast<size_t>(state.range(0)) << 20, false) : movie;
    swf::HookConverter converter;
    swf::UseCheckerLists(converter);
    converter.keepPage = false;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        if (!converter.Run(movie))
            state.SkipWithError("conversion failed");
    }
    // Throughput in bytes of the (uncompressed) movie.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
    state.counters["page_bytes"] = static_cast<double>(converter.pageSize);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(after.ru_minflt - before.ru_minflt), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ConvertBusyMovie)
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
