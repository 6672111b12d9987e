// The main window's own commands: their states through the registry, the edit commands of the
// address box, the debug commands, focus cycling, the tips, the screen saver and help.
#include <gtest/gtest.h>

#include <QComboBox>

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

#include "WindowTestSupport.h"
#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/RecentFiles.h"
#include "app/window/MapCoolBar.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"
#include "platform/Url.h"
#include "support/LogCapture.h"

namespace {

using window_test::ModalAnswers;
using window_test::PumpUntil;
using window_test::WindowApp;

// Every id passed here must have an action in the frame's registry, since the result is
// dereferenced without a check.
QAction& Action(CMainFrame& frame, uint32_t id)
{
    return *frame.Registry().Action(id);
}

// An address box in the window, as the cool bar hands it over.
QLineEdit* AddAddressBox(CMainFrame& frame)
{
    // The box is owned by the frame. SetAddressBox makes the frame use it for the edit commands
    // and the F6 and Ctrl+Tab focus cycle tested below.
    auto* edit = new QLineEdit(&frame);
    edit->setObjectName(QStringLiteral("addressBox"));
    frame.statusBar()->addWidget(edit);
    edit->show();
    frame.SetAddressBox(edit);
    return edit;
}

// Key clicks and focus checks need the frame to be the active window. An ASSERT failure here ends
// only this helper, so the calling test goes on.
void Activate(CMainFrame& frame)
{
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
}

TEST(FrameCommands, StatesFollowTheRules)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    // Command states are recomputed only by RefreshCommands, so the test calls it after every
    // change before reading enabled or checked marks.
    frame.RefreshCommands();
    // Built here and idle: enabled. Left to later work: greyed.
    // New and Check Entire Site: the web pane shows an address (the welcome page).
    for (uint32_t id : std::initializer_list<uint32_t>{kCmdOpen, kCmdAbout, kCmdHelpTopics, kCmdExit, kCmdDebugDump,
                                                       kCmdStatusBar, kCmdToolbar, kCmdOpenLocation, kCmdOptions, kCmdNew,
                                                       32827u})
        EXPECT_TRUE(Action(frame, id).isEnabled()) << id;
    // Save: no check yet.
    for (uint32_t id : std::initializer_list<uint32_t>{kCmdBack,
                                                       kCmdCopy, kCmdPaste, kCmdRuleUpdatesAutomatic, kCmdRuleUpdatesOff,
                                                       kCmdRuleUpdatesNow, 57603u})
        EXPECT_FALSE(Action(frame, id).isEnabled()) << id;
    // Off is the default and sits in an exclusive group, so Automatic must be unchecked.
    QAction& off = Action(frame, kCmdRuleUpdatesOff);
    EXPECT_TRUE(off.isChecked());
    ASSERT_NE(off.actionGroup(), nullptr);
    EXPECT_TRUE(off.actionGroup()->isExclusive()) << "a radio mark";
    EXPECT_FALSE(Action(frame, kCmdRuleUpdatesAutomatic).isChecked());
    EXPECT_TRUE(Action(frame, kCmdStatusBar).isChecked());
    // No WendleTips is checked while TipFlags is 0, Show WendleTips otherwise.
    Action(frame, kCmdNoTips).trigger();
    frame.RefreshCommands();
    EXPECT_EQ(static_cast<int32_t>(GetGlobalPrefs().tipFlags), 0);
    EXPECT_TRUE(Action(frame, kCmdNoTips).isChecked());
    EXPECT_FALSE(Action(frame, kCmdShowTips).isChecked());
    Action(frame, kCmdShowTips).trigger();
    frame.RefreshCommands();
    EXPECT_EQ(static_cast<int32_t>(GetGlobalPrefs().tipFlags), -1);
    EXPECT_TRUE(Action(frame, kCmdShowTips).isChecked());
    // The status bar command hides the bar and takes its check off.
    Action(frame, kCmdStatusBar).trigger();
    frame.RefreshCommands();
    EXPECT_TRUE(frame.statusBar()->isHidden());
    EXPECT_FALSE(Action(frame, kCmdStatusBar).isChecked());
    // During a check the idle-only commands, the recent files among them, are greyed.
    AddToRecentFileList("/tmp/none.qchk");
    // Entering the crawling run state greys the idle-only commands; Exit stays enabled.
    EnterCrawlingState();
    for (uint32_t id : std::initializer_list<uint32_t>{kCmdOpen, kCmdAbout, kCmdHelpTopics, kCmdStatusBar,
                                                       kCmdOpenLocation})
        EXPECT_FALSE(Action(frame, id).isEnabled()) << id;
    EXPECT_TRUE(Action(frame, kCmdExit).isEnabled());
    QMenu* file = frame.Menu(QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    // Emitting aboutToShow runs the menu's update of its entries without opening the menu.
    emit file->aboutToShow();
    bool recent = false;
    for (QAction* action : file->actions()) {
        if (action->text().startsWith(QStringLiteral("&1 "))) {
            recent = true;
            EXPECT_FALSE(action->isEnabled());
        }
    }
    EXPECT_TRUE(recent);
    // The run state is global, so it is left before the test ends.
    LeaveCrawlingState();
}

TEST(FrameCommands, EditCommandsOfTheAddressBox)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    Activate(frame);
    QLineEdit* box = AddAddressBox(frame);
    // An empty clipboard and no selection give the starting state in which Copy and Paste are both
    // greyed.
    QGuiApplication::clipboard()->clear();
    box->setFocus();
    box->setText(QStringLiteral("https://www.example.org/"));
    box->deselect();
    frame.RefreshCommands();
    EXPECT_FALSE(Action(frame, kCmdCopy).isEnabled()) << "no selection";
    EXPECT_FALSE(Action(frame, kCmdPaste).isEnabled()) << "no clipboard text";
    box->selectAll();
    frame.RefreshCommands();
    EXPECT_TRUE(Action(frame, kCmdCopy).isEnabled());
    EXPECT_TRUE(Action(frame, kCmdCut).isEnabled());
    // Ctrl+C is handled by the line edit itself. Once the clipboard holds text, Paste becomes
    // enabled after the next refresh.
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://www.example.org/");
    frame.RefreshCommands();
    EXPECT_TRUE(Action(frame, kCmdPaste).isEnabled());
    box->clear();
    Action(frame, kCmdPaste).trigger();
    EXPECT_EQ(box->text(), "https://www.example.org/");
    frame.RefreshCommands();
    EXPECT_TRUE(Action(frame, kCmdUndo).isEnabled());
    // Undo reverts the paste, and the box was cleared just before, so the text returns to empty.
    Action(frame, kCmdUndo).trigger();
    EXPECT_EQ(box->text(), "");
    // Outside the box: copy is greyed, undo keeps its state.
    const bool undo = Action(frame, kCmdUndo).isEnabled();
    frame.WebPane()->setFocus();
    frame.RefreshCommands();
    EXPECT_FALSE(Action(frame, kCmdCopy).isEnabled());
    EXPECT_EQ(Action(frame, kCmdUndo).isEnabled(), undo);
}

