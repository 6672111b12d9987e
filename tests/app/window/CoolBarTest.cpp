// The cool bar in the started window: its bands and buttons, the address box with the typed-address
// history and Go, the keyboard commands and the status icon's timer.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "app/CommandRegistry.h"
#include "app/CoolBarDecisions.h"
#include "app/window/MapCoolBar.h"
#include "app/window/MapWebView.h"
#include "foundation/Prefs.h"
#include "foundation/ProfileSettings.h"

namespace {

using window_test::PumpUntil;
using window_test::WindowApp;

// Collects the address box's item texts in order, item 0 first, so they can be compared element
// for element with the recent list. An empty box gives an empty vector.
std::vector<std::string> BoxItems(const CMapCoolBar& bar)
{
    std::vector<std::string> items;
    for (int i = 0; i < bar.AddressBox()->count(); ++i)
        items.push_back(bar.AddressBox()->itemText(i).toStdString());
    return items;
}

// The typed-address history as the global preferences hold it; the tests below expect the newest
// entry at the front.
std::vector<std::string> Recent()
{
    return GetGlobalPrefs().recentUrlList.GetItems();
}

// Counts the navigations the fake view has recorded. Tests take a baseline first and compare
// against it, so loads made during startup do not matter.
size_t Navigations(WindowApp& app)
{
    return app.View()->navigations.size();
}

TEST(CoolBar, RecentAddressesInTheSettingAndTheBox)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    {
        // A window made with the setting lists its non-empty entries, cut to the box's length.
        GetGlobalPrefs().recentUrlList.SetItems({"", "http://old.example/", std::string(3000, 'l'), "\x01\x02"});
        // The started window goes first, and the factory then builds a second main window from the
        // setting written just above.
        app.App().DestroyMainWindow();
        std::unique_ptr<IMainWindow> second = GetMainWindowFactory()();
        CMapCoolBar& fresh = *dynamic_cast<CMainFrame&>(*second).CoolBar();
        // Of the four entries the empty one is dropped, leaving 3. The 3000-character entry is
        // item 1 and comes out cut to kAddressMaxLength.
        ASSERT_EQ(fresh.AddressBox()->count(), 3);
        EXPECT_EQ(fresh.AddressBox()->itemText(1).size(), kAddressMaxLength);
        EXPECT_TRUE(fresh.GetAddress().empty());
    }
    std::unique_ptr<IMainWindow> window = GetMainWindowFactory()();
    CMapCoolBar& bar = *dynamic_cast<CMainFrame&>(*window).CoolBar();

    // Both the setting and the box are emptied so that the additions below start from nothing and
    // the two stay in step.
    GetGlobalPrefs().recentUrlList.SetItems({});
    bar.AddressBox()->clear();
    // Eleven distinct addresses go into a list that keeps ten. h11 ends at the front, h1 falls off
    // the end and h2 becomes the last entry.
    for (int i = 1; i <= 11; ++i)
        bar.SetAddress("http://h" + std::to_string(i) + ".example/", true);
    EXPECT_EQ(Recent().size(), 10u);
    EXPECT_EQ(Recent().front(), "http://h11.example/");
    EXPECT_EQ(Recent().back(), "http://h2.example/") << "the 11th oldest is dropped";
    EXPECT_EQ(BoxItems(bar), Recent());
    // Adding h5 again, while the list already holds it, moves it to the front instead of adding a
    // copy, so the size stays 10.
    bar.SetAddress("http://h5.example/", true);
    EXPECT_EQ(Recent().front(), "http://h5.example/");
    const std::vector<std::string> recent = Recent();
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "http://h5.example/"), 1);
    EXPECT_EQ(BoxItems(bar), Recent());
    // Texts are compared case-sensitively, so A.com and a.com are both kept, the newer one first.
    bar.SetAddress("A.com", true);
    bar.SetAddress("a.com", true);
    EXPECT_EQ(Recent()[0], "a.com");
    EXPECT_EQ(Recent()[1], "A.com") << "different texts";
    EXPECT_EQ(BoxItems(bar), Recent());
    // Without the list flag only the text changes; the modified mark is cleared either way.
    QTest::keyClicks(bar.AddressEdit(), "x");
    EXPECT_TRUE(bar.IsAddressModified());
    bar.SetAddress("shown only", false);
    EXPECT_EQ(bar.GetAddress(), "shown only");
    EXPECT_FALSE(bar.IsAddressModified());
    EXPECT_EQ(Recent()[0], "a.com");
}

