// The tower layout over small trees given as tables: positions, sizes, sides, label rows, buckets,
// marks and extents worked out by hand from the placing rules, then the limits.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "maps/ImageMap.h"
#include "SimTreeTable.h"
#include "maps/SimLayout.h"

namespace {

// Builds layout input from a list of parents, where index i is slot i and -1 marks the start page.
SimLayoutInput Tree(const std::vector<int32_t>& parents)
{
    return SimTableFromParents(parents);
}

// Start page plus the given number of children, all under slot 0. For example, Flat(3) is {-1, 0,
// 0, 0}.
std::vector<int32_t> Flat(int32_t children)
{
    std::vector<int32_t> parents{-1};
    parents.resize(static_cast<size_t>(children) + 1, 0);
    return parents;
}

// Each slot's parent is the slot before it. For example, Chain(3) is {-1, 0, 1}, one page per
// depth.
std::vector<int32_t> Chain(int32_t length)
{
    std::vector<int32_t> parents;
    for (int32_t i = 0; i < length; ++i)
        parents.push_back(i - 1);
    return parents;
}

// A breadth-first tree where slot i hangs under (i - 1) / fan. With fan 2, slots 1 and 2 go under
// 0, and slots 3 and 4 go under 1.
std::vector<int32_t> FanOut(int32_t count, int32_t fan)
{
    std::vector<int32_t> parents{-1};
    for (int32_t i = 1; i < count; ++i)
        parents.push_back((i - 1) / fan);
    return parents;
}

// The counter lives beside the layout so that several layouts made with one run keep numbering
// sub-maps where the last one stopped.
struct LayoutRun {
    SimLayout layout;
    int32_t subMapCounter = 0;
};

// Every slot's label measures the same given size. When subMaps is false the numbering callback
// returns 0, so no cell gets a sub-map number.
SimLayoutCallbacks Callbacks(LayoutRun& run, CanvasSize label = {}, bool subMaps = true)
{
    SimLayoutCallbacks callbacks;
    callbacks.growExtent = [](CanvasRect& extent, const CanvasRect& rect) { return GrowImageMapExtent(extent, rect); };
    // Captures run by reference, so the run must outlive every call of the callbacks.
    callbacks.nextSubMapNumber = [&run, subMaps] { return subMaps ? ++run.subMapCounter : 0; };
    callbacks.measureLabel = [label](int32_t) { return label; };
    return callbacks;
}

// Each call uses a fresh run whose counter starts at 0, so the first sub-map gets number 1.
SimLayout LayOut(const SimLayoutInput& input, CanvasSize label = {}, bool subMaps = true)
{
    LayoutRun run;
    LayOutSimMap(input, Callbacks(run, label, subMaps), run.layout);
    return run.layout;
}

// Follows bucket k from its head along nextInBucket until the index is negative. ExpectConsistent
// checks that the cells found have x + y == k.
std::vector<int32_t> Bucket(const SimLayout& layout, int32_t k)
{
    std::vector<int32_t> chain;
    for (int32_t slot = layout.bucketHead[static_cast<size_t>(k)]; slot >= 0;
         slot = layout.cells[static_cast<size_t>(slot)].nextInBucket)
        chain.push_back(slot);
    return chain;
}

void ExpectExtent(const CanvasRect& extent, CanvasRect expected)
{
    EXPECT_EQ(extent.left, expected.left);
    EXPECT_EQ(extent.top, expected.top);
    EXPECT_EQ(extent.right, expected.right);
    EXPECT_EQ(extent.bottom, expected.bottom);
}

struct Expected {
    int32_t slot;
    int32_t x;
    int32_t y;
    int32_t size;
    int32_t height;
    uint8_t side;
    int32_t labelRow;
    int32_t mark;
};

void ExpectCells(const SimLayout& layout, const std::vector<Expected>& rows)
{
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.slot);
        const SimCellPlace& cell = layout.cells[static_cast<size_t>(row.slot)];
        EXPECT_TRUE(cell.placed);
        EXPECT_EQ(cell.x, row.x);
        EXPECT_EQ(cell.y, row.y);
        EXPECT_EQ(cell.size, row.size);
        EXPECT_EQ(cell.height, row.height);
        EXPECT_EQ(cell.side, row.side);
        EXPECT_EQ(cell.labelRow, row.labelRow);
        EXPECT_EQ(cell.subMapMark, row.mark);
    }
}

