// The headless pump: the shared pump cases, its queue, its user-interface thread, and the
// pumps built on it.
#include <gtest/gtest.h>

#include "foundation/HeadlessPump.h"
#include "support/MessagePumpContract.h"

namespace {

// Factory handed to the shared MessagePumpContract suite, so its cases run against CHeadlessPump.
std::shared_ptr<IMessagePump> MakeHeadlessPump()
{
    return std::make_shared<CHeadlessPump>();
}

INSTANTIATE_TEST_SUITE_P(Headless, MessagePumpContract, ::testing::Values(&MakeHeadlessPump));

TEST(HeadlessPump, QueueHoldsCopiesUntilDiscarded)
{
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installed(pump);
    // Each text is a temporary that ends while the thread runs, so the 101 entries counted after
    // the join (100 texts and one progress value) are the queue's own copies.
    std::thread poster([] {
        for (int i = 0; i < 100; ++i)
            SetStatusText(std::string(600, 'q'));
        SetProgress(10);
    });
    poster.join();
    EXPECT_EQ(pump->QueuedCount(), 101u);
    // Discarding empties the queue without pumping any entry.
    DiscardStatusMessages();
    EXPECT_EQ(pump->QueuedCount(), 0u);
}

TEST(HeadlessPump, OnlyTheCreatingThreadIsTheUserInterfaceThread)
{
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installed(pump);
    // The test thread, which created and installed the pump, is the UI thread; a second thread is
    // not.
    EXPECT_TRUE(IsUiThread());
    bool elsewhere = true;
    std::thread other([&] { elsewhere = IsUiThread(); });
    other.join();
    EXPECT_FALSE(elsewhere);
}

TEST(HeadlessPump, NoPumpMeansNoUserInterfaceThreadAndDroppedStatus)
{
    // With no pump, no thread is the UI thread. Status and progress calls are dropped before
    // reaching the sink, and PumpMessages returns.
    CScopedMessagePump none(nullptr);
    CRecordingStatusSink sink;
    CScopedStatusSink scope(&sink);
    EXPECT_FALSE(IsUiThread());
    SetStatusText("dropped");
    SetProgress(50);
    PumpMessages(-1);
    EXPECT_TRUE(sink.Entries().empty());
}

TEST(HeadlessPump, OneSecondPumpDeliversAndEndsOnStop)
{
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installed(pump);
    CRunState state;
    CScopedRunState stateScope(state);
    state.Set(kRunChecking);
    CRecordingStatusSink sink;
    CScopedStatusSink sinkScope(&sink);
    // The sink requests a stop when it receives "stop", so delivery itself ends the run.
    sink.onEntry = [](const CRecordingStatusSink::Entry& entry) {
        if (entry.text == "stop")
            RequestStop();
    };
    std::thread poster([] { SetStatusText("stop"); });
    poster.join();
    // The text posted from the other thread is delivered during this pump, and the stop it causes
    // leaves the run state at kRunStopping.
    PumpMessagesForOneSecond();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"stop"});
    EXPECT_EQ(state.Get(), kRunStopping);
    PumpMessagesForOneSecond(); // returns at once in run state 4
}

TEST(HeadlessPump, IdleProcessingRunsUntilItAsksForNoMore)
{
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installed(pump);
    std::vector<long> counts;
    // The handler is called with counts rising from 0 for as long as it returns true. It returns
    // true for 0 and 1 and false at 2, which gives three calls.
    SetIdleHandler([&](long count) {
        counts.push_back(count);
        return count < 2;
    });
    PumpMessages(-1);
    SetIdleHandler(nullptr);
    EXPECT_EQ(counts, (std::vector<long>{0, 1, 2}));
    // Not on other threads.
    counts.clear();
    SetIdleHandler([&](long count) {
        counts.push_back(count);
        return false;
    });
    // PumpMessages on another thread does not call the idle handler.
    std::thread other([] { PumpMessages(-1); });
    other.join();
    SetIdleHandler(nullptr);
    EXPECT_TRUE(counts.empty());
}

} // namespace
