// The balloon tip's placement.
#include "app/TipPlacement.h"

#include <algorithm>

TipGeometry TipPlacement(TipPoint point, int bodyWidth, int bodyHeight, const TipRect& area)
{
    TipGeometry geometry;
    if (area.width <= 0 || area.height <= kTipStemHeight)
        return geometry;
    const int px = std::clamp(point.x, area.x, area.Right() - 1);
    const int py = std::clamp(point.y, area.y, area.Bottom() - 1);
    const int width = std::clamp(bodyWidth, 1, area.width);
    int height = std::clamp(bodyHeight, 1, area.height - kTipStemHeight);

    // Rows: below, the stem from py down, then the body; above, the body, then the stem ending at py.
    const int roomBelow = area.Bottom() - py - kTipStemHeight;
    const int roomAbove = py + 1 - kTipStemHeight - area.y;
    bool above = false;
    if (height > roomBelow) {
        above = height <= roomAbove || roomAbove > roomBelow;
        height = std::max(1, std::min(height, above ? roomAbove : roomBelow));
    }
    const int bodyX = std::clamp(px - kTipStemOffset, area.x, area.Right() - width);
    const int windowY = above ? py + 1 - kTipStemHeight - height : py;

    geometry.window = {bodyX, windowY, width, height + kTipStemHeight};
    geometry.body = {0, above ? 0 : kTipStemHeight, width, height};
    geometry.stemTip = {px - bodyX, above ? geometry.window.height - 1 : 0};
    geometry.above = above;
    const int baseMax = std::max(0, width - kTipCornerRadius - kTipStemBase);
    geometry.stemBaseLeft = std::clamp(geometry.stemTip.x, std::min(kTipCornerRadius, baseMax), baseMax);
    return geometry;
}
