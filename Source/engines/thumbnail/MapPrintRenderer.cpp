// CMapPrintRenderer: tiles of a map page from the hidden renderer.
#include "engines/thumbnail/MapPrintRenderer.h"

#include <cstdio>

#include "foundation/DebugLog.h"
#include "platform/Url.h"

namespace {

// Tile sizes are in screen pixels at this resolution, whatever the printer's.
constexpr int kScreenDpi = 96;

int CeilDiv(int value, int divisor)
{
    // Ceiling division, with zero or negative values giving no tiles. For example an extent of
    // 2500 in tiles of 1000 gives 3.
    return value <= 0 ? 0 : (value + divisor - 1) / divisor;
}

} // namespace

MapTileLayout ComputeMapTiles(int extentRight, int extentBottom, int tileWidth, int tileHeight)
{
    // A non-positive tile side gives {0, 0} rather than dividing by it.
    if (tileWidth <= 0 || tileHeight <= 0)
        return {};
    return {CeilDiv(extentRight, tileWidth), CeilDiv(extentBottom, tileHeight)};
}

void MapTileOfPage(int page, int across, int& column, int& row)
{
    if (across <= 0 || page < 1) {
        column = 0;
        row = 0;
        return;
    }
    // Pages run row by row from 1. With 3 across, page 5 is column 1, row 1.
    column = (page - 1) % across;
    row = (page - 1) / across;
}

CMapPrintRenderer::CMapPrintRenderer(std::string pagePath) : m_pagePath(std::move(pagePath)) {}

void CMapPrintRenderer::BeginMapPrint(Canvas& canvas, const CanvasRect& printable)
{
    // The counts are cleared first, so every early return below leaves no tiles and PrintMapTile
    // draws nothing.
    m_across = m_down = 0;
    if (!m_image.Create())
        return;
    int dpiX = canvas.LogicalDpiX();
    int dpiY = canvas.LogicalDpiY();
    // The printable size in device pixels is scaled to 96 dpi in 64 bits, so the product cannot
    // overflow. For example 4800 pixels at 600 dpi gives 800. A dpi of 0 gives a side of 0 and
    // ends here.
    m_tileWidth = dpiX > 0 ? static_cast<int>(int64_t{printable.Width()} * kScreenDpi / dpiX) : 0;
    m_tileHeight = dpiY > 0 ? static_cast<int>(int64_t{printable.Height()} * kScreenDpi / dpiY) : 0;
    if (m_tileWidth <= 0 || m_tileHeight <= 0)
        return;
    BrowserLoadOutcome outcome = m_image.Load(CreateFileUrl(m_pagePath), m_tileWidth, m_tileHeight);
    // A TimedOut load still goes on to measuring and tiling; only Failed and Stopped end it.
    if (outcome == BrowserLoadOutcome::Failed || outcome == BrowserLoadOutcome::Stopped) {
        LogPrintf(LOG_ERRORS, "CMapPrintRenderer: %s not loaded\n", m_pagePath.c_str());
        return;
    }
    IBrowserRenderer* renderer = m_image.Renderer();
    std::optional<BrowserRect> extent = renderer != nullptr ? renderer->MeasureDocument() : std::nullopt;
    if (!extent)
        return;
    // The right and bottom edges are measured before the div is appended, so the extra room never
    // adds tiles.
    int right = extent->left + extent->width;
    int bottom = extent->top + extent->height;
    // Room past the document, so that the last row and column can be scrolled to the top left.
    char div[160];
    std::snprintf(div, sizeof div, "<div style=\"width: %dpx; height: %dpx; color: white;\">scroll</div>",
                  m_tileWidth + right, m_tileHeight + bottom);
    renderer->AppendHtml(div);
    MapTileLayout tiles = ComputeMapTiles(right, bottom, m_tileWidth, m_tileHeight);
    m_across = tiles.across;
    m_down = tiles.down;
}

void CMapPrintRenderer::PrintMapTile(int page, Canvas& canvas, const CanvasRect& target)
{
    IBrowserRenderer* renderer = m_image.Renderer();
    if (renderer == nullptr || m_across == 0 || m_down == 0)
        return;
    int column = 0;
    int row = 0;
    MapTileOfPage(page, m_across, column, row);
    // Scrolls the tile's top left corner to the view's origin. For example column 1 of 800-pixel
    // tiles scrolls to x 800.
    renderer->ScrollTo(column * m_tileWidth, row * m_tileHeight);
    // Snap stretches the capture-size canvas (the tile rounded up by CaptureSide) back to the tile
    // size. With no picture the target stays undrawn.
    if (std::optional<Picture> tile = m_image.Snap(m_tileWidth, m_tileHeight))
        canvas.DrawPicture(target, tile->View());
}
