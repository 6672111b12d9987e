// The scheduler's window: the task sheet with its Schedule and Publish tabs, the task menu at the
// element, the task list shown or reloaded in the web view, and the window's lock of the open
// document against a scheduled run of it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "WindowTestSupport.h"
#include "app/MapDoc.h"
#include "app/window/ScheduleUi.h"
#include "app/window/TaskPages.h"
#include "platform/DocumentLock.h"
#include "platform/Url.h"
#include "support/TempDir.h"

namespace {

using window_test::Control;
using window_test::FixtureDocument;
using window_test::ModalAnswers;
using window_test::PumpUntil;
using window_test::RecordedReports;
using window_test::WindowApp;

// Command ids given to the popup menu; TrackTaskMenu is expected to return the id of the chosen
// entry unchanged.
constexpr uint32_t kCmdRename = 32899;
constexpr uint32_t kCmdProperties = 32900;
constexpr uint32_t kCmdDelete = 32901;

// Two publish sites; on the Publish tab they follow the "(None)" entry, so index 1 picks "web 1".
const std::vector<PublishSite> kSites = {{"web 1", "https://www.example.org/reports/", "", 0},
                                         {"Local", "file:///srv/www/site/", "", 0}};

// A daily trigger from 2025-01-02 at 14:00 with no publish site; a fresh call serves as the
// reference showing that a refused or cancelled sheet left the values alone.
TaskSheetValues NewTaskValues()
{
    return {TaskTrigger{TaskTrigger::Kind::daily, 2025, 1, 2, 14, 0, 0, 1}, ""};
}

// Reads the document's bytes so the test can show that an automatic run changed nothing.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sheet's Schedule tab set to weekly on Monday and Friday at 06:30.
void ChooseWeekly(QWidget& sheet, bool monday, bool friday)
{
    // Relies on the kind box listing the kinds in the enum's order, so the enum value doubles as
    // the row index.
    Control<QComboBox>(sheet, "kind")->setCurrentIndex(static_cast<int>(TaskTrigger::Kind::weekly));
    Control<QTimeEdit>(sheet, "time")->setTime(QTime(6, 30));
    Control<QCheckBox>(sheet, "day1")->setChecked(monday);
    Control<QCheckBox>(sheet, "day5")->setChecked(friday);
}

TEST(TaskSheet, CancelKeepsValuesAndOkTakesTriggerAndSite)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CScheduleUi ui(*app.Frame(), [] { return kSites; });
    ModalAnswers answers;

    TaskSheetValues values = NewTaskValues();
    // The sheet is fully changed and then closed with ctl2; the false result and the untouched
    // values below show that this close discards every edit.
    answers.OnDialog([](QWidget* sheet) {
        ChooseWeekly(*sheet, true, true);
        Control<QComboBox>(*sheet, "ctl10142")->setCurrentIndex(1);
        Control<QPushButton>(*sheet, "ctl2")->click();
    });
    // The second argument asks for the Publish tab; with false the sheet has one tab, as the next
    // test checks.
    EXPECT_FALSE(ui.ShowTaskSheet("Schedule update of site.qchk", true, values));
    EXPECT_EQ(values.trigger, NewTaskValues().trigger);
    EXPECT_EQ(values.publishSite, "");

    // Captured inside the callback because the sheet exists only while ShowTaskSheet runs.
    std::string caption;
    int tabs = 0;
    int current = -1;
    bool weeklyRows = false;
    bool monthlyRowHidden = false;
    std::string text;
    answers.OnDialog([&](QWidget* sheet) {
        caption = sheet->windowTitle().toStdString();
        auto* tabWidget = Control<QTabWidget>(*sheet, "tabs");
        tabs = tabWidget->count();
        current = tabWidget->currentIndex();
        ChooseWeekly(*sheet, true, true);
        QWidget* page = tabWidget->widget(0);
        // isVisibleTo the Schedule page tests whether the row is shown within that tab, apart from
        // the sheet's own visibility.
        weeklyRows = Control<QCheckBox>(*sheet, "day1")->isVisibleTo(page);
        monthlyRowHidden = !Control<QSpinBox>(*sheet, "dayOfMonth")->isVisibleTo(page);
        text = Control<QLabel>(*sheet, "triggerText")->text().toStdString();
        Control<QComboBox>(*sheet, "ctl10142")->setCurrentIndex(1);
        Control<QPushButton>(*sheet, "ctl1")->click();
    });
    EXPECT_TRUE(ui.ShowTaskSheet("Schedule update of site.qchk", true, values));
    EXPECT_EQ(caption, "Schedule update of site.qchk");
    EXPECT_EQ(tabs, 2);
    EXPECT_EQ(current, 0);
    EXPECT_TRUE(weeklyRows);
    EXPECT_TRUE(monthlyRowHidden);
    // The summary is rebuilt from the controls: 24-hour time, short day names in week order and
    // the unchanged start date.
    EXPECT_EQ(text, "At 06:30 every week on Mon, Fri, starting 2025-01-02");
    // The day mask 0x22 has bit 1 and bit 5 set, one for each of the checked boxes day1 and day5
    // (2 + 32); the date stays as the sheet received it.
    EXPECT_EQ(values.trigger, (TaskTrigger{TaskTrigger::Kind::weekly, 2025, 1, 2, 6, 30, 0x22, 1}));
    EXPECT_EQ(values.publishSite, "web 1");
    EXPECT_TRUE(answers.AllUsed());
}

