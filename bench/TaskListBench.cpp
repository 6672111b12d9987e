// Reading a large crontab: 1 MB of foreign lines around 500 of our task blocks, parsed and
// listed as the task store does on every change (target under 50 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "app/schedule/TaskStore.h"

namespace {

std::string MakeTable()
{
    std::string table;
    for (int i = 0; i < 500; ++i) {
        TaskItem item;
        item.name = "Quorvale - site " + std::to_string(i);
        item.comment = "Created by Quorvale";
        item.creator = "Zentrova";
        item.program = "/usr/bin/quorvale";
        item.workFolder = "/home/u/sites/";
        item.arguments = {"/home/u/sites/site " + std::to_string(i) + ".qchk", "/AUTOMAP", "/PUBLISH", "web 1"};
        item.trigger = {TaskTrigger::Kind::weekly, 2025, 1, 2, i % 24, i % 60, 0b0100010, 0};
        table += FormatTaskBlock(item);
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

} // namespace
