// The tower layout: every cell is placed at a cursor of its parent, the children alternating
// between the parent's x side and y side, the cells with fewest descendants first; advancing a
// cursor pushes the ancestors' cursors past it so that later subtrees never overlap earlier ones.
#include "maps/SimLayout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/MiscUtil.h"

namespace {

// Adds step to value until it exceeds limit (value <= limit on entry), in one step.
int32_t StepPast(int32_t value, int32_t limit, int32_t step)
{
    // Example: value 10, limit 25, step 8 gives count 15 / 8 + 1 = 2, so the result is 26. A value
    // equal to the limit moves by one step. step must be positive; the cells pass max(cellSize /
    // 2, 1).
    const int64_t count = (static_cast<int64_t>(limit) - value) / step + 1;
    return static_cast<int32_t>(value + count * step);
}

// Holds one layout run: the input table, the callbacks, the result being filled and the clamped
// style. PlaceSubtree recurses depth-first from slot 0.
class Placer {
public:
    Placer(const SimLayoutInput& input, const SimLayoutCallbacks& callbacks, SimLayout& layout)
        : m_input(input), m_callbacks(callbacks), m_layout(layout), m_style(ClampSimStyle(input.style))
    {
    }

    void PlaceSubtree(int32_t slot, int32_t x, int32_t y, uint8_t side, int32_t cellSize, int32_t depth)
    {
        // A cell the extent refused is left unplaced, and so is its whole subtree.
        if (!PlaceCell(slot, x, y, side, cellSize, depth))
            return;
        const SimLayoutSlot& links = m_input.entries[static_cast<size_t>(slot)];
        const int32_t childCount = links.lastChild - links.firstChild + 1;
        if (childCount <= 0)
            return;

        // The choice "unplaced child with fewest descendants, first in slot order on a tie" as a
        // stable order with a moving index: only the chosen child can become placed.
        std::vector<int32_t> order(static_cast<size_t>(childCount));
        for (int32_t i = 0; i < childCount; ++i)
            order[static_cast<size_t>(i)] = links.firstChild + i;
        // stable_sort keeps slot order among children with equal descendant counts, which gives
        // the tie rule.
        std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
            return m_input.entries[static_cast<size_t>(a)].descendants < m_input.entries[static_cast<size_t>(b)].descendants;
        });
        size_t firstUnplaced = 0;

        int32_t xRow = 0;
        int32_t yRow = 0;
        for (int32_t i = 0; i < childCount; ++i) {
            while (firstUnplaced < order.size() && Cell(order[firstUnplaced]).placed)
                ++firstUnplaced;
            if (firstUnplaced == order.size())
                break;
            const int32_t child = order[firstUnplaced];
            SimCellPlace& cell = Cell(slot);
            // For a parent with side 0, turns i = 0, 1, 2, 3, 4… give x, y, y, x, x…; for side 1
            // the offset of 2 gives y, x, x, y, y…. A child that stays unplaced is chosen again on
            // the next turn, while the cursors still move.
            const bool xSide = ((i + 1 + (cell.side == 1 ? 2 : 0)) % 4) < 2;
            // The child takes the cursor as it stands before the advance below.
            const int32_t childX = xSide ? cell.xSideX : cell.ySideX;
            const int32_t childY = xSide ? cell.xSideY : cell.ySideY;
            // Positions stay at most 7499 on each axis, so the bucket index x + y stays below
            // kSimBucketCount. Reaching the limit drops the rest of this cell's children.
            if (childX > kMaxSimPosition || childY > kMaxSimPosition) {
                m_layout.clipped = true;
                return;
            }
            if (xSide) {
                AdvanceXSide(slot);
                // Label rows are counted separately on each side; LabelRect stacks the labels of
                // the start page's children by them.
                Cell(child).labelRow = xRow++;
            } else {
                AdvanceYSide(slot);
                Cell(child).labelRow = yRow++;
            }
            // The parent's depth is compared with the style depth, so a style depth of 0 places
            // only the start page. Each level halves the cell size.
            if (Cell(slot).depth < m_style.depth && HasStackSpace())
                PlaceSubtree(child, childX, childY, xSide ? 1 : 0, cellSize / 2, depth + 1);
        }
    }

