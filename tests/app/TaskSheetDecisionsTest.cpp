// The task sheet's decisions: the fields of each kind of trigger, the triggers refused, the
// Publish tab's list and address, the task menu's point and the shown file.
#include "app/schedule/TaskSheetDecisions.h"

#include <gtest/gtest.h>

#include "platform/Url.h"

namespace {

using Kind = TaskTrigger::Kind;

// The moment of a local date and time.
std::time_t Local(int year, int month, int day, int hour, int minute)
{
    // Zero-initialising the tm leaves the seconds at 0, so the result is the very start of the
    // named minute.
    std::tm at{};
    at.tm_year = year - 1900;
    at.tm_mon = month - 1;
    at.tm_mday = day;
    at.tm_hour = hour;
    at.tm_min = minute;
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies on that date, so the
    // moment is right in whatever zone the test runs.
    at.tm_isdst = -1;
    return std::mktime(&at);
}

// Each trigger built here starts on 2 January 2025 at 14:00, the same minute that Local gives for
// that date. The weekday mask defaults to 0 and the day of the month to 1.
TaskTrigger Trigger(Kind kind, unsigned weekdays = 0, int dayOfMonth = 1)
{
    return {kind, 2025, 1, 2, 14, 0, weekdays, dayOfMonth};
}

TEST(TaskSheetDecisions, FieldsOfEachKind)
{
    struct Case {
        Kind kind;
        bool weekdays;
        bool dayOfMonth;
    };
    // Only weekly triggers show the weekday field, and only monthly triggers show the day-of-month
    // field. Once and daily triggers show neither.
    for (const Case& c : {Case{Kind::once, false, false}, Case{Kind::daily, false, false},
                          Case{Kind::weekly, true, false}, Case{Kind::monthly, false, true}}) {
        const TriggerFields fields = FieldsOfKind(c.kind);
        EXPECT_EQ(fields.weekdays, c.weekdays) << static_cast<int>(c.kind);
        EXPECT_EQ(fields.dayOfMonth, c.dayOfMonth) << static_cast<int>(c.kind);
    }
}

TEST(TaskSheetDecisions, TriggersRefused)
{
    // This is twenty seconds into the triggers' start minute. A once trigger for 14:00 is
    // therefore in the current minute and refused, while one for 14:01 is accepted.
    const std::time_t now = Local(2025, 1, 2, 14, 0) + 20; // 14:00:20
    struct Case {
        const char* name;
        TaskTrigger trigger;
        std::optional<TriggerRefusal::Field> refused;
    };
    // 0x22 sets bits 1 and 5 (Mon and Fri, counting Sunday as bit 0), and 0x80 sets only bit 7,
    // above Saturday. Days 1 to 31 pass. A daily trigger that started in the past is accepted
    // because it still recurs.
    const Case cases[] = {
        {"weekly without a day", Trigger(Kind::weekly, 0), TriggerRefusal::Field::weekdays},
        {"weekly with bits beyond Saturday only", Trigger(Kind::weekly, 0x80), TriggerRefusal::Field::weekdays},
        {"weekly on Mon and Fri", Trigger(Kind::weekly, 0x22), std::nullopt},
        {"monthly on day 31", Trigger(Kind::monthly, 0, 31), std::nullopt},
        {"monthly on day 0", Trigger(Kind::monthly, 0, 0), TriggerRefusal::Field::dayOfMonth},
        {"monthly on day 32", Trigger(Kind::monthly, 0, 32), TriggerRefusal::Field::dayOfMonth},
        {"once in the minute now runs in", Trigger(Kind::once), TriggerRefusal::Field::time},
        {"once a year ago", {Kind::once, 2024, 1, 2, 14, 0, 0, 1}, TriggerRefusal::Field::time},
        {"once the next minute", {Kind::once, 2025, 1, 2, 14, 1, 0, 1}, std::nullopt},
        {"daily started in the past", {Kind::daily, 2020, 5, 1, 3, 0, 0, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TriggerRefusal> refusal = CheckTaskTrigger(c.trigger, now);
        // The ASSERT stops the test here, so c.refused is never dereferenced when no refusal was
        // expected.
        ASSERT_EQ(refusal.has_value(), c.refused.has_value()) << c.name;
        if (refusal) {
            EXPECT_EQ(refusal->field, *c.refused) << c.name;
            EXPECT_FALSE(refusal->message.empty()) << c.name;
        }
    }
    // Trigger(Kind::weekly) has an empty weekday mask, so it meets the first refusal, and its
    // exact wording is pinned.
    EXPECT_EQ(CheckTaskTrigger(Trigger(Kind::weekly), now)->message, "Choose at least one day of the week.");
}

TEST(TaskSheetDecisions, PublishList)
{
    const std::vector<PublishSite> sites = {{"Web1", "https://one.example/site/", "", 0},
                                            {"web2", "file:///srv/www/", "", 0}};
    // "WEB1" matches "Web1" without regard to case, so row 1 is selected. Row 0 is always "(None)"
    // with data -1, and each later row's data is its site's index.
    const PublishList list = MakePublishList(sites, "WEB1");
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].text, "(None)");
    EXPECT_EQ(list.rows[0].data, -1);
    EXPECT_EQ(list.rows[1].text, "Web1");
    EXPECT_EQ(list.rows[1].data, 0);
    EXPECT_EQ(list.rows[2].data, 1);
    EXPECT_EQ(list.selected, 1u);
    EXPECT_TRUE(list.enabled);
    EXPECT_FALSE(list.noteShown);

    // A wanted site that is empty or not in the list falls back to the "(None)" row.
    for (const char* site : {"", "gone"})
        EXPECT_EQ(MakePublishList(sites, site).selected, 0u) << site;

    // With no sites the list holds only "(None)", is disabled, and shows its note.
    const PublishList none = MakePublishList({}, "web 1");
    ASSERT_EQ(none.rows.size(), 1u);
    EXPECT_EQ(none.selected, 0u);
    EXPECT_FALSE(none.enabled);
    EXPECT_TRUE(none.noteShown);

    // Both functions take a site index, that is, a row's data, not a row number. An index outside
    // the sites, such as -1 or 2, gives "N/A" or the empty name.
    EXPECT_EQ(PublishAddressText(sites, 0), "https://one.example/site/");
    EXPECT_EQ(PublishAddressText(sites, -1), "N/A");
    EXPECT_EQ(PublishAddressText(sites, 2), "N/A");
    EXPECT_EQ(PublishSiteOfRow(sites, 1), "web2");
    EXPECT_EQ(PublishSiteOfRow(sites, -1), "");
}

TEST(TaskSheetDecisions, MenuPointAndShownFile)
{
    // The fields are x, y, width and height. The cases show that the left and top edges count as
    // inside, while x + width (140) and y + height (80) are outside.
    const BrowserRect rect{40, 50, 100, 30};
    struct Case {
        MenuPoint cursor;
        std::optional<BrowserRect> rect;
        MenuPoint expected;
    };
    // A cursor inside the rectangle is kept as it is. One outside is moved to the rectangle's
    // top-left corner. With no rectangle, the cursor is used unchanged.
    const Case cases[] = {
        {{60, 60}, rect, {60, 60}},  // inside
        {{40, 50}, rect, {40, 50}},  // the top-left corner is inside
        {{140, 60}, rect, {40, 50}}, // the right edge is outside
        {{60, 80}, rect, {40, 50}},  // the bottom edge is outside
        {{5, 5}, rect, {40, 50}},
        {{5, 5}, BrowserRect{40, 50, 0, 0}, {40, 50}}, // an empty rectangle holds no point
        {{5, 5}, std::nullopt, {5, 5}},
    };
    for (const Case& c : cases) {
        const MenuPoint point = TaskMenuPoint(c.cursor, c.rect);
        EXPECT_EQ(point, c.expected) << c.cursor.x << "," << c.cursor.y;
    }

    // CreateFileUrl encodes the space as %20, so the hand-written form names the same file. A
    // different file, an http address with the same path, or an empty text does not.
    const std::string tasks = CreateFileUrl("/tmp/q 1/tasks.htm");
    EXPECT_TRUE(ShowsSameFile(tasks, "file:///tmp/q%201/tasks.htm"));
    EXPECT_FALSE(ShowsSameFile(CreateFileUrl("/tmp/q 1/map.htm"), tasks));
    EXPECT_FALSE(ShowsSameFile("http://127.0.0.1/tmp/q%201/tasks.htm", tasks));
    EXPECT_FALSE(ShowsSameFile("", tasks));
}

} // namespace
