// CMapPrintRenderer: prints a map page in tiles. A hidden renderer loads the page at the size of
// one printed page (in screen pixels), the document's extent decides how many tiles across and
// down it takes, and each printed page scrolls to its tile and draws the rendered picture onto
// the page's rectangle: a screen-resolution picture on any device.
#pragma once

#include <string>

#include "engines/thumbnail/HtmlImage.h"
#include "platform/gfx/Canvas.h"

// The tile layout of a document extent (right and bottom edge) in tiles of that size: each count
// rounded up; none when a tile side is not positive.
struct MapTileLayout {
    int across = 0;
    int down = 0;
};
MapTileLayout ComputeMapTiles(int extentRight, int extentBottom, int tileWidth, int tileHeight);
// The column and row of printed page n (counted from 1); both 0 without tiles across.
void MapTileOfPage(int page, int across, int& column, int& row);

class CMapPrintRenderer {
public:
    // pagePath: the absolute path of the map's page file.
    explicit CMapPrintRenderer(std::string pagePath);

    // Loads the page at the tile size (printable's size at 96 dots per inch) and lays out the
    // tiles. Without a renderer, or when the load fails or is stopped: no tiles.
    void BeginMapPrint(Canvas& canvas, const CanvasRect& printable);
    // Draws the tile of printed page n onto target; nothing without tiles.
    void PrintMapTile(int page, Canvas& canvas, const CanvasRect& target);

    int TilesAcross() const { return m_across; }
    int TilesDown() const { return m_down; }
    int TileWidth() const { return m_tileWidth; }
    int TileHeight() const { return m_tileHeight; }

private:
    std::string m_pagePath;
    CHtmlImage m_image;
    int m_across = 0;
    int m_down = 0;
    int m_tileWidth = 0;
    int m_tileHeight = 0;
};
