// Reading a large crontab: 1 MB of foreign lines around 500 of our task blocks, parsed and
// listed as the task store does on every change (target under 50 ms); and the task list page of
// those 500 tasks: its XML made and transformed by the template into the page file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/schedule/Scheduler.h"
#include "app/schedule/TaskStore.h"
#include "platform/XmlLayer.h"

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

} // namespace