// Every placed cell within the position limit, in exactly one bucket; the maxima those of the
// placed cells; the extent within the picture limits.
void ExpectConsistent(const SimLayout& layout)
{
    size_t placed = 0;
    int32_t maxRight = 0;
    int32_t maxDiagonal = 0;
    for (const SimCellPlace& cell : layout.cells) {
        if (!cell.placed)
            continue;
        ++placed;
        ASSERT_GE(cell.x, 0);
        ASSERT_GE(cell.y, 0);
        ASSERT_LE(cell.x, kMaxSimPosition);
        ASSERT_LE(cell.y, kMaxSimPosition);
        // These are the two maxima the layout must report: the right edge x + size, and x + 2 *
        // size + y.
        maxRight = std::max(maxRight, cell.x + cell.size);
        maxDiagonal = std::max(maxDiagonal, cell.x + 2 * cell.size + cell.y);
    }
    size_t chained = 0;
    for (int32_t k = 0; k < kSimBucketCount; ++k) {
        for (int32_t slot : Bucket(layout, k)) {
            const SimCellPlace& cell = layout.cells[static_cast<size_t>(slot)];
            ASSERT_TRUE(cell.placed);
            ASSERT_EQ(cell.x + cell.y, k);
            ++chained;
        }
    }
    EXPECT_EQ(chained, placed);
    EXPECT_EQ(layout.maxRight, maxRight);
    EXPECT_EQ(layout.maxDiagonal, maxDiagonal);
    EXPECT_LE(layout.extent.Width(), kMaxImageMapSide);
    EXPECT_LE(layout.extent.Height(), kMaxImageMapSide);
    // Widened to 64 bits so that the product of two large sides cannot overflow before it is
    // compared with the pixel cap.
    EXPECT_LE(int64_t{layout.extent.Width()} * layout.extent.Height(), kMaxImageMapPixels);
}

TEST(SimLayout, StartPageAlone)
{
    const SimLayout layout = LayOut(Tree({-1}));
    // The start page alone is 64 wide and 128 high at the origin, on side 0, label row 0, with no
    // mark.
    ExpectCells(layout, {{0, 0, 0, 64, 128, 0, 0, 0}});
    ExpectExtent(layout.extent, {0, 0, 128, 192});
    EXPECT_EQ(Bucket(layout, 0), std::vector<int32_t>{0});
    EXPECT_EQ(layout.xOffset, 0);
    EXPECT_FALSE(layout.clipped);
}

