// The HTTP status table, kept as data in resources/.
#include "foundation/HttpStatusTable.h"

#include <cstdio>

namespace {

// First pass over the .def file: the STATUS_OWN and STATUS_DEFAULT entries become named rows,
// STATUS entries expand to nothing; each of those two must appear exactly once, or a row is
// missing or defined twice.
#define STATUS_OWN(s, summary, icon, label) constexpr HttpStatusRow kOwnRow{s, summary, icon, label};
#define STATUS_DEFAULT(s, summary, icon, label) constexpr HttpStatusRow kDefaultRow{s, summary, icon, label};
#define STATUS(s, summary, icon, label)
#include "HttpStatusTable.def"
#undef STATUS_OWN
#undef STATUS_DEFAULT
#undef STATUS

// Second pass: only the STATUS entries, in file order.
constexpr HttpStatusRow kListedRows[] = {
#define STATUS_OWN(s, summary, icon, label)
#define STATUS_DEFAULT(s, summary, icon, label)
#define STATUS(s, summary, icon, label) {s, summary, icon, label},
#include "HttpStatusTable.def"
#undef STATUS_OWN
#undef STATUS_DEFAULT
#undef STATUS
};

} // namespace

// The own row wins, then the first listed row with that status; any other status gets the default
// row.
const HttpStatusRow& HttpStatusInfo(int32_t status)
{
    if (status == kOwnRow.status)
        return kOwnRow;
    for (const HttpStatusRow& row : kListedRows)
        if (row.status == status)
            return row;
    return kDefaultRow;
}

// Neither the own nor the default row counts as listed.
bool IsListedStatus(int32_t status)
{
    for (const HttpStatusRow& row : kListedRows)
        if (row.status == status)
            return true;
    return false;
}

std::string GetStatusIconName(int32_t status)
{
    char name[100];
    // Icon 3 gives "errIcon3".
    std::snprintf(name, sizeof name, "errIcon%d", HttpStatusInfo(status).icon);
    return name;
}
