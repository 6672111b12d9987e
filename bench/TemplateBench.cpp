// Template scanning throughput: OutputHeader plus OutputFooter over 5 MB of an ordinary template
// and over 5 MB of "<head " with no '>' (the shape that rescans the rest of the file when the
// scanner has no rule for it). The worst case must stay within three times the ordinary one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/TemplateFile.h"
#include "RepeatText.h"

namespace {

constexpr size_t kSize = 5 * 1024 * 1024;

const std::string_view kOrdinaryLine = "<p class=\"x\">Some text of the page, <b>bold</b> &amp; more.</p>\r\n";

void RunTemplate(benchmark::State& state, const std::string& text)
{
    FILE* sink = std::fopen("/dev/null", "wb");
    // A memory stream keeps the file system out of the measurement.
    CTemplateFile file(CFileHandle(fmemopen(const_cast<char*>(text.data()), text.size(), "rb")));
    for (auto _ : state) {
        file.OutputHeader(sink);
        file.OutputFooter(sink);
    }
    std::fclose(sink);
    // Both passes scan the whole file.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(text.size()));
}

void BM_TemplateOrdinary(benchmark::State& state)
{
    std::string half = Repeat(kOrdinaryLine, kSize / 2);
    RunTemplate(state, "<html><head><title><!--WENDLESCOPE TITLE--></title></head>\r\n" + half +
                           "<!--WENDLESCOPE MAP-->\r\n" + half + "<!--WENDLESCOPE VERSION-->");
}
BENCHMARK(BM_TemplateOrdinary)->Unit(benchmark::kMillisecond);

void BM_TemplateUnclosedHead(benchmark::State& state)
{
    RunTemplate(state, Repeat("<head ", kSize));
}
BENCHMARK(BM_TemplateUnclosedHead)->Unit(benchmark::kMillisecond);

} // namespace
