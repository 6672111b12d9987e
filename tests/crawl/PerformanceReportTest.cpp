// The performance report: its lines from injected timer totals against a golden file, and the
// 64-bit millisecond conversion.
#include <gtest/gtest.h>

#include "crawl/PerformanceReport.h"
#include "support/ObjStreamDocs.h"

namespace {

std::string FixturePath(const std::string& name)
{
    return std::string(QV_SOURCE_DIR) + "/tests/crawl/fixture/" + name;
}

} // namespace

TEST(PerformanceReport, MillisecondsInSixtyFourBits)
{
    EXPECT_EQ(PerfTimerMillisecs({0, 1'999'999}), 1);
    EXPECT_EQ(PerfTimerMillisecs({0, 3'000'000'000'000'000}), 3'000'000'000);
    EXPECT_EQ(PerfTimerMillisecs({0, 5'000}, 10'000), 500) << "ten-kilohertz counter: ticks of 0.1 ms";
    EXPECT_EQ(PerfTimerMillisecs({0, 5'000}, 0), 0) << "no counter";
    EXPECT_EQ(PerfTimerMillisecs({0, 5'000}, 999), 0);
}

TEST(PerformanceReport, LinesInReportOrder)
{
    PerformanceTimings timings;
    timings.crawl.total = 12'345'678'901;
    // Field order Traverse .. Thumb: 1 to 9 seconds, so the report order shows.
    for (size_t i = 0; i < kWebTimerCount; ++i)
        timings.web[i].total = static_cast<int64_t>(i + 1) * 1'000'000'000;
    timings.download.total = 3'000'000'000'000'000; // beyond 32 bits in milliseconds
    timings.rules = {{"ErrAltText", {7, 250'000'000}}, {"ErrTitle", {9, 1'750'000'000}}};
    std::string text;
    for (const std::string& line : FormatPerformanceReport(timings))
        text += line;
    objstream_test::ExpectCheckedInFile(FixturePath("performance_report.txt"), text);
}