private:
    SimCellPlace& Cell(int32_t slot) { return m_layout.cells[static_cast<size_t>(slot)]; }

    bool PlaceCell(int32_t slot, int32_t x, int32_t y, uint8_t side, int32_t cellSize, int32_t depth)
    {
        SimCellPlace& cell = Cell(slot);
        const SimLayoutSlot& links = m_input.entries[static_cast<size_t>(slot)];
        cell.depth = depth;
        cell.side = side;
        cell.x = x;
        cell.y = y;
        cell.placed = true;
        // Example: a depth-1 cell of size 32 with drop height 8 and spacing 4 gets a height of 8 ×
        // 32 / 4 = 64 and a size of 32. Spacing 2 gives size 16, leaving a gap between boxes.
        const int32_t units = links.heightUnits < 0 ? cellSize : links.heightUnits;
        cell.size = cellSize * m_style.spacing / 4;
        cell.height = static_cast<int32_t>(static_cast<int64_t>(m_style.dropHeight) * units / 4);
        // The step is at least 1, so every cursor advance moves.
        cell.step = std::max(cellSize / 2, 1);
        // Both cursors start one cell size along their axis from the cell's back corner.
        cell.xSideX = x + cellSize;
        cell.xSideY = y;
        cell.ySideX = x;
        cell.ySideY = y + cellSize;

        const int32_t maxRight = std::max(m_layout.maxRight, x + cell.size);
        const int32_t maxBottom = std::max(m_layout.maxBottom, y + cell.size);
        const int32_t maxHeight = std::max(m_layout.maxHeight, cell.height);
        const int32_t maxDiagonal = std::max(m_layout.maxDiagonal, x + 2 * cell.size + y);
        // Projected x runs from 0 to maxRight + maxBottom, and projected y from 0 to maxDiagonal /
        // 2 + maxHeight, so this rectangle covers every box placed so far.
        const CanvasRect grown{0, 0, maxRight + maxBottom,
                               static_cast<int>(std::trunc(maxDiagonal * 0.5 + maxHeight))};
        if (!m_callbacks.growExtent(m_layout.extent, grown)) {
            cell.placed = false;
            m_layout.clipped = true;
            return false;
        }
        // The maxima are stored only after the extent accepted them, so a refused cell leaves them
        // as they were.
        m_layout.maxRight = maxRight;
        m_layout.maxBottom = maxBottom;
        m_layout.maxHeight = maxHeight;
        m_layout.maxDiagonal = maxDiagonal;

        // The sub-map number is taken only for a placed cell, so a failed placement leaves
        // the numbering untouched.
        const int32_t childSlots = links.lastChild - links.firstChild + 1;
        // A depth-1 cell gets a sub-map number when its tree has more than one descendant and more
        // than its own child slots. The start page of a map that is not the site's first page gets
        // -1. With no numberer the mark stays 0.
        if (depth == 1 && links.descendants > 1 && links.descendants > childSlots)
            cell.subMapMark = m_callbacks.nextSubMapNumber ? m_callbacks.nextSubMapNumber() : 0;
        else if (depth == 0 && !m_input.startIsSiteFirstPage)
            cell.subMapMark = -1;

        // Cells are chained by x + y. CSimMap::Draw walks the buckets upward, so cells further
        // back are drawn first, and cells within a bucket are drawn in placement order.
        const size_t bucket = static_cast<size_t>(x + y);
        if (m_layout.bucketTail[bucket] < 0)
            m_layout.bucketHead[bucket] = slot;
        else
            Cell(m_layout.bucketTail[bucket]).nextInBucket = slot;
        m_layout.bucketTail[bucket] = slot;
        return true;
    }

    // A cursor advance, written for the x side; the y side is its mirror, with every x and y
    // swapped. own: the cursor that moves; other: the cell's other cursor; base: the cell's place.
    struct Axes {
        // Member pointers let one Advance serve both sides.
        int32_t SimCellPlace::*ownX;
        int32_t SimCellPlace::*ownY;
        int32_t SimCellPlace::*otherX;
        int32_t SimCellPlace::*otherY;
        int32_t SimCellPlace::*baseX;
        int32_t SimCellPlace::*baseY;
    };
    static constexpr Axes kXSide{&SimCellPlace::xSideX, &SimCellPlace::xSideY, &SimCellPlace::ySideX,
                                 &SimCellPlace::ySideY, &SimCellPlace::x,      &SimCellPlace::y};
    static constexpr Axes kYSide{&SimCellPlace::ySideY, &SimCellPlace::ySideX, &SimCellPlace::xSideY,
                                 &SimCellPlace::xSideX, &SimCellPlace::y,      &SimCellPlace::x};

    void AdvanceXSide(int32_t slot) { Advance(slot, kXSide); }
    void AdvanceYSide(int32_t slot) { Advance(slot, kYSide); }

    // First every ancestor's cursors are pushed past this cell's moving cursor (as it stands
    // before it moves), then the cursor takes one step.
    void Advance(int32_t slot, const Axes& a)
    {
        SimCellPlace& c = Cell(slot);
        for (int32_t p = m_input.entries[static_cast<size_t>(slot)].parent; p >= 0;
             p = m_input.entries[static_cast<size_t>(p)].parent) {
            SimCellPlace& parent = Cell(p);
            // If this cell's moving cursor has reached the ancestor's same cursor along its axis,
            // the ancestor's cursor restarts its row at the base and jumps past. Example: a parent
            // at (0, 0) with step 32 and xSideX 64, and a child with xSideX 96, gives the parent
            // xSideY 0 and xSideX 128.
            if (c.*a.ownX >= parent.*a.ownX) {
                parent.*a.ownY = parent.*a.baseY;
                parent.*a.ownX = StepPast(parent.*a.ownX, c.*a.ownX, parent.step);
            }
            // When the moving cursor's cross coordinate reaches the ancestor's other cursor, that
            // cursor is pushed past it too, so later children on that side do not overlap.
            if (c.*a.ownY >= parent.*a.otherY) {
                parent.*a.otherX = parent.*a.baseX;
                parent.*a.otherY = StepPast(parent.*a.otherY, c.*a.ownY, parent.step);
            }
        }
        // The cursor steps across its row. On reaching the other cursor's line it wraps to the
        // next row, one step further out and back at the base. Example: with step 16 and ySideY
        // 32, xSideY goes 0 → 16; the next advance reaches 32, so xSideX grows by 16 and xSideY
        // returns to 0.
        c.*a.ownY += c.step;
        if (c.*a.ownY >= c.*a.otherY) {
            c.*a.ownX += c.step;
            c.*a.ownY = c.*a.baseY;
        }
    }

    const SimLayoutInput& m_input;
    const SimLayoutCallbacks& m_callbacks;
    SimLayout& m_layout;
    SimLayoutStyle m_style;
};

} // namespace