TEST(TaskSheet, WeeklyWithoutDayRefusedAndNoPublishTabUnlessAsked)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CScheduleUi ui(*app.Frame(), [] { return kSites; });
    ModalAnswers answers;
    // Collects the reports raised while the sheet is open, so the refusal's text can be checked.
    RecordedReports reports;

    TaskSheetValues values = NewTaskValues();
    bool stayedOpen = false;
    int tabs = 0;
    answers.OnDialog([&](QWidget* sheet) {
        tabs = Control<QTabWidget>(*sheet, "tabs")->count();
        ChooseWeekly(*sheet, false, false);
        // ctl1 with weekly and no day checked is refused: the sheet stays open and one report is
        // made; ctl2 then closes it so ShowTaskSheet can return.
        Control<QPushButton>(*sheet, "ctl1")->click();
        stayedOpen = sheet->isVisible();
        Control<QPushButton>(*sheet, "ctl2")->click();
    });
    EXPECT_FALSE(ui.ShowTaskSheet("Schedule update of site.qchk", false, values));
    EXPECT_EQ(tabs, 1);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_EQ(reports.texts[0], "Choose at least one day of the week.");
    EXPECT_EQ(values.trigger, NewTaskValues().trigger);
}

TEST(TaskSheet, PublishTabListsSitesAndAddress)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    const std::vector<PublishSite> sites = {{"Web1", "https://one.example/site/", "", 0},
                                            {"web2", "ftp://two.example/site/", "", 0}};
    // The kept name differs from "Web1" only in letter case, yet the list selects Web1 and shows
    // its address, so the match ignores case.
    std::string site = "WEB1";
    CSchedulePage page(sites, site);
    page.Load();
    auto* list = Control<QComboBox>(page, "ctl10142");
    auto* address = Control<QLabel>(page, "ctl10145");
    auto* note = Control<QLabel>(page, "ctl10143");
    // The list holds "(None)" and then each site in the given order.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0).toStdString(), "(None)");
    EXPECT_EQ(list->currentText().toStdString(), "Web1");
    EXPECT_EQ(address->text().toStdString(), "https://one.example/site/");
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(note->isHidden());
    list->setCurrentIndex(0);
    EXPECT_EQ(address->text().toStdString(), "N/A");
    // Saving with "(None)" selected writes an empty name; with index 2 it writes the second site's
    // name.
    page.Save();
    EXPECT_EQ(site, "");
    list->setCurrentIndex(2);
    page.Save();
    EXPECT_EQ(site, "web2");

    std::string none = "web 1";
    // With no sites the list is disabled, the note says where to add sites, the address reads N/A,
    // and Save clears even a name that was set.
    CSchedulePage empty({}, none);
    empty.Load();
    EXPECT_FALSE(Control<QComboBox>(empty, "ctl10142")->isEnabled());
    EXPECT_FALSE(Control<QLabel>(empty, "ctl10143")->isHidden());
    EXPECT_EQ(Control<QLabel>(empty, "ctl10143")->text().toStdString(),
              "Set up publishing sites with Publish to Web on the File menu.");
    EXPECT_EQ(Control<QLabel>(empty, "ctl10145")->text().toStdString(), "N/A");
    empty.Save();
    EXPECT_EQ(none, "");
}