TEST(SimLayout, FiveLeavesAlternateSidesAndRows)
{
    const SimLayout layout = LayOut(Tree(Flat(5)));
    // Children are half the root: size 32, height 64. Label rows count separately per side: side 1
    // has rows 0, 1, 2 (slots 1, 4, 5) and side 0 has rows 0, 1 (slots 2, 3).
    ExpectCells(layout, {{1, 64, 0, 32, 64, 1, 0, 0},
                         {2, 0, 64, 32, 64, 0, 0, 0},
                         {3, 32, 64, 32, 64, 0, 1, 0},
                         {4, 64, 32, 32, 64, 1, 1, 0},
                         {5, 64, 64, 32, 64, 1, 2, 0}});
    EXPECT_EQ(Bucket(layout, 0), std::vector<int32_t>{0});
    // Slots 1 at (64, 0) and 2 at (0, 64) share x + y = 64. Slot 3 at (32, 64) and slot 4 at (64,
    // 32) share 96.
    EXPECT_EQ(Bucket(layout, 64), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Bucket(layout, 96), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(Bucket(layout, 128), std::vector<int32_t>{5});
    ExpectExtent(layout.extent, {0, 0, 192, 224});
    ExpectConsistent(layout);
}

TEST(SimLayout, ChildLabelsWidenTheExtent)
{
    const SimLayout layout = LayOut(Tree(Flat(5)), CanvasSize{40, 12});
    // Labels of 40 by 12 stretch the extent 34 left of 0 and 34 past the label-less right edge of
    // 192, giving 226.
    ExpectExtent(layout.extent, {-34, 0, 226, 224});
    // xOffset equals the amount the extent reaches left of zero, so shifting by it puts the
    // picture's left edge at 0.
    EXPECT_EQ(layout.xOffset, 34);
    // With the offset, the left-most label starts at the picture's left edge.
    const CanvasRect label = layout.LabelRect(2, CanvasSize{40, 12});
    EXPECT_EQ(label.left, 0);
    EXPECT_EQ(label.top, 0);
    EXPECT_EQ(label.bottom, 18);
    // Row 0 starts at 0 and row 2 at 24, so rows are 12 apart here, one label height.
    EXPECT_EQ(layout.LabelRect(5, CanvasSize{40, 12}).top, 24);
}

TEST(SimLayout, FewestDescendantsFirstAndAncestorPush)
{
    // root 0: a 1, b 2; a: a1 3; a1: a11 4, a12 5.
    const SimLayoutInput input = Tree({-1, 0, 0, 1, 3, 3});
    const SimLayout layout = LayOut(input);
    // b, which has no descendants, takes the first place (64, 0) before a. Sizes halve with each
    // depth: 64, 32, 16, 8, with heights 128, 64, 32, 16. a gets mark 1 because it has
    // grandchildren.
    ExpectCells(layout, {{2, 64, 0, 32, 64, 1, 0, 0},
                         {1, 0, 64, 32, 64, 0, 0, 1},
                         {3, 32, 64, 16, 32, 1, 0, 0},
                         {4, 32, 80, 8, 16, 0, 0, 0},
                         {5, 48, 64, 8, 16, 1, 0, 0}});
    // The issue map numbers no sub-maps.
    EXPECT_EQ(LayOut(input, {}, false).cells[1].subMapMark, 0);
    ExpectConsistent(layout);
}

TEST(SimLayout, ChainStopsAtTheDepth)
{
    // Under the default depth only slots 0 to 3 are placed. Slot 1 is marked because pages lie
    // below it.
    const SimLayout layout = LayOut(Tree(Chain(5)));
    ExpectCells(layout, {{0, 0, 0, 64, 128, 0, 0, 0},
                         {1, 64, 0, 32, 64, 1, 0, 1},
                         {2, 64, 32, 16, 32, 0, 0, 0},
                         {3, 80, 32, 8, 16, 1, 0, 0}});
    EXPECT_FALSE(layout.cells[4].placed);
    // An unplaced cell keeps size 0.
    EXPECT_EQ(layout.cells[4].size, 0);
}

TEST(SimLayout, SidesDepthAndSubMapNumbering)
{
    // Children of an x-side cell go y, x, x, y.
    const SimLayout sides = LayOut(Tree({-1, 0, 1, 1, 1, 1}));
    const std::vector<uint8_t> expectedSides{0, 1, 1, 0};
    for (int32_t slot = 2; slot <= 5; ++slot)
        EXPECT_EQ(sides.cells[static_cast<size_t>(slot)].side, expectedSides[static_cast<size_t>(slot - 2)]);

    SimLayoutInput shallow = Tree(Flat(3));
    // Depth 0 places the start page only.
    shallow.style.depth = 0;
    const SimLayout alone = LayOut(shallow);
    EXPECT_TRUE(alone.cells[0].placed);
    for (int32_t slot = 1; slot <= 3; ++slot)
        EXPECT_FALSE(alone.cells[static_cast<size_t>(slot)].placed);

    // Two depth-1 pages with grandchildren; the counter lives with the caller and numbers on.
    const SimLayoutInput input = Tree({-1, 0, 0, 1, 2, 3, 4});
    LayoutRun run;
    for (int32_t first : {1, 3}) {
        LayOutSimMap(input, Callbacks(run), run.layout);
        std::vector<int32_t> marks{run.layout.cells[1].subMapMark, run.layout.cells[2].subMapMark};
        // Sorted because the test pins which pair of numbers is used, not which of the two pages
        // gets the lower one. The second run goes on from 3 because the counter is shared.
        std::sort(marks.begin(), marks.end());
        EXPECT_EQ(marks, (std::vector<int32_t>{first, first + 1}));
    }
}

TEST(SimLayout, SubMapStartPageLinksUp)
{
    SimLayoutInput input = Tree(Flat(2));
    // A start page that is not the site's first page gets mark -1, the link back up. Its children
    // keep 0.
    input.startIsSiteFirstPage = false;
    const SimLayout layout = LayOut(input);
    EXPECT_EQ(layout.cells[0].subMapMark, -1);
    EXPECT_EQ(layout.cells[1].subMapMark, 0);
}

TEST(SimLayout, EmptyTableGivesEmptyLayout)
{
    const SimLayout layout = LayOut(SimLayoutInput{});
    EXPECT_TRUE(layout.cells.empty());
    EXPECT_EQ(layout.extent.Width(), 0);
    EXPECT_EQ(layout.xOffset, 0);
    // The bucket heads are sized even when there are no cells, so callers can index any bucket.
    EXPECT_EQ(layout.bucketHead.size(), static_cast<size_t>(kSimBucketCount));
}

TEST(SimLayout, PictureCapFailsPlacementsWhichAreRetried)
{
    // 15000 cells on one level make a picture beyond the limits. Placements whose growth
    // growExtent refuses stay unplaced, and the layout reports clipped.
    const SimLayout layout = LayOut(Tree(Flat(14999)));
    EXPECT_TRUE(layout.clipped);
    size_t unplaced = 0;
    for (const SimCellPlace& cell : layout.cells)
        unplaced += cell.placed ? 0 : 1;
    EXPECT_GT(unplaced, 0u);
    ExpectConsistent(layout);
    // A row is given per pass, so a retried child takes a later row: rows stay unique per side.
    std::vector<std::vector<bool>> used(2, std::vector<bool>(15000, false));
    for (size_t slot = 1; slot < layout.cells.size(); ++slot) {
        const SimCellPlace& cell = layout.cells[slot];
        if (!cell.placed)
            continue;
        EXPECT_FALSE(used[cell.side][static_cast<size_t>(cell.labelRow)]);
        used[cell.side][static_cast<size_t>(cell.labelRow)] = true;
    }
}

TEST(SimLayout, LargeShapesStayWithinTheLimits)
{
    struct Shape {
        const char* name;
        std::vector<int32_t> parents;
    };
    // Each shape has kMaxSimCells entries: flat is the root plus kMaxSimCells - 1 children, chain
    // is the full count, and the fan-outs are breadth-first.
    const std::vector<Shape> shapes{{"flat", Flat(kMaxSimCells - 1)},
                                    {"chain", Chain(kMaxSimCells)},
                                    {"fan-out 10", FanOut(kMaxSimCells, 10)},
                                    {"fan-out 2", FanOut(kMaxSimCells, 2)}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        SimLayoutInput input = Tree(shape.parents);
        // The largest stored style values, which clamp to spacing 8, drop height 32 and depth 12,
        // together with wide 300 by 40 labels.
        input.style = SimLayoutStyle{0x7FFFFFFF, 5000, 1000};
        ExpectConsistent(LayOut(input, CanvasSize{300, 40}));
    }
}

TEST(SimLayout, StyleValuesAreClamped)
{
    struct Case {
        SimLayoutStyle stored;
        SimLayoutStyle used;
    };
    // Values below range go to 1, 0, 0. Values above go to 8, 32, 12. Values in range pass
    // unchanged.
    const std::vector<Case> cases{{{-5, -1, -3}, {1, 0, 0}},
                                  {{0x7FFFFFFF, 5000, 1000}, {8, 32, 12}},
                                  {{4, 8, 3}, {4, 8, 3}}};
    for (const Case& c : cases) {
        const SimLayoutStyle used = ClampSimStyle(c.stored);
        EXPECT_EQ(used.spacing, c.used.spacing);
        EXPECT_EQ(used.dropHeight, c.used.dropHeight);
        EXPECT_EQ(used.depth, c.used.depth);
    }
    SimLayoutInput input = Tree({-1});
    input.style = SimLayoutStyle{0x7FFFFFFF, 5000, 3};
    const SimLayout layout = LayOut(input);
    // 128 is 16 times the clamped spacing of 8, and 512 is 16 times the clamped drop height of 32.
    // The default style gives 64 and 128 on the same scale.
    EXPECT_EQ(layout.cells[0].size, 128);
    EXPECT_EQ(layout.cells[0].height, 512);

    // Once a cell carries its own height units, they replace the drop height. Its size still
    // follows spacing: 16 × 3 = 48.
    input.entries[0].heightUnits = 200; // fixed units, as the issue towers give
    input.style = SimLayoutStyle{3, 4, 3};
    const SimLayout fixed = LayOut(input);
    EXPECT_EQ(fixed.cells[0].size, 48);
    EXPECT_EQ(fixed.cells[0].height, 200);
}

TEST(SimLayout, ProjectionTruncatesTowardZero)
{
    SimLayout layout;
    layout.maxBottom = 96;
    layout.maxHeight = 128;
    layout.xOffset = 34;
    const CanvasPoint p = layout.Project(33, 0, 0);
    EXPECT_EQ(p.x, 34 + 33 + 96);
    EXPECT_EQ(p.y, 144); // 16.5 + 128
    // Flooring would give -72. The expected -71 pins truncation toward zero.
    EXPECT_EQ(layout.Project(0, 1, 200).y, -71); // -71.5 toward zero
}

TEST(SimLayout, MalformedTablesAreRefused)
{
    std::vector<SimLayoutInput> bad;
    bad.push_back(Tree({-1, 0}));
    bad.back().entries[1].parent = 1; // its own parent
    bad.push_back(Tree({-1, 0}));
    bad.back().entries[0].lastChild = 5; // past the table
    bad.push_back(Tree({-1, 0, 1}));
    bad.back().entries[1].firstChild = 0; // a child before its parent
    bad.back().entries[1].lastChild = 0;
    // Flat(kMaxSimCells) has kMaxSimCells + 1 entries, one over the limit.
    bad.push_back(Tree(Flat(kMaxSimCells)));
    for (const SimLayoutInput& input : bad)
        EXPECT_THROW(LayOut(input), std::invalid_argument);
}

TEST(ImageMapExtentRule, BareExtentValue)
{
    struct Case {
        CanvasRect start;
        CanvasRect grown;
        bool fitted;
        CanvasRect result;
    };
    // Each case gives the extent before, the rectangle to add, whether it fitted, and the extent
    // after.
    const std::vector<Case> cases{
        {{}, {0, 0, 10, 20}, true, {0, 0, 10, 20}},
        {{0, 0, 10, 20}, {-5, 5, 8, 30}, true, {-5, 0, 10, 30}},
        {{0, 0, 10, 20}, {3, 3, 3, 9}, true, {0, 0, 10, 20}},              // empty: nothing
        {{}, {0, 0, 20000, 100}, false, {0, 0, 10240, 100}},               // side cut
        {{0, 0, 100, 100}, {0, 0, 5000, 5000}, false, {0, 0, 100, 100}},   // pixel cap: unchanged
    };
    for (const Case& c : cases) {
        CanvasRect extent = c.start;
        EXPECT_EQ(GrowImageMapExtent(extent, c.grown), c.fitted);
        ExpectExtent(extent, c.result);
    }
}

} // namespace
