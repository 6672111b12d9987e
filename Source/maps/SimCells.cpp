// Building the tower map's cell table from the map tree.
#include "maps/SimCells.h"

#include <unordered_map>
#include <utility>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "maps/MapTree.h"

namespace {

// The shown descendants of every node reached by the shown walk from start, in one pass: the
// walk in pre-order, then the counts added up from the back.
std::unordered_map<const CTreePageStruct*, int32_t> CountShownBelow(const CTreePageStruct& start)
{
    // Children are appended while the index walks forward, so nodes are visited level by level.
    // Each entry records its parent's index in the same vector.
    std::vector<std::pair<const CTreePageStruct*, int32_t>> order; // node, index of its parent
    order.emplace_back(&start, -1);
    for (size_t i = 0; i < order.size(); ++i) {
        for (const CTreePageStruct* child = CTreePageStruct::GetFirstShownChild(*order[i].first); child != nullptr;
             child = CTreePageStruct::GetNextShownSibling(*child))
            order.emplace_back(child, static_cast<int32_t>(i));
    }
    std::vector<int32_t> counts(order.size(), 0);
    // Walking backward, every node comes after its parent, so a node's count is complete before it
    // is added to its parent. Example: root → A → B gives order [root, A, B]. At i = 2, counts[1]
    // becomes 1; at i = 1, counts[0] becomes 2. The loop stops before index 0, which has no
    // parent.
    for (size_t i = order.size(); i-- > 1;)
        counts[static_cast<size_t>(order[i].second)] += counts[i] + 1;
    std::unordered_map<const CTreePageStruct*, int32_t> byNode;
    byNode.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        byNode.emplace(order[i].first, counts[i]);
    return byNode;
}

bool IsTargetPage(const CPage& page)
{
    const CLink* own = page.FindOwnLink();
    // A page without an own link is not a target page.
    return own != nullptr && own->GetType() == LinkTargetPage;
}

} // namespace

SimCellTable BuildSimCells(CPage* startPage)
{
    SimCellTable table;
    if (startPage == nullptr)
        return table;
    // The start page may have no map-tree node; slot 0 then stays childless with 0 descendants.
    std::vector<const CTreePageStruct*> nodes{GetPageNode(*startPage)};
    table.pages.push_back(startPage);
    table.entries.emplace_back();
    std::unordered_map<const CTreePageStruct*, int32_t> descendants;
    if (nodes[0] != nullptr)
        descendants = CountShownBelow(*nodes[0]);

    // The loop reads entries.size() on each turn, so slots appended below are expanded in turn,
    // which yields the breadth-first table. No slot at or past kMaxSimCells is expanded.
    for (size_t i = 0; i < table.entries.size() && i < static_cast<size_t>(kMaxSimCells); ++i) {
        const auto count = static_cast<int32_t>(table.entries.size());
        table.entries[i].firstChild = count;
        // This sets an empty child range first, so a slot with no node, or one skipped by the cap,
        // still meets LayOutSimMap's rule lastChild == firstChild - 1.
        table.entries[i].lastChild = count - 1;
        const CTreePageStruct* node = nodes[i];
        if (node == nullptr)
            continue;
        const auto found = descendants.find(node);
        table.entries[i].descendants = found != descendants.end() ? found->second : 0;
        for (const CTreePageStruct* child = CTreePageStruct::GetFirstShownChild(*node); child != nullptr;
             child = CTreePageStruct::GetNextShownSibling(*child)) {
            if (table.entries.size() >= static_cast<size_t>(kMaxSimCells))
                break;
            // A skipped child's subtree is left out too, because its node never enters nodes. The
            // descendant counts still include it.
            if (child->GetPage() == nullptr || IsTargetPage(*child->GetPage()))
                continue;
            SimLayoutSlot slot;
            slot.parent = static_cast<int32_t>(i);
            table.entries.push_back(slot);
            table.pages.push_back(child->GetPage());
            nodes.push_back(child);
        }
        // Only this node's children were appended during this turn, so its child slots are
        // contiguous up to the current end.
        table.entries[i].lastChild = static_cast<int32_t>(table.entries.size()) - 1;
    }
    // A table of exactly kMaxSimCells slots also counts as clipped.
    table.clipped = table.entries.size() >= static_cast<size_t>(kMaxSimCells);
    return table;
}