TEST(TaskSheet, MenuAtCursorInsideElementElseItsCorner)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    // The window is placed and shown so mapToGlobal gives real screen points for the cursor and
    // the menu position.
    frame.move(100, 80);
    frame.show();
    CScheduleUi ui(frame);
    // Properties, named after the entries, comes out as the menu's default action in both cases.
    PopupMenu menu{{{kCmdRename, "&Rename..."}, {kCmdDelete, "&Delete"}, {0, ""}, {kCmdProperties, "&Properties..."}},
                   0, kCmdProperties};
    // The element covers x 40 to 140 and y 50 to 80 in window coordinates: (60, 65) lies inside,
    // so the menu opens at the cursor; (300, 200) lies outside, so it opens at the element's
    // top-left corner (40, 50).
    const BrowserRect element{40, 50, 100, 30};
    struct Case {
        const char* name;
        QPoint cursor; // in the window
        QPoint expected;
        uint32_t chosen;
    };
    const Case cases[] = {
        {"inside", {60, 65}, {60, 65}, kCmdProperties},
        {"outside", {300, 200}, {40, 50}, kCmdDelete},
    };
    for (const Case& c : cases) {
        QCursor::setPos(frame.mapToGlobal(c.cursor));
        QPoint shownAt;
        QAction* defaultAction = nullptr;
        // TrackTaskMenu blocks in the menu's own event loop, so the interaction is queued before
        // the call; the timer fires inside that loop, waits for the menu, picks the wanted entry
        // and presses Return to close it.
        QTimer::singleShot(50, [&] {
            PumpUntil([&] { return ui.ShownMenu() != nullptr && ui.ShownMenu()->isVisible(); });
            QMenu* shown = ui.ShownMenu();
            if (shown == nullptr)
                return;
            shownAt = shown->pos();
            defaultAction = shown->defaultAction();
            for (QAction* action : shown->actions())
                if (action->data().toUInt() == c.chosen)
                    shown->setActiveAction(action);
            QTest::keyClick(shown, Qt::Key_Return);
        });
        EXPECT_EQ(ui.TrackTaskMenu(menu, element), c.chosen) << c.name;
        EXPECT_EQ(shownAt, frame.mapToGlobal(c.expected)) << c.name;
        ASSERT_NE(defaultAction, nullptr) << c.name;
        EXPECT_EQ(defaultAction->text().toStdString(), "&Properties...") << c.name;
    }
}

TEST(TaskSheet, TaskListReloadedWhenShownElseNavigated)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CScheduleUi ui(*app.Frame());
    auto* view = app.View();
    ASSERT_NE(view, nullptr);
    // The path contains a space; both sides go through CreateFileUrl, so the compared addresses
    // are encoded the same way.
    const std::string tasks = CreateFileUrl("/tmp/quorvale 1/tasks.htm");

    // The view starts on another page, so the first call must navigate.
    view->currentUrl = CreateFileUrl("/tmp/quorvale 1/map.htm");
    const size_t before = view->navigations.size();
    ui.ShowFileInView(tasks);
    ASSERT_EQ(view->navigations.size(), before + 1);
    EXPECT_EQ(view->navigations.back().first, tasks);

    // Clearing the recorded calls isolates what the second call does: with the task list already
    // shown it only refreshes and adds no navigation.
    view->calls.clear();
    ui.ShowFileInView(tasks);
    EXPECT_EQ(view->navigations.size(), before + 1);
    EXPECT_EQ(view->calls, std::vector<std::string>{"Refresh"});
}

// The program's exit status on the document as cron starts it.
int RunAutomatic(const std::string& document)
{
    const std::string command =
        std::string("'") + QV_QUORVALE + "' '" + document + "' /AUTOMAP >/dev/null 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WindowLock, AutomaticRunOnOpenCheckEndsWithSevenAndChangesNothing)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    ASSERT_FALSE(FixtureDocument().empty());
    TempDir folder;
    const std::string document = folder / "site.qchk";
    std::filesystem::copy_file(FixtureDocument(), document);
    // Opening through the window takes the document lock, which a run on the same file then meets.
    ASSERT_NE(app.App().OpenDocumentFile(document), nullptr);
    CMapDoc& doc = *GetMapDoc();
    EXPECT_TRUE(doc.HoldsDocumentLock());

    const std::string bytes = Slurp(document);
    // The automatic run is expected to exit with status 7 while the window holds the lock, and the
    // file's bytes must be identical afterwards.
    EXPECT_EQ(RunAutomatic(document), 7);
    EXPECT_TRUE(Slurp(document) == bytes) << "the document changed";

    // Saved elsewhere, the lock moves with the document.
    const std::string other = folder / "other.qchk";
    // Saving under a new name frees the old path: a fresh lock on it is taken at once, while a run
    // on the new path still finds it held.
    ASSERT_TRUE(doc.OnSaveDocument(other));
    EXPECT_TRUE(doc.HoldsDocumentLock());
    CDocumentLock probe;
    EXPECT_EQ(probe.Take(document), CDocumentLock::Result::Taken);
    // Released at once so the probe does not keep the old path locked for the rest of the test.
    probe.Release();
    EXPECT_EQ(RunAutomatic(other), 7);

    // A save onto a document another run holds is refused and writes nothing.
    const std::string held = folder / "held.qchk";
    CDocumentLock run;
    // A second lock holder takes the target path before the save.
    ASSERT_EQ(run.Take(held, true), CDocumentLock::Result::Taken);
    {
        RecordedReports reports;
        EXPECT_FALSE(doc.OnSaveDocument(held));
        ASSERT_EQ(reports.texts.size(), 1u);
        EXPECT_NE(reports.texts[0].find("Another run holds the document"), std::string::npos) << reports.texts[0];
    }
    // The refused save writes no file and keeps the document's name and its lock on other.qchk.
    EXPECT_FALSE(std::filesystem::exists(held));
    EXPECT_EQ(doc.GetPathName(), other);
    EXPECT_TRUE(doc.HoldsDocumentLock());
}

} // namespace
