// The HTTP status table.
#include <gtest/gtest.h>

#include "foundation/HttpStatusTable.h"

TEST(HttpStatusTableTest, Rows)
{
    // Each case is a status and the summary text id, icon and label text id expected in its row.
    struct Case {
        int32_t status;
        uint32_t summary;
        int32_t icon;
        uint32_t label;
    } cases[] = {
        {200, 50050, 1, 0},        // own row
        {999, 50052, 5, 50039},    // not listed: default row
        {500, 50052, 4, 50039},    // listed 500 differs from the default's icon
        {-1, 50052, 4, 50039},     {404, 50054, 6, 50040}, {1000, 50055, 9, 50036},
        {401, 50056, 8, 50042},    {415, 50052, 9, 50041}, {1002, 50051, 3, 50038},
        {903, 50052, 4, 50046},    {503, 50052, 4, 50043},
    };
    // An unlisted status such as 999 gets the default row with icon 5. Listed 500 and -1 share its
    // summary and label ids but use icon 4.
    for (const Case& c : cases) {
        const HttpStatusRow& row = HttpStatusInfo(c.status);
        EXPECT_EQ(row.summaryTextId, c.summary) << c.status;
        EXPECT_EQ(row.icon, c.icon) << c.status;
        EXPECT_EQ(row.labelTextId, c.label) << c.status;
    }
    // The icon name is "errIcon" followed by the row's icon number, so an unlisted status gives
    // the default's 5.
    EXPECT_EQ(GetStatusIconName(404), "errIcon6");
    EXPECT_EQ(GetStatusIconName(12345), "errIcon5");
}
