// The cell table of a tower map: the shown pages below a start page in breadth-first order, as
// the tower layout takes them (maps/SimLayout.h).
#pragma once

#include <vector>

#include "maps/SimLayout.h"

class CPage;

struct SimCellTable {
    std::vector<CPage*> pages;        // the page of each slot (borrowed)
    std::vector<SimLayoutSlot> entries; // the layout's input table, height units left at -1
    bool clipped = false;             // the table reached kMaxSimCells
};

// Slot 0 takes startPage; then, slot by slot, the shown children of the slot's map-tree node in
// order, leaving out pages whose own link is a target page, until kMaxSimCells slots. Each
// slot's descendants are the shown descendants of its node, counted in one pass over the tree
// below the start page. Empty without a start page.
SimCellTable BuildSimCells(CPage* startPage);