TEST(FrameCommands, FocusCycling)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    Activate(frame);
    QLineEdit* box = AddAddressBox(frame);
    box->setFocus();
    // F6 and Ctrl+Tab move focus between the address box and the web pane, and Shift+F6 goes back.
    // Plain Tab from the box also lands on the web pane.
    QTest::keyClick(box, Qt::Key_F6);
    EXPECT_TRUE(frame.WebPane()->hasFocus());
    QTest::keyClick(frame.WebPane(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(frame.WebPane()->hasFocus()) << "Tab outside the web view";
    QTest::keyClick(frame.WebPane(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(box->hasFocus());
    // A disabled target is passed over.
    frame.WebPane()->setEnabled(false);
    QTest::keyClick(box, Qt::Key_F6);
    EXPECT_TRUE(box->hasFocus());
    frame.WebPane()->setEnabled(true);
}

TEST(FrameCommands, DebugLoggingAndDump)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    Activate(frame);
    QLabel* pane = frame.Pane(kStatusPaneMessage);
    // Logging is switched off first, so the first Ctrl+Shift+L starts logging rather than stopping
    // it.
    DisableLogging();
    // Ctrl+Shift+L toggles full logging (mask LOG_ALL, then 0), and Ctrl+Shift+P toggles
    // timing-only logging.
    QTest::keyClick(&frame, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->text(), "Start logging to 'Kelvor.log'");
    EXPECT_EQ(GetLogMask(), LOG_ALL);
    QTest::keyClick(&frame, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->text(), "Finished logging to 'Kelvor.log'");
    EXPECT_EQ(GetLogMask(), 0u);
    QTest::keyClick(&frame, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->text(), "Start performance logging to 'Kelvor.log'");
    EXPECT_EQ(GetLogMask(), static_cast<uint32_t>(LOG_TIMINGS));
    QTest::keyClick(&frame, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->text(), "Finished performance logging to 'Kelvor.log'");

    // The dump writes its report to the log file in the sandbox's logs folder and leaves the mask
    // at 0.
    QTest::keyClick(&frame, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->text(), "Dump complete");
    EXPECT_EQ(GetLogMask(), 0u);
    std::ifstream in(app.Sandbox().Dir() / "logs/Kelvor.log");
    std::stringstream log;
    log << in.rdbuf();
    const std::string text = log.str();
    const char* lines[] = {"_______Start_of_Dump________", "Sites: ", "Pages: ", "Links: ", "Issues: ",
                           "CountPagesAndLinks: ", "Rules: ", "Total Objects: ", "CRT Heap", "Used: ",
                           "Used: largest block 0, smallest block 0", "Free: ", "Free: largest block",
                           "Total: ", "_______End_of_Dump________"};
    // Each search starts one past the previous match, so the entries must appear in this order.
    // The longer "Used: largest block..." line must occur after the first "Used: " match, not at
    // the same spot.
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at;
        at = found + 1;
    }
}

TEST(FrameCommands, ScreenSaverDuringChecks)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    EnterCrawlingState();
    // Entering a check inhibits the screen saver, and leaving it releases the inhibit.
    EXPECT_EQ(app.screenSaverCalls, (std::vector<std::string>{"inhibit"}));
    RequestStop();
    LeaveCrawlingState();
    EXPECT_EQ(app.screenSaverCalls, (std::vector<std::string>{"inhibit", "release"}));
    app.screenSaverCalls.clear();
    EnterCrawlingState();
    // The modal state entered during a check releases the inhibit and restores it on leaving,
    // giving the four calls expected. The run state returns to kRunChecking.
    int previous = EnterModalState(true);
    LeaveModalState(previous);
    EXPECT_EQ(GetRunState(), kRunChecking);
    LeaveCrawlingState();
    EXPECT_EQ(app.screenSaverCalls, (std::vector<std::string>{"inhibit", "release", "inhibit", "release"}));
}