SimLayoutStyle ClampSimStyle(const SimLayoutStyle& style)
{
    return SimLayoutStyle{std::clamp(style.spacing, 1, 8), std::clamp(style.dropHeight, 0, 32),
                          std::clamp(style.depth, 0, 12)};
}

CanvasPoint SimLayout::Project(int32_t x, int32_t y, int32_t z) const
{
    // Adding maxBottom puts the leftmost ground point (0, maxBottom) at x 0 before xOffset. Adding
    // maxHeight puts the tallest top at y 0. Example: with maxBottom 64 and maxHeight 128, (0, 0,
    // 0) maps to (64, 128).
    const double px = static_cast<double>(xOffset) + x - y + maxBottom;
    const double py = (static_cast<double>(x) + y) * 0.5 + maxHeight - z;
    return CanvasPoint{static_cast<int>(std::trunc(px)), static_cast<int>(std::trunc(py))};
}

CanvasRect SimLayout::LabelRect(int32_t slot, CanvasSize textSize) const
{
    const SimCellPlace& cell = cells[static_cast<size_t>(slot)];
    const int32_t hs = cell.size / 2;
    // The anchor lies on the ground line along the start page's edge: the x axis for an x-side
    // child, the y axis otherwise.
    const CanvasPoint anchor = cell.side == 1 ? Project(cell.x + hs, 0, 0) : Project(0, cell.y + hs, 0);
    CanvasRect rect;
    rect.top = cell.labelRow * textSize.height;
    // Example: a text height of 14 in row 2 gives top 28 and bottom 42 + 7 = 49, half a row of
    // extra room.
    rect.bottom = (cell.labelRow + 1) * textSize.height + textSize.height / 2;
    if (cell.side == 1) {
        // x-side labels start 10 to the right of the anchor; y-side labels end 10 to its left.
        rect.left = anchor.x + 10;
        rect.right = rect.left + textSize.width;
    } else {
        rect.right = anchor.x - 10;
        rect.left = rect.right - textSize.width;
    }
    return rect;
}

