// The HTTP status table: summary text, status picture and label of a fetch status.
#pragma once

#include <cstdint>
#include <string>

struct HttpStatusRow {
    int32_t status;
    uint32_t summaryTextId; // string-table text taking a page count, the status and the label
    int32_t icon;           // number of the status picture ("errIcon%d")
    uint32_t labelTextId;   // short label, 0 for none
};

// The row of a status: the own row for 200, the listed row, else the default row.
const HttpStatusRow& HttpStatusInfo(int32_t status);
// Whether the status has a listed row (the 200 row and the default row are not listed).
bool IsListedStatus(int32_t status);

// "errIcon" followed by the icon number of the status's row.
std::string GetStatusIconName(int32_t status);
