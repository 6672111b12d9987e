// A tower layout table from each slot's parent (slot 0: -1; parents in breadth-first order),
// with the descendants counted bottom-up: the trees of the layout tests, benchmark and fuzz target.
#pragma once

#include <vector>

#include "maps/SimLayout.h"

inline SimLayoutInput SimTableFromParents(const std::vector<int32_t>& parents)
{
    SimLayoutInput input;
    input.entries.resize(parents.size());
    for (size_t i = 0; i < parents.size(); ++i) {
        SimLayoutSlot& slot = input.entries[i];
        slot.parent = parents[i];
        slot.firstChild = static_cast<int32_t>(parents.size());
        slot.lastChild = slot.firstChild - 1;
    }
    for (size_t i = 1; i < parents.size(); ++i) {
        SimLayoutSlot& parent = input.entries[static_cast<size_t>(parents[i])];
        if (parent.lastChild < parent.firstChild)
            parent.firstChild = static_cast<int32_t>(i);
        parent.lastChild = static_cast<int32_t>(i);
    }
    for (size_t i = parents.size(); i-- > 1;)
        input.entries[static_cast<size_t>(parents[i])].descendants += input.entries[i].descendants + 1;
    return input;
}
