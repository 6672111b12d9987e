// The status and progress bridge on the user-interface thread: progress sub-ranges, the ignored
// percentages, the idle text, formatted texts and the time-remaining line.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"

namespace {

// Each test gets its own headless pump, run state and recording sink through scoped installers.
// The progress range is reset in both the constructor and the destructor, so no test inherits a
// sub-range from another.
class StatusBridgeTest : public ::testing::Test {
protected:
    StatusBridgeTest() { ResetProgressRange(); }
    ~StatusBridgeTest() override { ResetProgressRange(); }

    // Each object is declared before the scope that installs it, so it is built first and outlives
    // its scope, which is destroyed in reverse order.
    std::shared_ptr<CHeadlessPump> m_pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump m_installed{m_pump};
    CRunState m_runState;
    CScopedRunState m_stateScope{m_runState};
    CRecordingStatusSink m_sink;
    CScopedStatusSink m_sinkScope{&m_sink};
};

TEST_F(StatusBridgeTest, SubRangesShareWhatIsLeftAndNeverMoveBack)
{
    SetProgressRange(0, 10);
    ReportProgress(50);
    // 50 percent of the range 0 to 10 shows as 5.
    EXPECT_EQ(m_sink.Percents(), std::vector<int>{5});

    SetProgressRange(30, 100);
    ProgressRange range = GetProgressRange();
    EXPECT_EQ(range.low, 33); // 5 + 95 * 30 / 100
    EXPECT_EQ(range.high, 100);
    // 20 percent of 33 to 100 is 33 + 67 * 20 / 100 = 46.
    ReportProgress(20);
    ReportProgress(10); // would be 39: the bar stays at 46
    ReportProgress(100);
    EXPECT_EQ(m_sink.Percents(), (std::vector<int>{5, 46, 46, 100}));

    // Resetting sets the range's last value back to 0 and shows 0, even though the bar otherwise
    // never moves back.
    ResetProgress();
    EXPECT_EQ(GetProgressRange().last, 0);
    EXPECT_EQ(m_sink.Percents().back(), 0);
    EXPECT_EQ(GetShownProgress(), 0);
}

TEST_F(StatusBridgeTest, APercentageAbove100IsIgnored)
{
    SetProgress(40);
    // 101 and 1000 add no entry and leave the shown value at 40. 100 is the highest value taken.
    SetProgress(101);
    SetProgress(1000);
    EXPECT_EQ(m_sink.Percents(), std::vector<int>{40});
    EXPECT_EQ(GetShownProgress(), 40);
}

TEST_F(StatusBridgeTest, ShowingProgressDropsStaleQueuedMessages)
{
    // These calls come from a worker thread, so they are queued for the user-interface thread
    // instead of being shown at once.
    std::thread worker([] {
        SetStatusText("stale");
        SetProgress(10);
    });
    worker.join();
    // A direct show on the user-interface thread discards the queued text and percentage, so the
    // pump that follows finds nothing to show.
    SetProgress(60);
    PumpMessages(-1);
    EXPECT_TRUE(m_sink.Texts().empty());
    EXPECT_EQ(m_sink.Percents(), std::vector<int>{60});
}

TEST_F(StatusBridgeTest, EmptyTextsShowTheIdleText)
{
    // A null or empty text shows the idle text, and it still goes to the pane that was named.
    m_runState.SetIdleStatusText("Ready");
    SetStatusText(nullptr);
    SetStatusText("", kStatusPaneStats);
    SetStatusText("own");
    SetStatusTextId(kIdsDone);
    SetStatusTextId(1); // no such string: nothing
    ShowStatusText("shown");
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"Ready", "Ready", "own", "Done", "shown"}));
    EXPECT_EQ(m_sink.Entries()[1].paneId, kStatusPaneStats);
}