TEST(CoolBar, GoRunsOncePerActionAndRefusesScripts)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    CMapCoolBar& bar = *frame.CoolBar();
    frame.RefreshCommands();
    GetGlobalPrefs().recentUrlList.SetItems({});
    bar.AddressBox()->clear();
    // Baseline for the navigation count; each step below compares against it.
    const size_t before = Navigations(app);

    // Nothing opened or recorded.
    for (const char* typed : {"", "   ", "javascript:x", " JScript:y", "JaVaScRiPt:alert(1)"}) {
        bar.AddressEdit()->setText(QString::fromUtf8(typed));
        QTest::keyClick(bar.AddressEdit(), Qt::Key_Return);
        frame.Registry().Action(32864)->trigger();
    }
    EXPECT_EQ(Navigations(app), before);
    EXPECT_TRUE(Recent().empty());
    EXPECT_EQ(bar.AddressBox()->count(), 0);

    // Enter: opened once, trimmed, recorded once.
    bar.AddressEdit()->setText(QStringLiteral(" http://127.0.0.1:1/a.htm "));
    QTest::keyClick(bar.AddressEdit(), Qt::Key_Return);
    // The surrounding spaces are trimmed before the navigation and before the address is recorded.
    ASSERT_EQ(Navigations(app), before + 1);
    EXPECT_EQ(app.View()->navigations.back().first, "http://127.0.0.1:1/a.htm");
    EXPECT_EQ(Recent(), std::vector<std::string>{"http://127.0.0.1:1/a.htm"});
    EXPECT_EQ(bar.AddressBox()->count(), 1);
    // Enter again on a text the list holds: still once, no second item.
    QTest::keyClick(bar.AddressEdit(), Qt::Key_Return);
    // A second Return on the same text navigates again (before + 2), but the box still has a
    // single item.
    EXPECT_EQ(Navigations(app), before + 2);
    EXPECT_EQ(bar.AddressBox()->count(), 1);
    // A choice from the list: once.
    bar.SetAddress("http://127.0.0.1:1/b.htm", true);
    bar.AddressEdit()->setText(QStringLiteral("typed"));
    bar.AddressBox()->showPopup();
    // The popup becomes visible through the event loop, so the test pumps until it shows before
    // sending keys to the list.
    ASSERT_TRUE(PumpUntil([&] { return bar.AddressBox()->view()->isVisible(); }));
    QAbstractItemView* list = bar.AddressBox()->view();
    const QModelIndex second = list->model()->index(1, 0);
    list->setCurrentIndex(second);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Navigations(app), before + 3);
    EXPECT_EQ(app.View()->navigations.back().first, "http://127.0.0.1:1/a.htm");
    EXPECT_EQ(BoxItems(bar), Recent());
    EXPECT_EQ(bar.AddressBox()->count(), 2);
    // Go with line breaks inside.
    bar.AddressEdit()->setText(QStringLiteral("http://127.0.0.1:1/c\r\n.htm"));
    frame.Registry().Action(32864)->trigger();
    EXPECT_EQ(app.View()->navigations.back().first, "http://127.0.0.1:1/c.htm");
}

// An existing folder named like a check document is given as the address. The open fails, and
// exactly one message box, naming the path, is answered OK. Nothing is added to the list.
TEST(CoolBar, AnOpenThatFailsRecordsNothing)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    CMapCoolBar& bar = *frame.CoolBar();
    GetGlobalPrefs().recentUrlList.SetItems({});
    window_test::ModalAnswers answers;
    answers.AnswerBox(QMessageBox::Ok);
    const std::string folder = app.Sandbox().Dir() / "x.qchk";
    std::filesystem::create_directories(folder);
    bar.AddressEdit()->setText(QString::fromStdString(folder));
    QTest::keyClick(bar.AddressEdit(), Qt::Key_Return);
    // The box is raised through the event loop, so the test waits until the queued answer has been
    // used.
    ASSERT_TRUE(PumpUntil([&] { return answers.AllUsed(); }));
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_NE(answers.Boxes()[0].text.find(folder), std::string::npos);
    EXPECT_TRUE(Recent().empty());
}

