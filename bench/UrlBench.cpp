// The address library: nanoseconds per link for a fixed mix of 1,000 link texts resolved and
// canonicalised against one base, and hostile escapes and dot segments whose time must grow
// linearly with their length.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/Url.h"

namespace {

const std::string kBase = "http://www.qtest.localhost:8080/dir/sub/page.html";

// Link texts as pages write them: relative, absolute, escaped, with queries, fragments and
// other schemes.
std::vector<std::string> LinkMix()
{
    const std::string samples[] = {
        "page2.html",
        "../up.html",
        "./a/b/../c.html?x=1&y=2",
        "/root/index.html",
        "//cdn.qtest.localhost/lib.js",
        "https://other.qtest.localhost/caf%C3%A9.html#top",
        "%7Euser/a%20b.html",
        "s?q=a%26b&r=%3d",
        "#section",
        "mailto:someone@qtest.localhost",
        "javascript:void(0)",
        "  images\\photo%2Ejpg  ",
        "HTTP://WWW.QTEST.LOCALHOST:80/A/./B/../C",
    };
    std::vector<std::string> links;
    for (size_t i = 0; links.size() < 1000; ++i)
        links.push_back(samples[i % std::size(samples)] + (i % 3 == 0 ? std::to_string(i) : ""));
    return links;
}

// Reports the time per link as "per_link" (seconds, so "250n" is 250 ns).
void RunMix(benchmark::State& state, UrlMode mode, bool combine)
{
    const std::vector<std::string> links = LinkMix();
    for (auto _ : state)
        for (const std::string& link : links)
            benchmark::DoNotOptimize(combine ? CombineUrl(kBase, link, mode) : CanonicalizeUrl(link, mode));
    state.counters["per_link"] = benchmark::Counter(
        static_cast<double>(links.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CombineUrl_Decode(benchmark::State& state)
{
    RunMix(state, UrlMode::Decode, true);
}

void BM_CombineUrl_Encode(benchmark::State& state)
{
    RunMix(state, UrlMode::Encode, true);
}

void BM_CanonicalizeUrl_Decode(benchmark::State& state)
{
    RunMix(state, UrlMode::Decode, false);
}

// n escapes "%41" in a path: refused for its length, in time linear in n.
void BM_CanonicalizeUrl_Escapes(benchmark::State& state)
{
    std::string url = "http://h/";
    for (int64_t i = 0; i < state.range(0); ++i)
        url += "%41";
    for (auto _ : state)
        benchmark::DoNotOptimize(CanonicalizeUrl(url, UrlMode::Decode));
    state.SetComplexityN(state.range(0));
}

// n segments "../" resolved against a base: time linear in n.
void BM_CombineUrl_DotSegments(benchmark::State& state)
{
    std::string reference;
    for (int64_t i = 0; i < state.range(0); ++i)
        reference += "a/../";
    for (auto _ : state)
        benchmark::DoNotOptimize(CombineUrl(kBase, reference, UrlMode::Decode));
    state.SetComplexityN(state.range(0));
}

void BM_EncodeForWire(benchmark::State& state)
{
    const std::string url = "http://b\xC3\xBC"
                            "cher.qtest.localhost/caf\xC3\xA9 menu.html?q=\"x\"";
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeForWire(url));
}

} // namespace

BENCHMARK(BM_CombineUrl_Decode);
BENCHMARK(BM_CombineUrl_Encode);
BENCHMARK(BM_CanonicalizeUrl_Decode);
BENCHMARK(BM_CanonicalizeUrl_Escapes)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_CombineUrl_DotSegments)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_EncodeForWire);
