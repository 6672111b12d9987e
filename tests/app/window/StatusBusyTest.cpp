// Status panes, progress and the busy dialog of the main window.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <thread>

#include "WindowTestSupport.h"
#include "foundation/StatusBridge.h"

namespace {

using window_test::PumpUntil;
using window_test::WindowApp;

TEST(FrameStatus, PanesShowOnePlainLine)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    QLabel* message = frame.Pane(kStatusPaneMessage);
    QLabel* stats = frame.Pane(kStatusPaneStats);
    const int width = frame.width();

    // From a worker: cut to at most 511 bytes of whole characters.
    const std::string posted = std::string(510, 'a') + "\xC3\xA9" + std::string(88, 'b');
    std::thread([&] { SetStatusText(posted.c_str()); }).join();
    ASSERT_TRUE(PumpUntil([&] { return !message->text().isEmpty(); }));
    EXPECT_EQ(message->text().toStdString(), std::string(510, 'a'));

    // Outside text: plain, one line, never markup; a long one never widens the window.
    SetStatusText("<b>x</b>\x01\r\ny&amp;\xFF");
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), QString::fromUtf8("<b>x</b>  y&amp;\xEF\xBF\xBD"));
    SetStatusText(std::string(100000, 'w'));
    EXPECT_EQ(message->text().size(), 511);
    window_test::ProcessEvents();
    EXPECT_EQ(frame.width(), width);

    // The crawl statistics: one line in the pane, two in the busy dialog.
    ShowTimeRemaining(100, 20, 30);
    EXPECT_EQ(stats->text(), "Pages Found: 100  Visited: 20   (about 02:00 remaining)");
    EXPECT_EQ(frame.BusyDialog().TextLabel()->text(), "Pages Found: 100  Visited: 20  \n(about 02:00 remaining)");
}

TEST(FrameStatus, ProgressShowsAboveZero)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    QProgressBar* bar = frame.ProgressBar();
    QProgressBar* busy = frame.BusyDialog().ProgressBar();
    SetProgress(40);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(busy->value(), 40);
    SetProgress(0);
    EXPECT_FALSE(bar->isVisible());
    SetProgress(101);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(busy->value(), 0);
    // Progress repaints; it never dispatches the events that wait (a close, a second command).
    bool dispatched = false;
    QTimer::singleShot(0, [&] { dispatched = true; });
    EnterCrawlingState();
    SetProgress(50);
    frame.BusyDialog().SetProgress(70);
    EXPECT_FALSE(dispatched);
    LeaveCrawlingState();
    SetProgress(0);
    window_test::ProcessEvents();
    EXPECT_TRUE(dispatched);
    // From a worker, through the event queue.
    std::thread([] { SetProgress(60); }).join();
    ASSERT_TRUE(PumpUntil([&] { return bar->value() == 60; }));
    EXPECT_TRUE(bar->isVisible());
}

TEST(FrameBusyDialog, DelayedShow)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    CBusyDlg& busy = frame.BusyDialog();
    ManualTimer& timer = app.BusyTimer();

    // A modal operation shorter than the delay never shows it.
    int previous = EnterModalState(true);
    timer.Advance(1999);
    EXPECT_FALSE(busy.isVisible());
    LeaveModalState(previous);
    timer.Advance(5000);
    EXPECT_FALSE(busy.isVisible());

    // A stop during a check shows it after a second.
    EnterCrawlingState();
    EXPECT_TRUE(busy.isVisible()) << "a check shows it at once";
    busy.HideNow();
    RequestStop();
    timer.Advance(999);
    EXPECT_FALSE(busy.isVisible());
    timer.Advance(1);
    EXPECT_TRUE(busy.isVisible());
    LeaveCrawlingState();
    EXPECT_FALSE(busy.isVisible());

    // Under a modal dialog the pending show does nothing.
    previous = EnterModalState(true);
    QDialog modal(&frame);
    QTimer::singleShot(0, &modal, [&] {
        timer.Advance(2000);
        EXPECT_FALSE(busy.isVisible());
        modal.reject();
    });
    modal.exec();
    EXPECT_FALSE(busy.isVisible());
    LeaveModalState(previous);

    // Shown while idle, it hides itself.
    ASSERT_EQ(GetRunState(), kRunIdle);
    busy.show();
    EXPECT_TRUE(PumpUntil([&] { return !busy.isVisible(); }));
}

TEST(FrameBusyDialog, StopOnlyWhileChecking)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CBusyDlg& busy = app.Frame()->BusyDialog();
    for (int state = kRunStarting; state <= kRunModal; ++state) {
        busy.UpdateControls(state);
        EXPECT_EQ(busy.StopButton()->isEnabled(), state == kRunChecking || state == kRunUnused) << state;
    }
    // Stop asks the check to stop.
    EnterCrawlingState();
    app.Frame()->RefreshCommands();
    ASSERT_TRUE(busy.StopButton()->isEnabled());
    busy.StopButton()->click();
    EXPECT_EQ(GetRunState(), kRunStopping);
    LeaveCrawlingState();
}

} // namespace