TEST(FrameCommands, FirstRunTipsAtTheCoolBarsAnchors)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    // The tips are the first-run ones, so timesRun must be 1. The timer is driven by hand, one
    // OnTipTimer call per tick.
    ASSERT_EQ(static_cast<int32_t>(GetGlobalPrefs().timesRun), 1);
    // The cool bar's own anchors: tick 5 points at the address band.
    for (int tick = 1; tick <= 4; ++tick)
        frame.OnTipTimer();
    EXPECT_TRUE(window_test::ShownBalloonTips().empty());
    frame.OnTipTimer();
    std::vector<CBalloonMsgWnd*> tips = window_test::ShownBalloonTips();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0]->Title(), "1) Navigate To Your Site");
    EXPECT_EQ(tips[0]->Text(), "Type in the address of the site you want to check, then hit the Enter key.");
    const std::optional<QPoint> anchor = frame.CoolBar()->TipAnchor(1);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(tips[0]->StemTip(), *anchor);
    // The tip is deleted so that the later list holds only the tip shown at tick 9.
    delete tips[0];

    // No anchor, no tip; tick 9 points where the anchors say.
    frame.SetTipAnchors({});
    for (int tick = 6; tick <= 8; ++tick)
        frame.OnTipTimer();
    std::vector<int> asked;
    frame.SetTipAnchors([&](int tip) {
        asked.push_back(tip);
        return std::optional<QPoint>(frame.mapToGlobal(QPoint(60, 40)));
    });
    for (int tick = 9; tick <= 12; ++tick)
        frame.OnTipTimer();
    // The anchor function is asked once, only for tip 2, during ticks 9 to 12.
    EXPECT_EQ(asked, std::vector<int>{2});
    tips = window_test::ShownBalloonTips();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0]->Title(), "2) Click Check");
    EXPECT_EQ(tips[0]->Text(), "Click the Check button to start scanning your site.");
    EXPECT_EQ(tips[0]->StemTip(), frame.mapToGlobal(QPoint(60, 40)));
    delete tips[0];
}

