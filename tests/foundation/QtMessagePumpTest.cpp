// The Qt event pump under a QCoreApplication without a display: the shared pump cases, a quit
// requested during a wait, and the QTimer one-shot timer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "foundation/MessagePumps.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "foundation/WorkerThread.h"
#include "platform/QtMessagePump.h"
#include "platform/QtOneShotTimer.h"
#include "support/MessagePumpContract.h"
#include "support/TestWorkers.h"

namespace {

// One application object for the whole test program, made on the test thread.
QCoreApplication& App()
{
    // argc and argv are static because a QCoreApplication keeps referring to them for as long as
    // it exists. The application itself is built once, on the first call, and is never deleted.
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QCoreApplication(argc, argv);
    }();
    return *app;
}

std::shared_ptr<IMessagePump> MakeQtPump()
{
    // Makes sure the application exists before the pump is created.
    App();
    return CreateQtMessagePump();
}

// Runs every case of the shared pump contract with pumps made by MakeQtPump.
INSTANTIATE_TEST_SUITE_P(Qt, MessagePumpContract, ::testing::Values(&MakeQtPump));

// Processes events until done() holds (with a generous cap against a hang).
bool ProcessUntil(const std::function<bool()>& done)
{
    QTimer cap;
    cap.setSingleShot(true);
    // The cap is a pending Qt timer, so its expiry is itself an event. It wakes the blocking
    // processEvents call below and makes isActive false, which ends the loop with false after 20
    // seconds.
    cap.start(20000);
    while (!done()) {
        if (!cap.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

TEST(QtMessagePump, AQuitDuringAWaitIsNotLost)
{
    App();
    CScopedMessagePump pump(MakeQtPump());
    CRunState runState;
    CScopedRunState stateScope(runState);
    runState.Set(kRunIdle);
    CRecordingStatusSink sink;
    CScopedStatusSink sinkScope(&sink);

    std::vector<std::string> order;
    Signal quitRequested;
    // Only the "quit now" entry acts: it asks the application to quit, records that, then raises
    // the signal the worker waits on.
    sink.onEntry = [&](const CRecordingStatusSink::Entry& entry) {
        if (entry.text != "quit now")
            return;
        QCoreApplication::quit();
        order.push_back("quit requested");
        quitRequested.Raise();
    };
    // Posted with zero delay so the worker runs only once exec has started its loop; RunThread
    // then waits while the worker's status text leads the sink to call quit.
    QTimer::singleShot(0, [&] {
        std::atomic<bool> sawQuit{false};
        FunctionWorker worker([&] {
            SetStatusText("quit now");
            sawQuit = quitRequested.Wait();
        });
        CWorkerThread::RunThread(worker, -1);
        order.push_back(sawQuit ? "wait returned after the quit" : "wait returned without the quit");
    });
    int result = QCoreApplication::exec();
    order.push_back("exec returned");
    EXPECT_EQ(result, 0);
    // The expected order needs the quit to be asked for before RunThread returns, the worker to
    // see the signal, and exec to end after that with 0, so a quit asked for during the wait still
    // ends the loop.
    EXPECT_EQ(order, (std::vector<std::string>{"quit requested", "wait returned after the quit", "exec returned"}));
}

TEST(QtOneShotTimer, FiresOnceCancelsAndRestarts)
{
    App();
    auto timer = CreateQtOneShotTimer();
    std::vector<std::string> fired;

    timer->Start(1, [&] { fired.push_back("first"); });
    ASSERT_TRUE(ProcessUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, std::vector<std::string>{"first"});

    // A cancelled start never fires; a restart replaces the pending one.
    fired.clear();
    timer->Start(1, [&] { fired.push_back("cancelled"); });
    timer->Cancel();
    timer->Start(5, [&] { fired.push_back("replaced"); });
    timer->Start(10, [&] { fired.push_back("latest"); });
    ASSERT_TRUE(ProcessUntil([&] { return !fired.empty(); }));
    // After the first firing, wait 50 more milliseconds so that the 5 ms start, had it survived
    // the restart, would also have fired.
    bool sentinel = false;
    QTimer::singleShot(50, [&] { sentinel = true; });
    ASSERT_TRUE(ProcessUntil([&] { return sentinel; }));
    EXPECT_EQ(fired, std::vector<std::string>{"latest"});
}

} // namespace
