// Fuzz target: a user's crontab as read by the task store. No crash; an unchanged table comes
// out byte for byte (with a final newline added); saving a task and removing it again leaves
// every line outside our blocks as it was, and what was listed is listed again.
//
// Input: the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/schedule/TaskStore.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<TaskItem> Listed(const CrontabTable& table)
{
    std::vector<TaskItem> items;
    for (const auto& segment : table.segments)
        if (segment.ours)
            items.push_back(segment.item);
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string expected = text;
    if (!expected.empty() && expected.back() != '\n')
        expected += '\n';
    CrontabTable table = CrontabTable::Parse(text);
    Require(table.Format() == expected);
    std::vector<TaskItem> listed = Listed(table);

    TaskItem item;
    item.name = "fuzz task";
    item.program = "/usr/bin/quorvale";
    item.workFolder = "/d/";
    item.arguments = {"/d/site.qchk", "/AUTOMAP"};
    table.segments.push_back({true, true, {}, item});
    std::string saved = table.Format();
    Require(saved.starts_with(expected));
    CrontabTable again = CrontabTable::Parse(saved);
    std::vector<TaskItem> relisted = Listed(again);
    Require(!relisted.empty() && relisted.back() == item);
    relisted.pop_back();
    Require(relisted == listed);
    auto at = again.FindLast("fuzz task");
    Require(at.has_value());
    again.segments.erase(again.segments.begin() + static_cast<std::ptrdiff_t>(*at));
    Require(again.Format() == expected);
    return 0;
}