TEST(FrameCommands, HelpTopicsAndAbout)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    frame.RefreshCommands();
    Action(frame, kCmdHelpTopics).trigger();
    // Help Topics navigates the web pane to the file URL of the help file set in the preferences.
    EXPECT_EQ(app.View()->navigations.back().first, CreateFileUrl(GetGlobalPrefs().helpFile));
    // A missing help page is a warning with its path.
    GetGlobalPrefs().helpFile = app.Sandbox().Dir() / "none/index.htm";
    ModalAnswers answers;
    answers.AnswerBox(QMessageBox::Ok);
    Action(frame, kCmdHelpTopics).trigger();
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(answers.Boxes()[0].icon, QMessageBox::Warning);
    EXPECT_NE(answers.Boxes()[0].text.find(app.Sandbox().Dir() / "none/index.htm"), std::string::npos);

    // The About dialog's controls are found by object name. AllUsed confirms that the callback
    // ran.
    answers.OnDialog([](QWidget* dialog) {
        auto* name = dialog->findChild<QLabel*>(QStringLiteral("ctl10014"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "Quorvale 3.0");
        EXPECT_EQ(dialog->windowTitle(), "About Quorvale");
        auto* picture = dialog->findChild<QLabel*>(QStringLiteral("bitmap161"));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pixmap().size(), QSize(240, 48));
        static_cast<QDialog*>(dialog)->accept();
    });
    Action(frame, kCmdAbout).trigger();
    EXPECT_TRUE(answers.AllUsed());
}

TEST(FrameCommands, OpenLocationNavigatesAndRemembers)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    frame.RefreshCommands();
    ModalAnswers answers;
    answers.OnDialog([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Open Location");
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("ctl10000"));
        ASSERT_NE(combo, nullptr);
        // The typed address is set as the combo's edit text, and "ctl1" is the button that opens
        // it.
        combo->setEditText(QStringLiteral("http://127.0.0.1/typed"));
        auto* open = dialog->findChild<QPushButton*>(QStringLiteral("ctl1"));
        ASSERT_NE(open, nullptr);
        open->click();
    });
    Action(frame, kCmdOpenLocation).trigger();
    EXPECT_TRUE(answers.AllUsed());
    ASSERT_FALSE(app.View()->navigations.empty());
    EXPECT_EQ(app.View()->navigations.back().first, "http://127.0.0.1/typed");
    // The opened address becomes the first entry of the recent address list.
    EXPECT_EQ(GetGlobalPrefs().recentUrlList.GetItems().front(), "http://127.0.0.1/typed");
}

} // namespace
