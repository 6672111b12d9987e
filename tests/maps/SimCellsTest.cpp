// The tower map's cell table over real map trees: breadth-first order, target pages left out,
// descendant counts equal to the tree's own count, and the cell limit on a very long chain.
#include <gtest/gtest.h>

#include "SiteMapTestSupport.h"
#include "crawl/Link.h"
#include "maps/MapTree.h"
#include "maps/ImageMap.h"
#include "maps/SimCells.h"

using namespace map_test;

namespace {

constexpr char kRoot[] = "http://t.test";

class SimCellsTest : public MapTest {};

TEST_F(SimCellsTest, BreadthFirstShownPagesWithTheirDescendants)
{
    CPage* home = Start(std::string(kRoot) + "/");
    CPage* a = Found(home, std::string(kRoot) + "/a.html");
    Found(home, std::string(kRoot) + "/b.html");
    Found(home, std::string(kRoot) + "/t.html", LinkTargetPage);
    Found(a, std::string(kRoot) + "/a1.html");
    BuildTree();

    const SimCellTable table = BuildSimCells(home);
    ASSERT_EQ(table.pages.size(), table.entries.size());
    // The table holds home, a, b and a1, with t.html left out, so it has at least four slots.
    ASSERT_GE(table.pages.size(), 4u);
    EXPECT_EQ(table.pages[0], home);
    EXPECT_FALSE(table.clipped);
    for (size_t slot = 0; slot < table.pages.size(); ++slot) {
        SCOPED_TRACE(table.pages[slot]->GetUrl().str());
        EXPECT_NE(table.pages[slot]->GetOwnLink().GetType(), LinkTargetPage);
        const CTreePageStruct* node = GetPageNode(*table.pages[slot]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(table.entries[slot].descendants, CTreePageStruct::CountShownDescendants(*node));
        // Children follow their parent's own children, in the tree's order.
        int32_t child = table.entries[slot].firstChild;
        for (const CTreePageStruct* shown = CTreePageStruct::GetFirstShownChild(*node); shown != nullptr;
             shown = CTreePageStruct::GetNextShownSibling(*shown)) {
            // Target pages are skipped here as they are in the table, so the slot counter only
            // moves for children that got a slot.
            if (shown->GetPage()->GetOwnLink().GetType() == LinkTargetPage)
                continue;
            ASSERT_LE(child, table.entries[slot].lastChild);
            EXPECT_EQ(table.pages[static_cast<size_t>(child)], shown->GetPage());
            EXPECT_EQ(table.entries[static_cast<size_t>(child)].parent, static_cast<int32_t>(slot));
            ++child;
        }
        // The walk ends one slot past lastChild. For a leaf this means lastChild is firstChild -
        // 1, an empty range.
        EXPECT_EQ(child, table.entries[slot].lastChild + 1);
    }
    // The table is the layout's input as it stands.
    SimLayoutInput input;
    input.entries = table.entries;
    SimLayout layout;
    SimLayoutCallbacks callbacks;
    // Only growExtent is set. The other callbacks keep their defaults.
    callbacks.growExtent = [](CanvasRect& extent, const CanvasRect& rect) { return GrowImageMapExtent(extent, rect); };
    EXPECT_NO_THROW(LayOutSimMap(input, callbacks, layout));
    EXPECT_TRUE(layout.cells[0].placed);

    // A null start page gives a table with no entries.
    EXPECT_TRUE(BuildSimCells(nullptr).entries.empty());
}

TEST_F(SimCellsTest, LongChainStopsAtTheCellLimit)
{
    CPage* home = Start(std::string(kRoot) + "/");
    BuildTree();
    CTreePageStruct& top = *GetPageNode(*home);
    // Home plus 100000 chained nodes is far more than kMaxSimCells, so the table must stop early.
    constexpr int kDepth = 100000;
    std::vector<std::unique_ptr<CTreePageStruct>> nodes;
    nodes.reserve(kDepth);
    for (int n = 0; n < kDepth; ++n) {
        nodes.push_back(std::make_unique<CTreePageStruct>(home));
        // Each new node goes under the one before it (home for the first), so the tree is one
        // chain. Every node then has kDepth - slot descendants.
        CTreePageStruct::InsertAfter(*nodes[static_cast<size_t>(n)], nullptr, n == 0 ? top : *nodes[n - 1]);
    }
    const SimCellTable table = BuildSimCells(home);
    EXPECT_TRUE(table.clipped);
    ASSERT_EQ(table.entries.size(), static_cast<size_t>(kMaxSimCells));
    // Descendant counts come from the whole tree, not the clipped table. For example, slot 7000
    // reports 100000 - 7000 = 93000 even though the table ends at kMaxSimCells.
    for (int32_t slot : {0, 1, 7000, kMaxSimCells - 1})
        EXPECT_EQ(table.entries[static_cast<size_t>(slot)].descendants, kDepth - slot);
    // The last slot's child lies past the limit, so its child range is empty.
    EXPECT_EQ(table.entries.back().lastChild, table.entries.back().firstChild - 1);
    // Detaches the chain from home's node before the vector frees the nodes at the end of the
    // test.
    CTreePageStruct::Unlink(*nodes[0]);
}

} // namespace
