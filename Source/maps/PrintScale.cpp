// The scale and placement of a map picture on paper.
#include <algorithm>
#include <climits>
#include <cmath>

#include "maps/PageSetup.h"
#include "maps/SiteMap.h"

namespace {

// A window of 1000 logical units is mapped to factor × 10 device pixels.
constexpr int kWindowUnits = 1000;
constexpr double kFullSize = 100.0;
// The unit of 96 dpi (1.2) is inexact: 37.2 / 1.2 comes out just below 31.
constexpr double kTruncationSlack = 1e-9;

// The slack is added before truncating, so a quotient of 30.9999… becomes 31. NaN fails the first
// comparison and, not being above 0, gives INT32_MIN.
int32_t TruncateSaturated(double value)
{
    value = std::trunc(value + kTruncationSlack);
    if (!(value > INT32_MIN)) // also NaN
        return value > 0 ? INT32_MAX : INT32_MIN;
    return value >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

int32_t Saturated(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A rectangle's size when it has a width and a height.
bool PictureSize(const Rect32& rect, double& width, double& height)
{
    // Differences are taken in 64 bits so extreme coordinates cannot overflow; a zero or inverted
    // side means no size.
    const int64_t w = int64_t{rect.right} - rect.left;
    const int64_t h = int64_t{rect.bottom} - rect.top;
    if (w <= 0 || h <= 0)
        return false;
    width = static_cast<double>(w);
    height = static_cast<double>(h);
    return true;
}

} // namespace

int32_t CPageSetup::ScalePrintPicture(int32_t scale, int dpiX, const CanvasRect& printable, Canvas& canvas) const
{
    // At 600 dpi the unit is 7.5, so scale 100 gives factor 750, a viewport of 7500 pixels per
    // 1000 units, and a returned 100.
    const double unit = dpiX * 3.0 / 240.0;
    double factor = unit * kFullSize;
    if (scale >= 0) {
        factor = unit * scale;
    } else {
        double width = 0;
        double height = 0;
        // The extent is used only when it has both a width and a height; otherwise the current
        // root map's picture rectangle is tried, and 100 % is kept when neither gives a size.
        bool sized = m_extent && PictureSize(*m_extent, width, height);
        if (!sized) {
            if (CSiteMap* current = CSiteMap::GetCurrentMap())
                sized = PictureSize(current->GetRootMap()->GetPictureRect(), width, height);
        }
        if (sized) {
            const double printableWidth = std::max(0, printable.Width());
            const double printableHeight = std::max(0, printable.Height());
            // A printable area of 4800 × 6600 and a picture of 1000 × 500 give ratios 4.8 and
            // 13.2, so factor 480, and 1000 units fill the 4800-pixel width.
            factor = std::min(printableWidth / width, printableHeight / height) * kFullSize;
        }
    }
    // The floor of 1 keeps the extent nonzero when scale is 0 or the printable area is empty.
    const int32_t viewport = std::max(1, TruncateSaturated(factor * 10));
    CanvasMapping mapping = canvas.GetMapping();
    mapping.windowExtent = {kWindowUnits, kWindowUnits};
    mapping.viewportExtent = {viewport, viewport};
    canvas.SetMapping(mapping);
    // At 600 dpi the fitted factor 480 gives 64. A dpiX of 0 or less gives unit 0 or below, and 0
    // is returned instead of dividing.
    return unit > 0 ? TruncateSaturated(factor / unit) : 0;
}

void CPageSetup::AlignPrintPicture(const Rect32& extent, const CanvasRect& printable, Canvas& canvas,
                                   int32_t horizontal, int32_t vertical)
{
    // The size goes through the mapping in force, so ScalePrintPicture must have set it first.
    const CanvasSize device = canvas.LogicalToDevice(
        {Saturated(int64_t{extent.right} - extent.left), Saturated(int64_t{extent.bottom} - extent.top)});
    auto origin = [](int32_t alignment, int start, int end, int64_t size) -> int64_t {
        switch (alignment) {
        case 0:
            return start;
        case 1:
            // Centring a 5000-pixel picture in 0 to 4800 gives −100, so the picture overhangs both
            // sides equally.
            return start + (int64_t{end} - start - size) / 2;
        case 2:
            return int64_t{end} - size;
        default:
            return 0;
        }
    };
    canvas.SetViewportOrigin(Saturated(origin(horizontal, printable.left, printable.right, device.width)),
                             Saturated(origin(vertical, printable.top, printable.bottom, device.height)));
}
