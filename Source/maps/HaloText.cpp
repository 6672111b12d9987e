// DrawHaloText: five passes of the same text.
#include "maps/HaloText.h"

#include <array>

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
    const int d = HaloOffset(canvas.IsPixelUnits(), canvas.LogicalDpiY());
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
