// The balloon tip's placement as a table over screen areas and points.
#include <gtest/gtest.h>

#include "app/TipPlacement.h"

namespace {

// The window lies inside the area, the body inside the window, the stem's base on the body.
void ExpectInside(const TipGeometry& g, const TipRect& area)
{
    EXPECT_GE(g.window.x, area.x);
    EXPECT_GE(g.window.y, area.y);
    EXPECT_LE(g.window.Right(), area.Right());
    EXPECT_LE(g.window.Bottom(), area.Bottom());
    EXPECT_EQ(g.window.height, g.body.height + kTipStemHeight);
    EXPECT_EQ(g.body.y, g.above ? 0 : kTipStemHeight);
    EXPECT_GE(g.stemBaseLeft, 0);
    EXPECT_LE(g.stemBaseLeft + kTipStemBase, g.body.width);
    EXPECT_TRUE((TipRect{0, 0, g.window.width, g.window.height}.Contains(g.stemTip)));
}

TEST(TipPlacement, StemAtThePointBodyInsideTheArea)
{
    const TipRect area{0, 0, 1024, 740};
    struct Case {
        const char* what;
        TipPoint point;
        int width;
        int height;
        TipPoint stemOnScreen; // where the stem's tip lands
        bool above;
        TipRect window;
    } cases[] = {
        {"room below", {300, 200}, 200, 80, {300, 200}, false, {280, 200, 200, 94}},
        {"at the bottom: above", {300, 700}, 200, 80, {300, 700}, true, {280, 607, 200, 94}},
        {"at the right edge: pushed left", {1020, 200}, 200, 80, {1020, 200}, false, {824, 200, 200, 94}},
        {"at the left edge", {3, 200}, 200, 80, {3, 200}, false, {0, 200, 200, 94}},
        {"bottom right corner", {1023, 739}, 200, 80, {1023, 739}, true, {824, 646, 200, 94}},
        {"off every screen: onto the nearest edge", {-500, 5000}, 200, 80, {0, 739}, true, {0, 646, 200, 94}},
        {"taller than the screen: cut, on the larger side",
         {300, 100},
         200,
         5000,
         {300, 100},
         false,
         {280, 100, 200, 640}},
        {"wider than the screen: cut", {300, 100}, 3000, 50, {300, 100}, false, {0, 100, 1024, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TipGeometry g = TipPlacement(c.point, c.width, c.height, area);
        ExpectInside(g, area);
        EXPECT_EQ(g.window, c.window);
        EXPECT_EQ(g.above, c.above);
        EXPECT_EQ((TipPoint{g.window.x + g.stemTip.x, g.window.y + g.stemTip.y}), c.stemOnScreen);
    }
}

TEST(TipPlacement, SecondScreenAndDegenerateAreas)
{
    // A screen right of the first: the area's own origin counts.
    const TipRect second{1920, 0, 1280, 1024};
    const TipGeometry g = TipPlacement({1921, 20}, 260, 120, second);
    ExpectInside(g, second);
    EXPECT_EQ(g.window.x, 1920);
    EXPECT_EQ(g.stemTip, (TipPoint{1, 0}));
    // The stem keeps clear of the rounded corner even with the point at the body's edge.
    EXPECT_GE(g.stemBaseLeft, kTipCornerRadius);

    // No usable area: an empty placement, never a division or a negative size.
    EXPECT_EQ(TipPlacement({5, 5}, 100, 100, TipRect{0, 0, 0, 0}).window, TipRect{});
    EXPECT_EQ(TipPlacement({5, 5}, 100, 100, TipRect{0, 0, 100, 10}).window, TipRect{});
    // A body narrower than the stem's base still gives a base inside the window.
    const TipGeometry narrow = TipPlacement({50, 50}, 10, 10, TipRect{0, 0, 200, 200});
    EXPECT_EQ(narrow.stemBaseLeft, 0);
}

} // namespace
