// A map page printed in tiles by the hidden renderer onto a 300-dpi picture.
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>

#include "TempDir.h"
#include "ThumbnailEngineFixture.h"
#include "engines/thumbnail/MapPrintRenderer.h"
#include "platform/gfx/Canvas.h"

using namespace thumbnail_test;

TEST_F(ThumbnailEngine, WideMapPrintsInTilesWithRenderedPixels)
{
    // At 300 dpi a printable width of 625 device pixels is a tile of 200 screen pixels: a page
    // 500 pixels wide and one tile high takes three tiles across.
    TempDir dir;
    const std::string page = dir / "map.htm";
    std::ofstream(page) << "<html><body style='margin:0'><div style='width:500px;height:150px;"
                           "background:#3366CC'></div></body></html>";
    QImage device(625 * 3, 625, QImage::Format_RGB32);
    device.fill(Qt::white);
    device.setDotsPerMeterX(11811);
    device.setDotsPerMeterY(11811);
    Canvas canvas(device);
    ASSERT_EQ(canvas.LogicalDpiX(), 300);

    CMapPrintRenderer renderer(page);
    renderer.BeginMapPrint(canvas, {0, 0, 625, 625});
    EXPECT_EQ(renderer.TileWidth(), 200);
    EXPECT_EQ(renderer.TilesAcross(), 3);
    EXPECT_EQ(renderer.TilesDown(), 1);
    for (int n = 1; n <= renderer.TilesAcross() * renderer.TilesDown(); ++n) {
        SCOPED_TRACE(n);
        CanvasRect target{(n - 1) * 625, 0, n * 625, 625};
        renderer.PrintMapTile(n, canvas, target);
        int blue = 0;
        for (int y = 0; y < 625; y += 5)
            for (int x = target.left; x < target.right; x += 5)
                blue += device.pixel(x, y) == 0xFF3366CCu ? 1 : 0;
        EXPECT_GT(blue, 100) << "the tile's part of the map is drawn in its target";
    }
}

TEST_F(ThumbnailEngine, MapPrintOfAMissingPageHasNoTiles)
{
    QImage device(100, 100, QImage::Format_RGB32);
    Canvas canvas(device);
    CMapPrintRenderer renderer("/nonexistent/map.htm");
    renderer.BeginMapPrint(canvas, {0, 0, 100, 100});
    EXPECT_EQ(renderer.TilesAcross() * renderer.TilesDown(), 0);
}
