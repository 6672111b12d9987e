// Performance timers run only while the debug log is on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "foundation/DebugLog.h"
#include "foundation/PerfTimer.h"

TEST(PerfTimerTest, IdleWhileTheLogIsOff)
{
    DisableLogging();
    // Nonzero starting values show that starting and stopping leave both fields untouched while
    // logging is off.
    PerfTimer timer{7, 11};
    StartPerfTimer(timer);
    StopPerfTimer(timer);
    EXPECT_EQ(timer.start, 7);
    EXPECT_EQ(timer.total, 11);
}

TEST(PerfTimerTest, AddsElapsedTicksWhileTheLogIsOn)
{
    char folder[] = "/tmp/qvperftestXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The log is pointed at a new temporary folder before it is enabled, and the folder is removed
    // at the end.
    setenv("QUORVALE_LOG_DIR", folder, 1);
    EnableLogging(LOG_TIMINGS);

    PerfTimer timer;
    StartPerfTimer(timer);
    EXPECT_NE(timer.start, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    StopPerfTimer(timer);
    const int64_t first = timer.total;
    EXPECT_GE(first, 2 * kPerfCounterFrequency / 1000);
    StartPerfTimer(timer);
    StopPerfTimer(timer);
    // A further start and stop adds to total rather than replacing it.
    EXPECT_GE(timer.total, first);

    DisableLogging();
    unsetenv("QUORVALE_LOG_DIR");
    std::filesystem::remove_all(folder);
}