void LayOutSimMap(const SimLayoutInput& input, const SimLayoutCallbacks& callbacks, SimLayout& layout)
{
    // A breadth-first table: parents before children, children after their parent and in the
    // table. That also bounds every walk up or down the tree.
    const size_t slotCount = input.entries.size();
    // Both checks throw before the result is reset, so a rejected table leaves layout as it was.
    if (slotCount > static_cast<size_t>(kMaxSimCells))
        throw std::invalid_argument("tower layout: more than 15000 cells");
    for (size_t i = 0; i < slotCount; ++i) {
        const SimLayoutSlot& slot = input.entries[i];
        const auto index = static_cast<int32_t>(i);
        const bool parentOk = i == 0 ? slot.parent == -1 : (slot.parent >= 0 && slot.parent < index);
        // The child range must be empty or lie wholly after the slot and inside the table.
        const bool childrenOk = slot.lastChild == slot.firstChild - 1 ||
                                (slot.firstChild > index && slot.lastChild >= slot.firstChild &&
                                 slot.lastChild < static_cast<int32_t>(slotCount));
        if (!parentOk || !childrenOk)
            throw std::invalid_argument("tower layout: malformed cell table");
    }
    layout.cells.assign(slotCount, SimCellPlace{});
    layout.bucketHead.assign(kSimBucketCount, -1);
    layout.bucketTail.assign(kSimBucketCount, -1);
    layout.maxRight = layout.maxBottom = layout.maxHeight = layout.maxDiagonal = 0;
    layout.xOffset = 0;
    layout.extent = CanvasRect{};
    layout.clipped = false;
    if (slotCount == 0)
        return;

    // The start page is placed at (0, 0) on side 0 at depth 0 with a 64-unit cell.
    Placer(input, callbacks, layout).PlaceSubtree(0, 0, 0, 0, kSimRootCellSize, 0);

    const SimLayoutSlot& root = input.entries[0];
    for (int32_t child = root.firstChild; child <= root.lastChild; ++child) {
        if (!layout.cells[static_cast<size_t>(child)].placed)
            continue;
        // Without a measurer, a label has an empty size.
        const CanvasSize text = callbacks.measureLabel ? callbacks.measureLabel(child) : CanvasSize{};
        if (!callbacks.growExtent(layout.extent, layout.LabelRect(child, text)))
            layout.clipped = true;
    }
    // Labels to the left of the y side can give the extent a negative left edge; xOffset shifts
    // every projected point right by that amount.
    layout.xOffset = -layout.extent.left;
}
