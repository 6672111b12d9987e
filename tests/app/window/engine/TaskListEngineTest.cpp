// View Schedule in the whole program over the web engine, with the stand-in crontab: the task list
// page in the main view, its rows named as the tasks, New disabled without a map, and a click on a
// row's Properties opening the task sheet of that task, whose Cancel leaves the table as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/CommandRegistry.h"
#include "app/CrontabTestSupport.h"
#include "app/DocCommands.h"
#include "app/KelvorApp.h"
#include "app/schedule/Scheduler.h"
#include "app/schedule/TaskStore.h"
#include "app/window/MainFrame.h"
#include "app/window/WindowLayer.h"
#include "engines/browser/WebEngineBrowser.h"
#include "foundation/Error.h"
#include "platform/XmlLayer.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/engine/EngineTestSupport.h"

namespace {

constexpr int kWaitMs = 60000;

TaskItem ScheduledCheck(const std::string& name, const std::string& document)
{
    TaskItem item;
    item.name = name;
    item.comment = "Created by Quorvale";
    item.creator = "Zentrova";
    item.program = "/usr/bin/quorvale";
    item.workFolder = "/home/u/sites/";
    item.arguments = {document, "/AUTOMAP"};
    item.trigger = {TaskTrigger::Kind::daily, 2027, 1, 2, 14, 0, 0, 2};
    return item;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(TaskListEngine, ViewScheduleShowsTheTasksAndPropertiesOpensTheTaskSheet)
{
    SettingsSandbox sandbox;
    crontab_test::FakeCrontabProgram crontab;
    // Names that markup and script would take apart if they were not escaped.
    const std::vector<std::string> names{"Quorvale - a&b <c>", "Quorvale - O'Neil \"x\""};
    crontab.SetTable("# the user's own line\n" +
                     FormatTaskBlock(ScheduledCheck(names[0], "/home/u/sites/a&b <c>.qchk")) +
                     FormatTaskBlock(ScheduledCheck(names[1], "/home/u/sites/O'Neil \"x\".qchk")));
    const std::string before = crontab.Table();
    ScopedEnv home("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER);
    InitXmlLayer();
    InstallMainWindowLayer();
    std::vector<std::string> messages;
    SetMessageBoxHook([&messages](const std::string& text, unsigned) {
        messages.push_back(text);
        return 1;
    });
    const char* argv[] = {"quorvale", nullptr};
    auto app = std::make_unique<CKelvorApp>(1, const_cast<char**>(argv),
                                            AppEngineServices{[] { return true; }, [] {}, GetWebEngineVersion});
    LogCapture log;
    ASSERT_TRUE(app->InitInstance()) << log.Read();
    QPointer<CMainFrame> frame = dynamic_cast<CMainFrame*>(app->GetMainWindow());
    ASSERT_FALSE(frame.isNull());
    IBrowserView* view = frame->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([view] { return view->GetDocumentComplete() == 1 && !view->IsBusy(); }, kWaitMs));

    // View Schedule, as the menu runs it: the list page in the main view.
    const std::optional<CommandState> state = frame->Registry().Evaluate(kDocCmdViewSchedule, frame->TakeSnapshot());
    ASSERT_TRUE(state && state->enabled);
    frame->Registry().Execute(kDocCmdViewSchedule);
    const std::string page = "/" + std::string(kTaskListPageName);
    ASSERT_TRUE(PumpUntil([&] {
        return EndsWith(view->CurrentUrl(), page) && view->GetDocumentComplete() == 1 && !view->IsBusy();
    }, kWaitMs)) << view->CurrentUrl() << "\n" << log.Read();
    EXPECT_TRUE(messages.empty()) << messages.front();

    const std::optional<std::string> shown = view->RunScriptSync(
        "Array.prototype.map.call(document.querySelectorAll('tr[data-task-name]'),"
        "function(r){return r.getAttribute('data-task-name');}).join('\\n')",
        kWaitMs);
    EXPECT_EQ(shown, names[0] + "\n" + names[1]);
    // No check is open: nothing to schedule.
    EXPECT_EQ(view->RunScriptSync("String(document.getElementById('new-task').disabled)", kWaitMs), "true");

    // The second row's Properties: the sheet for that task, answered with Cancel.
    std::string caption;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!caption.empty() || sheet == nullptr || sheet->objectName() != QStringLiteral("sheetTask") ||
            !sheet->isVisible())
            return;
        caption = sheet->windowTitle().toStdString();
        sheet->reject();
    });
    poll.start(50);
    // The page binds its links once its script ran; the call waits for the channel.
    ASSERT_EQ(view->RunScriptSync("(function(){var a=document.querySelectorAll('a.properties');"
                                  "if(a.length<2)return 'none';a[1].click();return 'clicked';})()",
                                  kWaitMs),
              "clicked");
    ASSERT_TRUE(PumpUntil([&] { return !caption.empty(); }, kWaitMs)) << log.Read();
    poll.stop();
    EXPECT_EQ(caption, "Schedule update of " + names[1]);
    // The list is shown again after the sheet; Cancel wrote nothing.
    ASSERT_TRUE(PumpUntil([&] {
        return EndsWith(view->CurrentUrl(), page) && view->GetDocumentComplete() == 1 && !view->IsBusy();
    }, kWaitMs));
    EXPECT_EQ(crontab.Table(), before);
    EXPECT_EQ(crontab.Writes(), 0);
    EXPECT_TRUE(messages.empty()) << messages.front();

    app->DestroyMainWindow();
    app->ExitInstance();
    RemoveMainWindowLayer();
    SetMessageBoxHook(nullptr);
    TermXmlLayer();
}

} // namespace
