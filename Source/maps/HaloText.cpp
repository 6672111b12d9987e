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
    const unsigned flags = (format & ~static_cast<unsigned>(TextCalcRect)) | TextWordBreak | TextNoPrefix |
                           TextEndEllipsis;
    const int d = HaloOffset(canvas.IsPixelUnits(), canvas.LogicalDpiY());
    const uint32_t textColour = canvas.GetTextColor();
    const std::array<CanvasPoint, 4> offsets{{{d, d}, {-d, d}, {d, -d}, {-d, -d}}};
    canvas.SetTextColor(canvas.GetBkColor());
    for (const CanvasPoint& offset : offsets) {
        CanvasRect moved{rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y};
        canvas.DrawText(moved, text, flags);
    }
    canvas.SetTextColor(textColour);
    CanvasRect plain = rect;
    canvas.DrawText(plain, text, flags);
}
