// DrawHaloText: five passes of the same text.
#include "maps/HaloText.h"

#include <algorithm>
#include <array>
#include <cmath>

int HaloOffset(bool pixelUnits, int dpi)
{
    if (pixelUnits || dpi <= 100)
        return 1;
    return (dpi + 99) / 100;
}

void DrawHaloText(const CanvasRect& rect, std::string_view text, Canvas& canvas, unsigned format)
{
    const unsigned flags =
        (format & ~static_cast<unsigned>(TextCalcRect)) | TextWordBreak | TextNoPrefix | TextEndEllipsis;
    // The offset is meant in device pixels; under a scaling mapping (a picture printed to fit the
    // page) it is taken back to logical units, at least one, so the halo stays a thin outline.
    int d = HaloOffset(canvas.IsPixelUnits(), canvas.LogicalDpiY());
    if (!canvas.IsPixelUnits()) {
        constexpr int kProbe = 1000;
        const int device = canvas.LogicalToDevice({kProbe, kProbe}).height;
        if (device > 0)
            d = std::max(1, static_cast<int>(std::lround(static_cast<double>(d) * kProbe / device)));
    }
    const uint32_t halo = canvas.GetBkColor();
    const std::array<Canvas::TextPass, 5> passes{{
        {d, d, halo},
        {-d, d, halo},
        {d, -d, halo},
        {-d, -d, halo},
        {0, 0, canvas.GetTextColor()},
    }};
    canvas.DrawTextPasses(rect, text, flags, passes);
}
