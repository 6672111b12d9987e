// Where a balloon tip goes: its stem's tip at a screen point, its body below the point (above
// when there is no room below), the whole kept inside the screen's available area.
#pragma once

struct TipPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TipPoint&) const = default;
};

struct TipRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int Right() const { return x + width; }   // exclusive
    int Bottom() const { return y + height; } // exclusive
    bool Contains(TipPoint p) const { return p.x >= x && p.x < Right() && p.y >= y && p.y < Bottom(); }
    bool operator==(const TipRect&) const = default;
};

// The stem: its height, the width of its base on the body, and how far left of the point the
// body starts when nothing pushes it.
inline constexpr int kTipStemHeight = 14;
inline constexpr int kTipStemBase = 16;
inline constexpr int kTipStemOffset = 20;
// The body's corner radius; the stem's base keeps clear of the corners.
inline constexpr int kTipCornerRadius = 6;

struct TipGeometry {
    TipRect window;       // on the screen: the body and the stem
    TipRect body;         // within the window
    TipPoint stemTip;     // within the window
    int stemBaseLeft = 0; // within the window, on the body's edge facing the point
    bool above = false;   // the body above the point
};

// The tip's place for a body of that size pointing at point within area (the available area of
// the screen under the point). A point outside the area is first moved onto its nearest edge; a
// body wider or taller than the area (with the stem) is cut to it.
TipGeometry TipPlacement(TipPoint point, int bodyWidth, int bodyHeight, const TipRect& area);