TEST(CoolBar, BandsButtonsAndKeys)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    CMapCoolBar& bar = *frame.CoolBar();
    // The frame is made the active window so that the key shortcuts sent to it below are
    // delivered.
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.RefreshCommands();

    const QList<QAction*> buttons = bar.MainBand()->actions();
    // The numbers are ids passed to the registry. The first three actions must be absent from the
    // main band and the rest present.
    for (uint32_t hidden : {57600u, 32785u, 32789u})
        EXPECT_FALSE(buttons.contains(frame.Registry().Action(hidden))) << hidden;
    for (uint32_t shown : {32771u, 32772u, 32773u, 32774u, 32775u, 32827u, 57601u, 57603u, 57607u, 57670u})
        EXPECT_TRUE(buttons.contains(frame.Registry().Action(shown))) << shown;
    EXPECT_FALSE(bar.MainBand()->isMovable());
    EXPECT_FALSE(bar.StatusBand()->isMovable());
    EXPECT_TRUE(bar.AddressBand()->isMovable());
    EXPECT_EQ(bar.StatusIcon()->size(), QSize(50, 40));
    EXPECT_EQ(bar.GoButton()->size(), QSize(51, 28));
    EXPECT_EQ(bar.GoButton()->text(), "Go");
    EXPECT_EQ(frame.Registry().Action(32827)->iconText(), "Check");
    // Every button has its own disabled picture.
    const QIcon back = frame.Registry().Action(32771)->icon();
    // At 16 px the icon has separate pictures: disabled and active each differ from normal.
    EXPECT_NE(back.pixmap(16, QIcon::Disabled).toImage(), back.pixmap(16, QIcon::Normal).toImage());
    EXPECT_NE(back.pixmap(16, QIcon::Active).toImage(), back.pixmap(16, QIcon::Normal).toImage());

    // The first-run tips point at the Address band and the Check button.
    ASSERT_NE(bar.CheckButton(), nullptr);
    // TipAnchor(1) is the global point 50 px in from the address band's left edge, at half its
    // height. TipAnchor(2) is the Check button's centre in global coordinates.
    EXPECT_EQ(bar.TipAnchor(1), bar.AddressBand()->mapToGlobal(QPoint(50, bar.AddressBand()->height() / 2)));
    EXPECT_EQ(bar.TipAnchor(2), bar.CheckButton()->mapToGlobal(bar.CheckButton()->rect().center()));
    // The Check button's drop-down.
    EXPECT_EQ(bar.CheckButton()->popupMode(), QToolButton::MenuButtonPopup);
    std::vector<QString> checks;
    for (QAction* action : bar.CheckMenu()->actions())
        checks.push_back(action->text());
    EXPECT_EQ(checks, (std::vector<QString>{"Check &Entire Site...", "Check &Page...", "Check Page and &Links..."}));

    // The box and Go follow the run state.
    EnterCrawlingState();
    frame.RefreshCommands();
    EXPECT_FALSE(bar.AddressBox()->isEnabled());
    EXPECT_FALSE(bar.GoButton()->isEnabled());
    LeaveCrawlingState();
    frame.RefreshCommands();
    EXPECT_TRUE(bar.AddressBox()->isEnabled());
    EXPECT_TRUE(bar.GoButton()->isEnabled());

    // Alt+D: the box with its whole text selected. F4: the box's list open.
    bar.SetAddress("http://127.0.0.1:1/some/page.htm", true);
    // Focus moves to the web pane first, so Alt+D and F4 are tested from outside the box. Alt+D
    // must select the whole address.
    frame.WebPane()->setFocus();
    QTest::keyClick(&frame, Qt::Key_D, Qt::AltModifier);
    ASSERT_TRUE(PumpUntil([&] { return bar.AddressEdit()->hasFocus(); }));
    EXPECT_EQ(bar.AddressEdit()->selectedText(), "http://127.0.0.1:1/some/page.htm");
    frame.WebPane()->setFocus();
    QTest::keyClick(frame.WebPane(), Qt::Key_F4);
    ASSERT_TRUE(PumpUntil([&] { return bar.AddressBox()->view()->isVisible(); }));
    // The list is closed again so the open popup does not outlast the test.
    bar.AddressBox()->hidePopup();
}

