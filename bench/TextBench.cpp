// Throughput of the escapers and of charset decoding at 64 KiB, 1 MiB and 16 MiB: the
// per-byte rate must not fall with the size (they are used for every page and link).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "foundation/Escape.h"
#include "foundation/TextConvert.h"

namespace {

// Repeats a sample up to the size, cut at a sample boundary so UTF-8 stays valid.
std::string Repeat(std::string_view sample, size_t size)
{
    std::string out;
    out.reserve(size + sample.size());
    while (out.size() < size)
        out.append(sample);
    return out;
}

// Page text: words, markup characters, line ends and accented letters.
const std::string_view kPageSample =
    "Caf\xC3\xA9 & cr\xC3\xA8me <b>br\xC3\xBBl\xC3\xA9" "e</b> costs 5\xE2\x82\xAC, \"fresh\" 'daily'.\r\n\t";
const std::string_view kAddressSample = "http://www.example.com/caf\xC3\xA9/page.htm?a=1&b='x'#top ";
const std::string_view kWesternSample = "Caf\xE9 cr\xE8me br\xFBl\xE9" "e costs 5\x80, fresh daily. ";

void SetBytes(benchmark::State& state, size_t size)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_XmlEscape(benchmark::State& state)
{
    const std::string text = Repeat(kPageSample, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XmlEscape(text));
    SetBytes(state, text.size());
}

void BM_XmlEscapeUrl(benchmark::State& state)
{
    const std::string text = Repeat(kAddressSample, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XmlEscapeUrl(text));
    SetBytes(state, text.size());
}

void BM_EscapeUrlForHtml(benchmark::State& state)
{
    const std::string text = Repeat(kAddressSample, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EscapeUrlForHtml(text));
    SetBytes(state, text.size());
}

void BM_CharsetToUtf8_Windows1252(benchmark::State& state)
{
    const std::string text = Repeat(kWesternSample, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CharsetToUtf8("windows-1252", text));
    SetBytes(state, text.size());
}

void BM_CharsetToUtf8_ValidUtf8(benchmark::State& state)
{
    const std::string text = Repeat(kPageSample, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CharsetToUtf8("utf-8", text));
    SetBytes(state, text.size());
}

} // namespace

#define TEXT_SIZES ->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_XmlEscape) TEXT_SIZES;
BENCHMARK(BM_XmlEscapeUrl) TEXT_SIZES;
BENCHMARK(BM_EscapeUrlForHtml) TEXT_SIZES;
BENCHMARK(BM_CharsetToUtf8_Windows1252) TEXT_SIZES;
BENCHMARK(BM_CharsetToUtf8_ValidUtf8) TEXT_SIZES;
