// The close path and the placement of the main window.
#include <gtest/gtest.h>

#include <QScreen>
#include <QStatusBar>

#include "WindowTestSupport.h"
#include "app/CommandRegistry.h"
#include "app/MapDoc.h"
#include "crawl/DialogCloser.h"
#include "crawl/Web.h"
#include "foundation/MessagePumps.h"
#include "foundation/Prefs.h"
#include "foundation/ProfileSettings.h"
#include "platform/QuietMode.h"
#include "support/TempDir.h"

namespace {

using window_test::ModalAnswers;
using window_test::PumpUntil;
using window_test::WindowApp;

// A modified check of a one-page local site (so that closing asks to save it).
void MakeModifiedCheck(CMapDoc& document, TempDir& dir)
{
    // An ASSERT failure in this helper returns only from the helper; the calling test goes on.
    std::string page = dir.Write("index.htm", "<html><head><title>I</title></head><body>i</body></html>");
    ASSERT_EQ(document.Build(("file://" + page).c_str(), 4), 1);
    ASSERT_TRUE(document.IsModified());
}

TEST(FrameClose, NothingWhileStartingOrBusy)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    // In both states the close is ignored: the window stays, no close is pending and the run state
    // is unchanged. The state is set back to idle after the loop.
    for (int state : {kRunStarting, kRunModal}) {
        SetRunState(state);
        frame.close();
        window_test::ProcessEvents();
        EXPECT_TRUE(frame.isVisible());
        EXPECT_FALSE(frame.IsClosePending());
        EXPECT_EQ(GetRunState(), state);
    }
    SetRunState(kRunIdle);
}

TEST(FrameClose, IdleAndUnmodifiedWritesThePlacementAndEnds)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    // A known geometry and a hidden status bar give the placement written on close values to
    // compare.
    frame.setGeometry(30, 40, 700, 500);
    frame.statusBar()->hide();
    // ModalAnswers records each message box. An empty record means closing asked nothing.
    ModalAnswers answers;
    frame.close();
    // The close completes through events; ClosedWith holds the exit code once it has.
    ASSERT_TRUE(PumpUntil([&] { return frame.ClosedWith().has_value(); }));
    EXPECT_EQ(*frame.ClosedWith(), 0);
    EXPECT_TRUE(answers.Boxes().empty());
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(GetRunState(), kRunExiting);
    const QRect normal = frame.normalGeometry();
    // Right and Bottom are stored as edges just past the rectangle. A normal rectangle at 30,40 of
    // 700 by 500 gives Left 30, Right 730 and Bottom 540, one more than QRect::right() and
    // bottom().
    EXPECT_EQ(static_cast<int32_t>(GetProfileInt(kMainWindowSection, "Left", 0)), normal.left());
    EXPECT_EQ(static_cast<int32_t>(GetProfileInt(kMainWindowSection, "Right", 0)), normal.left() + normal.width());
    EXPECT_EQ(static_cast<int32_t>(GetProfileInt(kMainWindowSection, "Bottom", 0)), normal.top() + normal.height());
    // Each default differs from the expected value, so a key that was never written fails: for
    // example, Status Bar defaults to 1 but must be 0, and Split Pos defaults to 99.
    EXPECT_EQ(GetProfileInt(kMainWindowSection, "State", 0), 1u);
    EXPECT_EQ(GetProfileInt(kMainWindowSection, "Status Bar", 1), 0u);
    EXPECT_EQ(GetProfileInt(kMainWindowSection, "Toolbar", 0), 1u);
    EXPECT_EQ(GetProfileInt(kMainWindowSection, "Split Pos", 99), 0u);
}

