// The tower layout over any tree shape, style values and label sizes: it must neither crash nor
// leave a cell outside the position limit, a bucket index outside the table, or an extent beyond
// the picture limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "SimTreeTable.h"
#include "maps/ImageMap.h"
#include "maps/SimLayout.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t Next32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | (at < size ? data[at++] : 0u);
        return value;
    }
    uint16_t Next16()
    {
        uint16_t value = 0;
        for (int i = 0; i < 2; ++i)
            value = static_cast<uint16_t>((value << 8) | (at < size ? data[at++] : 0u));
        return value;
    }
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    SimLayoutInput input;
    input.style.spacing = static_cast<int32_t>(in.Next32());
    input.style.dropHeight = static_cast<int32_t>(in.Next32());
    input.style.depth = static_cast<int32_t>(in.Next32());
    input.startIsSiteFirstPage = (in.Next16() & 1) != 0;
    const CanvasSize label{in.Next16() % 2000, in.Next16() % 200};
    // The shape: a node count up to 20,000, then each node's parent as an offset back from the
    // previous node's parent, which keeps the order breadth-first.
    const size_t count = 1 + in.Next16() % 20000;
    std::vector<int32_t> parents{-1};
    int32_t parent = 0;
    for (size_t i = 1; i < count && parents.size() < static_cast<size_t>(kMaxSimCells); ++i) {
        parent = std::min<int32_t>(parent + in.Next16() % 4, static_cast<int32_t>(i) - 1);
        parents.push_back(parent);
    }
    // The table holds at most kMaxSimCells slots, as the map's cell table does.
    const SimLayoutStyle style = input.style;
    const bool startIsSiteFirstPage = input.startIsSiteFirstPage;
    input = SimTableFromParents(parents);
    input.style = style;
    input.startIsSiteFirstPage = startIsSiteFirstPage;
    for (SimLayoutSlot& slot : input.entries)
        slot.heightUnits = (in.Next16() & 1) != 0 ? -1 : in.Next16() % 400;
    int32_t counter = 0;
    SimLayoutCallbacks callbacks;
    callbacks.growExtent = [](CanvasRect& extent, const CanvasRect& rect) { return GrowImageMapExtent(extent, rect); };
    callbacks.nextSubMapNumber = [&counter] { return ++counter; };
    callbacks.measureLabel = [label](int32_t) { return label; };
    SimLayout layout;
    LayOutSimMap(input, callbacks, layout);

    for (const SimCellPlace& cell : layout.cells) {
        if (!cell.placed)
            continue;
        Check(cell.x >= 0 && cell.y >= 0 && cell.x <= kMaxSimPosition && cell.y <= kMaxSimPosition);
        Check(cell.x + cell.y < kSimBucketCount);
    }
    Check(layout.extent.Width() <= kMaxImageMapSide && layout.extent.Height() <= kMaxImageMapSide);
    Check(int64_t{layout.extent.Width()} * layout.extent.Height() <= kMaxImageMapPixels);
    return 0;
}