TEST(CoolBar, RowsAndWidthFromTheProfile)
{
    {
        // The callback writes the profile values that the window reads: one row and a 333 px
        // toolbar.
        WindowApp app({}, [] {
            WriteProfileInt(kCoolBarSection, "Rows", 1);
            WriteProfileInt(kCoolBarSection, "ToolbarWidth", 333);
        });
        ASSERT_TRUE(app.started);
        CMainFrame& frame = *app.Frame();
        CMapCoolBar& bar = *frame.CoolBar();
        ASSERT_TRUE(PumpUntil([&] { return bar.MainBand()->isVisible(); }));
        // One row means icon-only buttons, the stored width and the address band on the same y as
        // the main band.
        EXPECT_EQ(bar.MainBand()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_EQ(bar.MainBand()->width(), 333);
        EXPECT_EQ(bar.AddressBand()->y(), bar.MainBand()->y()) << "one line";
        EXPECT_EQ(bar.Rows(), 1);
        // Destroying the window writes Rows and ToolbarWidth back to the profile.
        app.App().DestroyMainWindow();
        EXPECT_EQ(GetProfileInt(kCoolBarSection, "Rows", 0), 1u);
        EXPECT_EQ(GetProfileInt(kCoolBarSection, "ToolbarWidth", 0), 333u);
    }
    {
        // Without the seeded values the bar has two rows, with text under the icons and the
        // address band below the main band. The width the layout chose is what gets saved.
        WindowApp app;
        ASSERT_TRUE(app.started);
        CMainFrame& frame = *app.Frame();
        CMapCoolBar& bar = *frame.CoolBar();
        ASSERT_TRUE(PumpUntil([&] { return bar.MainBand()->isVisible(); }));
        EXPECT_EQ(bar.MainBand()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_GE(bar.AddressBand()->y(), bar.MainBand()->geometry().bottom()) << "a second line";
        EXPECT_EQ(bar.Rows(), 2);
        const int width = bar.MainBand()->width();
        app.App().DestroyMainWindow();
        EXPECT_EQ(GetProfileInt(kCoolBarSection, "Rows", 0), 2u);
        EXPECT_EQ(static_cast<int>(GetProfileInt(kCoolBarSection, "ToolbarWidth", 0)), width);
    }
}

TEST(CoolBar, StatusIconTimer)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMapCoolBar& bar = *app.Frame()->CoolBar();
    ASSERT_TRUE(bar.IsIconTimerActive());
    browser_test::FakeBrowserView& view = *app.View();
    // Watched and complete, the icon rests at frame 0 with a 140 ms interval.
    bar.SetWatchedView(true);
    // Idle and quiet: at rest.
    view.complete = 1;
    bar.OnIconTick();
    EXPECT_EQ(bar.StatusIcon()->Frame(), 0);
    EXPECT_EQ(bar.IconInterval(), 140);
    // The web pane loads: the ring turns, faster after frame 6.
    view.complete = 0;
    for (int tick = 1; tick <= 7; ++tick)
        bar.OnIconTick();
    EXPECT_EQ(bar.StatusIcon()->Frame(), 7);
    EXPECT_EQ(bar.IconInterval(), 100);
    // Not watching: back to rest.
    bar.SetWatchedView(false);
    bar.OnIconTick();
    EXPECT_EQ(bar.StatusIcon()->Frame(), 0);
    // A complete view whose browser still counts a load under way turns it too.
    view.complete = 1;
    // DownloadBegin raises the browser's count of loads under way, so a complete view still turns
    // the ring: one tick gives frame 1. DownloadComplete balances the count again.
    app.Frame()->SetWatchedView(true);
    app.Frame()->WebView()->Browser().DownloadBegin();
    bar.OnIconTick();
    EXPECT_EQ(bar.StatusIcon()->Frame(), 1);
    app.Frame()->WebView()->Browser().DownloadComplete();
    bar.SetWatchedView(false);
    bar.OnIconTick();
    // A check turns it without a busy view.
    bar.SetWatchedView(true);
    view.complete = 1;
    // The ring starts from frame 0 here. Fifteen ticks in the crawling state bring it back to 0,
    // so it cycles through 15 frames.
    EnterCrawlingState();
    for (int tick = 1; tick <= 15; ++tick)
        bar.OnIconTick();
    EXPECT_EQ(bar.StatusIcon()->Frame(), 0) << "15 ticks wrap";
    LeaveCrawlingState();
    // Exiting stops the timer for good.
    SetRunState(kRunExiting);
    bar.OnIconTick();
    EXPECT_FALSE(bar.IsIconTimerActive());
    SetRunState(kRunIdle);
}

} // namespace