TEST(FrameClose, TheQuestionToSave)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    CMapDoc& document = *app.App().GetDocument();
    TempDir dir;
    MakeModifiedCheck(document, dir);

    // Cancel keeps the window, idle.
    ModalAnswers answers;
    answers.AnswerBox(QMessageBox::Cancel);
    frame.close();
    // Waits until the queued Cancel is used and no close is pending, so the checks see the state
    // after the refusal.
    ASSERT_TRUE(PumpUntil([&] { return answers.AllUsed() && !frame.IsClosePending(); }));
    window_test::ProcessEvents();
    EXPECT_FALSE(frame.ClosedWith().has_value());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(GetRunState(), kRunIdle);
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(answers.Boxes()[0].text, "Do you want to save the site report Untitled?");

    // Without a crawl there is nothing to save: no question.
    FindWeb()->SetCrawlScope(0);
    frame.close();
    ASSERT_TRUE(PumpUntil([&] { return frame.ClosedWith().has_value(); }));
    EXPECT_EQ(answers.Boxes().size(), 1u);
}

TEST(FrameClose, DuringACheckCancelKeepsTheCheck)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    // The crawling state and the dialog closer are started here and stopped at the end, in reverse
    // order.
    EnterCrawlingState();
    StartDialogCloser();
    ModalAnswers answers;
    answers.AnswerBox(QMessageBox::Cancel);
    frame.close();
    ASSERT_TRUE(PumpUntil([&] { return answers.AllUsed(); }));
    window_test::ProcessEvents();
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_NE(answers.Boxes()[0].text.find("still visiting pages"), std::string::npos);
    EXPECT_EQ(answers.Boxes()[0].icon, QMessageBox::Warning);
    // After Cancel the check carries on: still in the checking state, with quiet mode still on.
    EXPECT_EQ(GetRunState(), kRunChecking);
    EXPECT_TRUE(IsQuietMode());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.IsClosePending());
    StopDialogCloser();
    LeaveCrawlingState();
}

TEST(FrameClose, DuringAPumpingCheckTheWindowLivesUntilItReturns)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    // A QPointer shows whether the frame was deleted while the command was pumping events.
    QPointer<CMainFrame> frame = app.Frame();
    ModalAnswers answers;
    answers.AnswerBox(QMessageBox::Ok);
    bool aliveWhenTheCheckEnded = false;
    bool closedWhenTheCheckEnded = true;
    // A check as a command runs it: in the crawling state, pumping events until asked to stop.
    frame->Registry().Register(CommandOwner::Document, 32827, [&] {
        EnterCrawlingState();
        StartDialogCloser();
        // A zero-delay timer makes the close happen on the first pump of the loop. The queued Ok
        // answers its warning, and the run state then turns to exiting, which ends the loop.
        QTimer::singleShot(0, frame, [&] { frame->close(); });
        while (!IsStoppingOrExiting(GetRunState()))
            PumpMessagesForOneSecond();
        // Both values are taken while the check is still running. The window must be alive and not
        // yet closed, because the close finishes only after the command returns.
        aliveWhenTheCheckEnded = !frame.isNull() && frame->isVisible();
        closedWhenTheCheckEnded = frame->ClosedWith().has_value();
        StopDialogCloser();
        LeaveCrawlingState();
    });
    ASSERT_TRUE(frame->Registry().Execute(32827));
    EXPECT_TRUE(aliveWhenTheCheckEnded);
    EXPECT_FALSE(closedWhenTheCheckEnded);
    EXPECT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(GetRunState(), kRunExiting);
    ASSERT_TRUE(PumpUntil([&] { return frame->ClosedWith().has_value(); }));
    EXPECT_EQ(*frame->ClosedWith(), 0);
}

