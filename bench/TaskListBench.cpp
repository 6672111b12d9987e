// Reading a large crontab: 1 MB of foreign lines around 500 of our task blocks, parsed and
// listed as the task store does on every change (target under 50 ms); and the task list page of
// those 500 tasks: its XML made and transformed by the template into the page file.
// BM_ViewSchedule: the whole program with its main window over the web engine, offscreen, with
// that table in the stand-in crontab: from View Schedule's command to the task list page loaded
// in the web pane (target under 1 s). Between runs the pane goes back to the welcome page, so
// every run is a navigation; manual time, the first run (the engine's page process warming up)
// reported as the counter first_ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/CommandRegistry.h"
#include "app/DocCommands.h"
#include "app/KelvorApp.h"
#include "app/schedule/Scheduler.h"
#include "app/schedule/TaskStore.h"
#include "app/window/MainFrame.h"
#include "app/window/MapWebView.h"
#include "app/window/WindowLayer.h"
#include "engines/browser/WebEngineBrowser.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "support/ThrowAwaySettings.h"
#include "support/engine/EngineTestSupport.h"

namespace {

TaskItem MakeItem(int i)
{
    TaskItem item;
    item.name = "Quorvale - site " + std::to_string(i);
    item.comment = "Created by Quorvale";
    item.creator = "Zentrova";
    item.program = "/usr/bin/quorvale";
    item.workFolder = "/home/u/sites/";
    item.arguments = {"/home/u/sites/site " + std::to_string(i) + ".qchk", "/AUTOMAP", "/PUBLISH", "web 1"};
    item.trigger = {TaskTrigger::Kind::weekly, 2025, 1, 2, i % 24, i % 60, 0b0100010, 0};
    return item;
}

std::string MakeTable()
{
    std::string table;
    for (int i = 0; i < 500; ++i) {
        table += FormatTaskBlock(MakeItem(i));
        table += "# a foreign comment between the tasks\n";
    }
    while (table.size() < 1024 * 1024)
        table += "*/5 * * * * /usr/local/bin/backup --quiet --target /srv/backup/home >/dev/null 2>&1\n";
    return table;
}

void BM_ParseAndListCrontab(benchmark::State& state)
{
    const std::string table = MakeTable();
    size_t listed = 0;
    for (auto _ : state) {
        CrontabTable parsed = CrontabTable::Parse(table);
        std::vector<TaskItem> items;
        for (auto& segment : parsed.segments)
            if (segment.ours)
                items.push_back(std::move(segment.item));
        listed = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    if (listed != 500)
        state.SkipWithError("not every task was listed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * table.size()));
}
BENCHMARK(BM_ParseAndListCrontab)->Unit(benchmark::kMillisecond);

void BM_TaskListPage(benchmark::State& state)
{
    InitXmlLayer();
    std::vector<TaskItem> items;
    for (int i = 0; i < 500; ++i)
        items.push_back(MakeItem(i));
    char folder[] = "/tmp/qvbenchXXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string page = std::string(folder) + "/tasks.htm";
    const TaskListParams params{"file:///usr/share/quorvale/Graphics/", "/home/u/sites/site 7.qchk", true};
    for (auto _ : state)
        WriteTaskListPage(MakeTaskListXml(items), std::string(QV_SOURCE_DIR) + "/data/Templates/_TaskList.htm.xsl",
                          params, page);
    std::remove(page.c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_TaskListPage)->Unit(benchmark::kMillisecond);

constexpr int kWaitLimitMs = 20000;

bool Loaded(IBrowserView& view, const std::string& end)
{
    const std::string url = view.CurrentUrl();
    return url.size() > end.size() && url.compare(url.size() - end.size(), end.size(), end) == 0 &&
           view.GetDocumentComplete() == 1 && !view.IsBusy();
}

void BM_ViewSchedule(benchmark::State& state)
{
    ThrowAwaySettings settings("tasklistbench");
    char folder[] = "/tmp/qvbenchXXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string table = std::string(folder) + "/crontab";
    std::ofstream(table, std::ios::binary) << MakeTable();
    ::setenv("QUORVALE_CRONTAB", QV_FAKE_CRONTAB, 1);
    ::setenv("QV_FAKE_CRONTAB_FILE", table.c_str(), 1);
    // The scheduler's lock lives in the data folder: the run's own, never the user's.
    const std::string data = std::string(folder) + "/data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    char name[] = "quorvale";
    char* argv[] = {name, nullptr};
    {
        CKelvorApp app(1, argv, AppEngineServices{InstallWebEngineBrowser, ShutdownBrowserEngine, GetWebEngineVersion});
        auto* frame = app.InitInstance() ? dynamic_cast<CMainFrame*>(app.GetMainWindow()) : nullptr;
        IBrowserView* view = frame != nullptr ? frame->View() : nullptr;
        if (view == nullptr || !PumpUntil([view] { return view->GetDocumentComplete() == 1 && !view->IsBusy(); },
                                          kWaitLimitMs)) {
            state.SkipWithError("the window showed no page");
        } else {
            const std::string welcome = view->CurrentUrl();
            const std::string page = "/" + std::string(kTaskListPageName);
            bool first = true;
            for (auto _ : state) {
                QElapsedTimer clock;
                clock.start();
                frame->Registry().Execute(kDocCmdViewSchedule);
                if (!PumpUntil([&] { return Loaded(*view, page); }, kWaitLimitMs)) {
                    state.SkipWithError("the task list did not load");
                    break;
                }
                const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                if (first)
                    state.counters["first_ms"] = ms;
                first = false;
                state.SetIterationTime(ms / 1000);
                frame->WebView()->Browser().NavigateUtf8(welcome);
                if (!PumpUntil([&] { return view->CurrentUrl() == welcome && Loaded(*view, ""); }, kWaitLimitMs)) {
                    state.SkipWithError("the welcome page did not load again");
                    break;
                }
            }
            state.counters["tasks"] = 500;
        }
        app.DestroyMainWindow();
        app.ExitInstance();
    }
    ::unsetenv("QUORVALE_CRONTAB");
    ::unsetenv("QV_FAKE_CRONTAB_FILE");
    std::error_code removed;
    std::filesystem::remove_all(folder, removed);
}
BENCHMARK(BM_ViewSchedule)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The scheduler's lock lives in the data folder, which the browser environment fixes at
    // start-up: the run's own, never the user's.
    char dataFolder[] = "/tmp/qvbenchdataXXXXXX";
    if (::mkdtemp(dataFolder) == nullptr)
        return 1;
    ::setenv("XDG_DATA_HOME", dataFolder, 1);
    InitXmlLayer();
    PrepareBrowserEnvironment();
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        InstallMainWindowLayer();
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        RemoveMainWindowLayer();
    }
    TermXmlLayer();
    std::error_code ec;
    std::filesystem::remove_all(dataFolder, ec);
    return 0;
}
