// Printing scale and alignment of map pictures.
#include "maps/PrintScale.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "maps/PageSetup.h"
#include "maps/SiteMap.h"

namespace {

constexpr int kWindowUnits = 1000;
constexpr double kFitPercent = 100.0;

int SaturatedInt(double value)
{
    if (!(value > INT_MIN)) // also NaN
        return value > 0 ? INT_MAX : INT_MIN;
    return value >= INT_MAX ? INT_MAX : static_cast<int>(value);
}

int SaturatedInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The picture size a fitted print scales: the page setup's extent, else the current root map's
// picture, else nothing.
void FitPictureSize(const CPageSetup& setup, double& width, double& height)
{
    width = 0;
    height = 0;
    if (const auto& extent = setup.GetExtent()) {
        width = static_cast<double>(int64_t{extent->right} - extent->left);
        height = static_cast<double>(int64_t{extent->bottom} - extent->top);
    } else if (CSiteMap* current = CSiteMap::GetCurrentMap()) {
        Rect32 picture = current->GetRootMap()->GetPictureRect();
        width = static_cast<double>(int64_t{picture.right} - picture.left);
        height = static_cast<double>(int64_t{picture.bottom} - picture.top);
    }
}

} // namespace

int32_t ScalePrintPicture(int32_t scale, int dpiX, const CanvasRect& printable, const CPageSetup& setup, Canvas& canvas)
{
    const double unit = dpiX * 3.0 / 240.0;
    double factor = kFitPercent;
    if (scale < 0) {
        double width = 0;
        double height = 0;
        FitPictureSize(setup, width, height);
        // An empty picture has no ratio: it prints at 100.
        if (width > 0 && height > 0)
            factor = std::min(printable.Width() / width, printable.Height() / height) * kFitPercent;
    } else {
        factor = unit * scale;
    }
    const int viewport = SaturatedInt(factor * 10);
    CanvasMapping mapping;
    mapping.windowExtent = {kWindowUnits, kWindowUnits};
    mapping.viewportExtent = {viewport, viewport};
    canvas.SetMapping(mapping);
    return unit > 0 ? SaturatedInt(factor / unit) : 0;
}

void AlignPrintPicture(const Rect32& extent, const CanvasRect& printable, Canvas& canvas, int32_t horizontal,
                       int32_t vertical)
{
    CanvasMapping mapping = canvas.GetMapping();
    auto toDevice = [](int64_t length, int viewport, int window) {
        return window != 0 ? length * viewport / window : 0;
    };
    const int64_t width =
        toDevice(int64_t{extent.right} - extent.left, mapping.viewportExtent.width, mapping.windowExtent.width);
    const int64_t height =
        toDevice(int64_t{extent.bottom} - extent.top, mapping.viewportExtent.height, mapping.windowExtent.height);
    auto origin = [](int32_t alignment, int start, int end, int64_t size) -> int64_t {
        switch (alignment) {
        case 0:
            return start;
        case 1:
            return start + (int64_t{end} - start - size) / 2;
        case 2:
            return end - size;
        default:
            return 0;
        }
    };
    mapping.viewportOrigin = {SaturatedInt(origin(horizontal, printable.left, printable.right, width)),
                              SaturatedInt(origin(vertical, printable.top, printable.bottom, height))};
    canvas.SetMapping(mapping);
}