TEST(FrameClose, LogOut)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    CMapDoc& document = *app.App().GetDocument();
    TempDir dir;
    MakeModifiedCheck(document, dir);
    // A person may be asked: Cancel cancels the log-out.
    ModalAnswers answers;
    answers.AnswerBox(QMessageBox::Cancel);
    // Cancel to the save question keeps the session: OnCommitData returns true, and the state
    // stays idle.
    EXPECT_TRUE(frame.OnCommitData(true));
    EXPECT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(GetRunState(), kRunIdle);
    EXPECT_FALSE(frame.ClosedWith().has_value());
    // Without interaction: no question, the restart state kept, closed.
    EXPECT_FALSE(frame.OnCommitData(false));
    EXPECT_EQ(answers.Boxes().size(), 1u);
    EXPECT_TRUE(GetGlobalPrefs().keepRestartState);
    EXPECT_FALSE(GetGlobalPrefs().restartStateFile.Get().empty());
    EXPECT_EQ(GetRunState(), kRunExiting);
    ASSERT_TRUE(PumpUntil([&] { return frame.ClosedWith().has_value(); }));
}

TEST(FramePlacement, StoredPlacements)
{
    // The available size of the primary screen bounds every restored placement and makes the
    // "beyond the screen" case invalid.
    QSize screen = QGuiApplication::primaryScreen()->availableSize();
    struct Case {
        const char* name;
        int32_t left, top, right, bottom;
        uint32_t state;
        bool stored;
        bool maximised;
    } cases[] = {
        {"valid", 20, 30, 720, 530, 1, true, false},
        {"beyond the screen", 20, 30, screen.width() + 100, 530, 1, false, false},
        {"Left = Right", 200, 30, 200, 530, 1, false, false},
        {"negative Top", 20, -30, 720, 530, 1, false, false},
        {"minimised", 20, 30, 720, 530, 2, true, false},
        {"maximised", 20, 30, 720, 530, 3, true, true},
        {"any State", 20, 30, 720, 530, 77, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The callback passed to WindowApp writes the stored placement. The cases expect the frame
        // to have applied it once started is true.
        WindowApp app({}, [&] {
            WriteProfileInt(kMainWindowSection, "Left", c.left);
            WriteProfileInt(kMainWindowSection, "Top", c.top);
            WriteProfileInt(kMainWindowSection, "Right", c.right);
            WriteProfileInt(kMainWindowSection, "Bottom", c.bottom);
            WriteProfileInt(kMainWindowSection, "State", static_cast<int32_t>(c.state));
            // Status Bar is 7, not 1, and the bar must still be shown, so any non-zero value
            // counts as shown.
            WriteProfileInt(kMainWindowSection, "Status Bar", 7);
        });
        ASSERT_TRUE(app.started);
        CMainFrame& frame = *app.Frame();
        window_test::ProcessEvents();
        const QRect normal = frame.normalGeometry();
        EXPECT_EQ(frame.isMaximized(), c.maximised);
        EXPECT_FALSE(frame.isMinimized());
        EXPECT_FALSE(frame.statusBar()->isHidden());
        if (c.stored) {
            // For the valid case, this is QRect(20, 30, 700, 500): width and height come from the
            // stored edges.
            EXPECT_EQ(normal, QRect(c.left, c.top, c.right - c.left, c.bottom - c.top));
        }
        // Every case, restored or not, must lie on the screen with at least 660 by 400 pixels.
        EXPECT_GE(normal.left(), 0);
        EXPECT_GE(normal.top(), 0);
        EXPECT_LE(normal.right(), screen.width());
        EXPECT_GE(normal.width(), 660);
        EXPECT_GE(normal.height(), 400);
        frame.close();
        ASSERT_TRUE(PumpUntil([&] { return frame.ClosedWith().has_value(); }));
        // A maximised window keeps its normal rectangle.
        if (c.maximised) {
            // Closed while maximised, the window writes State 3 but keeps the stored normal edges,
            // not the maximised rectangle.
            EXPECT_EQ(GetProfileInt(kMainWindowSection, "State", 0), 3u);
            EXPECT_EQ(static_cast<int32_t>(GetProfileInt(kMainWindowSection, "Left", 0)), c.left);
            EXPECT_EQ(static_cast<int32_t>(GetProfileInt(kMainWindowSection, "Right", 0)), c.right);
        }
    }
}

} // namespace
