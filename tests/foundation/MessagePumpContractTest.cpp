// What every event pump must do: the shared cases of MessagePumpContract
// (support/MessagePumpContract.h), instantiated by each pump's test file with a factory of its pump.
#include "support/MessagePumpContract.h"

TEST_P(MessagePumpContract, DiscardDropsEveryQueuedStatusAndProgress)
{
    FromOtherThread([] {
        for (int i = 0; i < 5; ++i)
            SetStatusText("text " + std::to_string(i));
        SetProgress(40);
        // A flood: only what is queued is held, and the discard frees it all.
        for (int i = 0; i < 2000; ++i)
            SetStatusText(std::string(300, 'f'));
    });
    DiscardStatusMessages();
    PumpMessages(-1);
    EXPECT_TRUE(m_sink.Entries().empty());
}

TEST_P(MessagePumpContract, PostedNullTextIsIgnored)
{
    FromOtherThread([] {
        SetStatusText(nullptr);
        SetStatusText("after");
    });
    PumpMessages(-1);
    EXPECT_EQ(m_sink.Texts(), std::vector<std::string>{"after"});
}

TEST_P(MessagePumpContract, PostedTextsAreCutAtACharacterBoundary)
{
    const struct {
        std::string text;
        size_t arrives;
    } cases[] = {
        {std::string(600, 'a'), 511},
        {std::string(511, 'a'), 511},
        {std::string(510, 'a') + "\xC3\xA9" + "tail", 510},     // 2-byte character across byte 511
        {std::string(509, 'a') + "\xE2\x82\xAC" + "tail", 509}, // 3-byte character across byte 511
        {std::string(600, '\xFF'), 511},                        // invalid bytes are single units
        {std::string(510, 'a') + "\xF0\x9F\x98", 510},          // cut sequence at the very end
        {"", 0},
    };
    for (const auto& c : cases) {
        m_sink.Clear();
        FromOtherThread([&] { SetStatusText(c.text); });
        PumpMessages(-1);
        if (c.arrives == 0) {
            // An empty text on the user-interface thread stands for the idle text.
            ASSERT_EQ(m_sink.Texts().size(), 1u);
            continue;
        }
        ASSERT_EQ(m_sink.Texts().size(), 1u) << c.text.size();
        EXPECT_EQ(m_sink.Texts()[0], c.text.substr(0, c.arrives));
    }
}

TEST_P(MessagePumpContract, TextsPostedFromOneReusedBufferArriveUnchanged)
{
    FromOtherThread([] {
        char buffer[64];
        for (const char* text : {"first text", "second", "third and longest text"}) {
            std::strcpy(buffer, text);
            SetStatusText(buffer, kStatusPaneStats);
        }
        std::strcpy(buffer, "overwritten");
    });
    PumpMessages(-1);
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"first text", "second", "third and longest text"}));
    for (const auto& entry : m_sink.Entries())
        EXPECT_EQ(entry.paneId, kStatusPaneStats);
}

TEST_P(MessagePumpContract, PumpWithoutLimitReturnsOnceTheQueueIsEmpty)
{
    // Progress last: shown on the user-interface thread it discards what is still queued.
    FromOtherThread([] {
        SetStatusText("one");
        SetStatusText("two");
        SetProgress(30, 7);
    });
    PumpMessages(-1);
    ASSERT_EQ(m_sink.Entries().size(), 3u);
    EXPECT_EQ(m_sink.Entries()[0].text, "one");
    EXPECT_EQ(m_sink.Entries()[1].text, "two");
    EXPECT_TRUE(m_sink.Entries()[2].isProgress);
    EXPECT_EQ(m_sink.Entries()[2].percent, 30);
    EXPECT_EQ(m_sink.Entries()[2].extra, 7);
    PumpMessages(-1); // an empty queue returns too
    EXPECT_EQ(m_sink.Entries().size(), 3u);
}

TEST_P(MessagePumpContract, ADeliveredProgressDropsWhatIsStillQueued)
{
    // Shown on the user-interface thread, progress discards the queued messages first.
    FromOtherThread([] {
        SetStatusText("before");
        SetProgress(30);
        SetStatusText("dropped");
        SetProgress(40);
    });
    PumpMessages(-1);
    EXPECT_EQ(m_sink.Texts(), std::vector<std::string>{"before"});
    EXPECT_EQ(m_sink.Percents(), std::vector<int>{30});
}

TEST_P(MessagePumpContract, StoppingOrExitingHoldsMessagesUntilIdle)
{
    for (int state : {kRunStopping, kRunExiting}) {
        m_sink.Clear();
        m_runState.Set(state);
        FromOtherThread([] { SetStatusText("held"); });
        PumpMessages(-1);
        PumpMessages(50);
        EXPECT_TRUE(m_sink.Entries().empty()) << state;
        m_runState.Set(kRunIdle);
        PumpMessages(-1);
        EXPECT_EQ(m_sink.Texts(), std::vector<std::string>{"held"}) << state;
    }
}

TEST_P(MessagePumpContract, TimedPumpReturnsWhileTheHandlerKeepsPosting)
{
    int handled = 0;
    m_sink.onEntry = [&](const CRecordingStatusSink::Entry&) {
        ++handled;
        m_pump->PostStatus(kStatusPaneMessage, std::string("again"));
    };
    m_pump->PostStatus(kStatusPaneMessage, std::string("first"));
    PumpMessages(50);
    EXPECT_GE(handled, 1);
}

TEST_P(MessagePumpContract, WorkerStatusArrivesDuringTheWaitInOrder)
{
    const std::vector<std::string> sent{"1", "2", "3", "4", "5"};
    Signal allArrived;
    m_sink.onEntry = [&](const CRecordingStatusSink::Entry&) {
        if (m_sink.Texts().size() == sent.size())
            allArrived.Raise();
    };
    std::atomic<bool> sawDelivery{false};
    FunctionWorker worker([&] {
        for (const auto& text : sent)
            SetStatusText(text);
        // Ends only once the waiting thread has delivered them.
        sawDelivery = allArrived.Wait();
    });
    CWorkerThread::RunThread(worker, -1);
    EXPECT_TRUE(sawDelivery);
    EXPECT_EQ(m_sink.Texts(), sent);
}

TEST_P(MessagePumpContract, StopPressedDuringTheWaitAbortsOnce)
{
    for (int limitMs : {-1, 50}) {
        m_runState.Set(kRunChecking);
        m_sink.Clear();
        // The stop happens inside the pump, on the user-interface thread, as a click would.
        m_sink.onEntry = [](const CRecordingStatusSink::Entry& entry) {
            if (entry.text == "stop")
                RequestStop();
        };
        std::atomic<int> aborts{0};
        Signal aborted;
        std::atomic<bool> ran{false};
        const auto start = std::chrono::steady_clock::now();
        FunctionWorker worker(
            [&] {
                SetStatusText("stop");
                ran = aborted.Wait();
                // Keep going well past the limit, so that both reasons hold over many steps.
                if (limitMs >= 0)
                    std::this_thread::sleep_until(start + std::chrono::milliseconds(limitMs + 300));
            },
            [&] {
                ++aborts;
                aborted.Raise();
            });
        CWorkerThread::RunThread(worker, limitMs);
        EXPECT_TRUE(ran) << limitMs;
        EXPECT_EQ(aborts, 1) << limitMs;
        EXPECT_EQ(m_runState.Get(), kRunStopping);
        m_sink.onEntry = nullptr;
    }
}