TEST_F(StatusBridgeTest, FormattedTextsGoToTheirPanesCutAtACharacterBoundary)
{
    ShowStatusFormat(kIdsAnalyzingLink, 7);
    std::string name = std::string(503, 'n') + "\xE2\x82\xAC"; // "Saving " + 503 bytes ends inside the euro sign
    ShowProgressTextFormat(kIdsSaving, name.c_str());
    ShowStatusFormat(1, 3); // no such string: nothing
    ASSERT_EQ(m_sink.Entries().size(), 2u);
    EXPECT_EQ(m_sink.Entries()[0].text, "Analyzing link 7");
    EXPECT_EQ(m_sink.Entries()[0].paneId, kStatusPaneMessage);
    // "Saving " plus 503 bytes is 510 bytes. The three-byte euro sign would cross the limit, so it
    // is dropped whole rather than cut partway, keeping the text valid UTF-8.
    EXPECT_EQ(m_sink.Entries()[1].text, "Saving " + std::string(503, 'n'));
    EXPECT_EQ(m_sink.Entries()[1].paneId, kStatusPaneStats);
}

TEST(StatusBridge, FormatDurationShowsTotalHours)
{
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},       {59, "00:59"},       {3599, "59:59"},       {3600, "01:00:00"},
        {3661, "01:01:01"}, {90000, "25:00:00"}, {360000, "100:00:00"}, {-5, "00:00"},
    };
    // Below one hour the text is minutes:seconds. From one hour on it is total hours, not wrapped
    // at 24 and not limited to two digits. Negative values clamp to 00:00.
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST_F(StatusBridgeTest, TimeRemainingHasATenSecondFloorAndNeverDividesByZero)
{
    const struct {
        long found, visited;
        int64_t elapsed;
        const char* remaining;
    } cases[] = {
        {100, 20, 30, "02:00"}, {21, 20, 30, "00:10"},
        {5, 0, 3, "00:12"},                                             // visited 0 counts as 1 in the estimate
        {10, 20, 30, "00:10"},  {2000000, 1, 100000, "55555527:46:40"}, // 64-bit arithmetic
    };
    // The estimate is (found - visited) * elapsed / visited, with visited taken as at least 1, and
    // floored at ten seconds. So 80 * 30 / 20 = 120 s gives 02:00, and 4 * 3 / 1 = 12 s gives
    // 00:12. 1999999 * 100000 s needs 64 bits.
    for (const auto& c : cases) {
        m_sink.Clear();
        ShowTimeRemaining(c.found, c.visited, c.elapsed);
        ASSERT_EQ(m_sink.Entries().size(), 1u);
        EXPECT_EQ(m_sink.Entries()[0].paneId, kStatusPaneStats);
        EXPECT_EQ(m_sink.Entries()[0].text, "Pages Found: " + std::to_string(c.found) +
                                                "  Visited: " + std::to_string(c.visited) + "  \n(about " +
                                                c.remaining + " remaining)");
    }
}

// The worker resets the sub-range every tenth step while the user-interface thread pumps. The
// shown percentages must still never decrease.
TEST_F(StatusBridgeTest, WorkersReportProgressWhileTheUserInterfaceShowsIt)
{
    // Run under ThreadSanitizer to check the lock of the sub-range.
    SetProgressRange(0, 100);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i <= 100; ++i) {
            ReportProgress(i);
            if (i % 10 == 0)
                SetProgressRange(0, 100);
        }
        done = true;
    });
    while (!done) {
        // Reporting 0 from the user-interface thread on each pass would lower the bar if the
        // never-move-back rule did not hold.
        ReportProgress(0);
        PumpMessages(-1);
        std::this_thread::yield();
    }
    worker.join();
    PumpMessages(-1);
    const std::vector<int> shown = m_sink.Percents();
    ASSERT_FALSE(shown.empty());
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LE(shown[i - 1], shown[i]) << i;
    // The last shown value cannot exceed the highest value the range has recorded.
    EXPECT_LE(shown.back(), GetProgressRange().last);
}

} // namespace
