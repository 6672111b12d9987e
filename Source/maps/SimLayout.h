// The layout of the isometric tower maps as a function over plain data: a breadth-first table of
// the shown pages (slot 0 the start page) goes in, the boxes' places, sizes and heights, the depth
// buckets that order the drawing back to front, the maxima of the projection and the drawn extent
// come out. Nothing here knows pages, maps, canvases or settings: the map builds the table, passes
// its extent rule, its sub-map numberer and a label measurer, and draws from the result.
//
// Layout units: the start page is a 64-unit cell at (0, 0); every child cell is half its parent's.
// A box's ground footprint runs from its back corner (x, y) to (x + size, y + size).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gfx/Canvas.h"

// Limits of the table and of positions (each axis, in layout units).
inline constexpr int32_t kMaxSimCells = 15000;
inline constexpr int32_t kMaxSimPosition = 7499;
inline constexpr int32_t kSimBucketCount = 15000;
// The start page's cell size.
inline constexpr int32_t kSimRootCellSize = 64;

// One slot of the input table.
struct SimLayoutSlot {
    int32_t parent = -1;     // -1 for slot 0
    int32_t firstChild = 0;  // child slots firstChild..lastChild (lastChild = firstChild - 1: none)
    int32_t lastChild = -1;
    int32_t descendants = 0; // shown descendants of the page in the map tree
    int32_t heightUnits = -1; // -1: the cell size (plain towers); else fixed units (issue towers)
};

// The style values the layout uses, as stored; the layout clamps them (Spacing 1..8, DropHeight
// 0..32, Depth 0..12) so that any document gives sane boxes.
struct SimLayoutStyle {
    int32_t spacing = 4;
    int32_t dropHeight = 8;
    int32_t depth = 3;
};

struct SimLayoutInput {
    std::vector<SimLayoutSlot> entries;   // empty: no start page, an empty layout
    bool startIsSiteFirstPage = true;   // false: the map is a sub-map, its start page links up (-1)
    SimLayoutStyle style;
};

struct SimLayoutCallbacks {
    // The extent rule: grows extent by rect; false when a limit cut it.
    std::function<bool(CanvasRect& extent, const CanvasRect& rect)> growExtent;
    // The next sub-map page number (0: none).
    std::function<int32_t()> nextSubMapNumber;
    // The text size of a slot's label in the map font.
    std::function<CanvasSize(int32_t slot)> measureLabel;
};

// One placed (or not placed) cell of the result.
struct SimCellPlace {
    bool placed = false;
    uint8_t side = 0;       // 1: on its parent's x side; 0: y side (and the start page)
    int32_t x = 0;
    int32_t y = 0;
    int32_t size = 0;
    int32_t height = 0;
    int32_t step = 0;
    int32_t depth = 0;
    int32_t labelRow = 0;
    int32_t subMapMark = 0; // 0 none; -1 link up to the root map; n > 0 sub-map page n
    int32_t xSideX = 0;     // the cursors: next free places for children on each side
    int32_t xSideY = 0;
    int32_t ySideX = 0;
    int32_t ySideY = 0;
    int32_t nextInBucket = -1;
};

struct SimLayout {
    std::vector<SimCellPlace> cells;  // one per input slot
    std::vector<int32_t> bucketHead;  // kSimBucketCount chains through nextInBucket; -1 empty
    std::vector<int32_t> bucketTail;
    int32_t maxRight = 0;    // largest x + size
    int32_t maxBottom = 0;   // largest y + size
    int32_t maxHeight = 0;   // largest height
    int32_t maxDiagonal = 0; // largest x + 2 x size + y
    int32_t xOffset = 0;
    CanvasRect extent;
    bool clipped = false;

    // The picture point of ground point (x, y) at height z (floating point, truncated toward 0).
    CanvasPoint Project(int32_t x, int32_t y, int32_t z) const;
    // The label rectangle of a child of the start page whose label text is textSize.
    CanvasRect LabelRect(int32_t slot, CanvasSize textSize) const;
};

// The clamped style values the layout uses.
SimLayoutStyle ClampSimStyle(const SimLayoutStyle& style);

// Lays the table out: resets the result, places the tree from slot 0, grows the extent by the
// labels of the start page's placed children and sets the x offset to the extent's left edge.
// A table that is not breadth-first (a parent after its child, a child range outside the
// table) or longer than 15000 slots throws std::invalid_argument.
void LayOutSimMap(const SimLayoutInput& input, const SimLayoutCallbacks& callbacks, SimLayout& layout);
