// Throughput of the escapers and of charset decoding at 64 KiB, 1 MiB and 16 MiB: the
// per-byte rate must not fall with the size (they are used for every page and link).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "foundation/Escape.h"
#include "foundation/TextConvert.h"
#include "RepeatText.h"

namespace {

// Page text: words, markup characters, line ends and accented letters.
const std::string_view kPageSample = "Caf\xC3\xA9 & cr\xC3\xA8me <b>br\xC3\xBBl\xC3\xA9"
                                     "e</b> costs 5\xE2\x82\xAC, \"fresh\" 'daily'.\r\n\t";
const std::string_view kAddressSample = "http://www.example.com/caf\xC3\xA9/page.htm?a=1&b='x'#top ";
const std::string_view kWesternSample = "Caf\xE9 cr\xE8me br\xFBl\xE9"
                                        "e costs 5\x80, fresh daily. ";

// Runs one conversion over the sample repeated to the benchmark's size.
template <typename Convert> void RunOverText(benchmark::State& state, std::string_view sample, Convert convert)
{
    const std::string text = Repeat(sample, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(convert(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_XmlEscape(benchmark::State& state)
{
    RunOverText(state, kPageSample, [](std::string_view t) { return XmlEscape(t); });
}

void BM_XmlEscapeUrl(benchmark::State& state)
{
    RunOverText(state, kAddressSample, [](std::string_view t) { return XmlEscapeUrl(t); });
}

void BM_EscapeUrlForHtml(benchmark::State& state)
{
    RunOverText(state, kAddressSample, [](std::string_view t) { return EscapeUrlForHtml(t); });
}

void BM_CharsetToUtf8_Windows1252(benchmark::State& state)
{
    RunOverText(state, kWesternSample, [](std::string_view t) { return CharsetToUtf8("windows-1252", t); });
}

void BM_CharsetToUtf8_ValidUtf8(benchmark::State& state)
{
    RunOverText(state, kPageSample, [](std::string_view t) { return CharsetToUtf8("utf-8", t); });
}

} // namespace

#define TEXT_SIZES ->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_XmlEscape) TEXT_SIZES;
BENCHMARK(BM_XmlEscapeUrl) TEXT_SIZES;
BENCHMARK(BM_EscapeUrlForHtml) TEXT_SIZES;
BENCHMARK(BM_CharsetToUtf8_Windows1252) TEXT_SIZES;
BENCHMARK(BM_CharsetToUtf8_ValidUtf8) TEXT_SIZES;
