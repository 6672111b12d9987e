// The task sheet's decisions.
#include "app/schedule/TaskSheetDecisions.h"

#include "foundation/MessageTable.h"
#include "platform/AsciiCase.h"
#include "platform/Url.h"

namespace {

// Message table identifiers for the texts shown by this file's decisions.
constexpr uint32_t kIdsNoPublishSite = 40153;
constexpr uint32_t kIdsNoAddress = 10145;
constexpr uint32_t kIdsNeedsWeekday = 41047;
constexpr uint32_t kIdsOncePassed = 41048;
constexpr uint32_t kIdsDayOfMonthRange = 41053;

std::string Text(uint32_t id)
{
    return std::string(LoadStringTableText(id));
}

// The trigger's start as a moment of local time; none when the calendar has no such moment.
std::optional<std::time_t> StartMoment(const TaskTrigger& trigger)
{
    std::tm start{};
    // struct tm counts years from 1900 and months from 0, so a trigger month of 3 becomes tm_mon
    // 2.
    start.tm_year = trigger.year - 1900;
    start.tm_mon = trigger.month - 1;
    start.tm_mday = trigger.day;
    start.tm_hour = trigger.hour;
    start.tm_min = trigger.minute;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    start.tm_isdst = -1;
    const std::time_t at = std::mktime(&start);
    if (at == static_cast<std::time_t>(-1))
        return std::nullopt;
    return at;
}

} // namespace

TriggerFields FieldsOfKind(TaskTrigger::Kind kind)
{
    TriggerFields fields;
    fields.weekdays = kind == TaskTrigger::Kind::weekly;
    fields.dayOfMonth = kind == TaskTrigger::Kind::monthly;
    return fields;
}

std::optional<TriggerRefusal> CheckTaskTrigger(const TaskTrigger& trigger, std::time_t now)
{
    switch (trigger.kind) {
    case TaskTrigger::Kind::weekly:
        // Only the seven low weekday bits count, so a mask with only higher bits set is refused
        // like an empty one.
        if ((trigger.weekdays & 0x7Fu) == 0)
            return TriggerRefusal{TriggerRefusal::Field::weekdays, Text(kIdsNeedsWeekday)};
        break;
    case TaskTrigger::Kind::monthly:
        if (trigger.dayOfMonth < 1 || trigger.dayOfMonth > 31)
            return TriggerRefusal{TriggerRefusal::Field::dayOfMonth, Text(kIdsDayOfMonthRange)};
        break;
    case TaskTrigger::Kind::once: {
        // Cron starts a run at the first second of its minute: that minute must still lie ahead.
        const std::optional<std::time_t> start = StartMoment(trigger);
        // A start at exactly now is refused as well, as is a start mktime cannot represent.
        if (!start || *start <= now)
            return TriggerRefusal{TriggerRefusal::Field::time, Text(kIdsOncePassed)};
        break;
    }
    case TaskTrigger::Kind::daily:
        break;
    }
    return std::nullopt;
}

PublishList MakePublishList(const std::vector<PublishSite>& sites, const std::string& taskSite)
{
    PublishList list;
    // Row 0 is the no-site row, which the default selection of 0 points at.
    list.rows.push_back({Text(kIdsNoPublishSite), -1});
    for (size_t i = 0; i < sites.size(); ++i) {
        list.rows.push_back({sites[i].name, static_cast<int>(i)});
        // An empty task site leaves row 0 selected; each later case-insensitive match overwrites
        // an earlier one.
        if (!taskSite.empty() && EqualsNoCase(sites[i].name, taskSite))
            list.selected = list.rows.size() - 1;
    }
    list.enabled = !sites.empty();
    list.noteShown = sites.empty();
    return list;
}

std::string PublishAddressText(const std::vector<PublishSite>& sites, int data)
{
    // The -1 of the no-site row and any index past the list both give the no-address text.
    if (data < 0 || static_cast<size_t>(data) >= sites.size())
        return Text(kIdsNoAddress);
    return sites[static_cast<size_t>(data)].url;
}

std::string PublishSiteOfRow(const std::vector<PublishSite>& sites, int data)
{
    if (data < 0 || static_cast<size_t>(data) >= sites.size())
        return {};
    return sites[static_cast<size_t>(data)].name;
}

MenuPoint TaskMenuPoint(MenuPoint cursor, const std::optional<BrowserRect>& rect)
{
    if (!rect)
        return cursor;
    // The rectangle is half-open: with left 10 and width 100, x 109 lies inside and x 110 does
    // not.
    const bool inside = cursor.x >= rect->left && cursor.x < rect->left + rect->width && cursor.y >= rect->top &&
                        cursor.y < rect->top + rect->height;
    return inside ? cursor : MenuPoint{rect->left, rect->top};
}

bool ShowsSameFile(const std::string& shown, const std::string& fileUrl)
{
    const std::optional<std::string> shownPath = FileUrlToPath(shown);
    const std::optional<std::string> filePath = FileUrlToPath(fileUrl);
    // A text that is not a file address gives no path, so the result is false.
    return shownPath && filePath && *shownPath == *filePath;
}
