// CGridTestMap: layout, drawing and save of the test grid.
#include "support/GridTestMap.h"

#include <algorithm>
#include <chrono>

#include "crawl/Page.h"
#include "crawl/Web.h"
#include "maps/HaloText.h"
#include "maps/MapStyle.h"

namespace {

constexpr int kLabelInset = 2;
constexpr int kPageLinkSide = 8;

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

CanvasRect Inset(const CanvasRect& rect, int by)
{
    return CanvasRect{rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

} // namespace

// Columns below 1 become 1 and cell sizes below 3 become 3, so a grid of columns 0 still lays out
// one page per row.
CGridTestMap::CGridTestMap(std::unique_ptr<CMapStyle> style, int columns, int cellSize, bool labels)
    : CImageMap(std::move(style)), m_columns(std::max(columns, 1)), m_cellSize(std::max(cellSize, 3)), m_labels(labels)
{}

// The status 1000 check comes before the range check, and only statuses 300 to 399 count as
// redirects; every other status is left to IsStatusOk.
uint32_t CGridTestMap::BoxColour(const CPage& page)
{
    const int32_t status = page.GetStatus();
    if (status == 1000)
        return kUnvisitedColour;
    if (status >= 300 && status <= 399)
        return kRedirectColour;
    return page.IsStatusOk() ? kOkColour : kFailedColour;
}

void CGridTestMap::Create()
{
    auto start = std::chrono::steady_clock::now();
    ResetExtent();
    m_cells.clear();
    std::vector<CPage*> pages;
    // The start page takes cell 0 and is skipped in the walk, so it is placed only once.
    if (GetStartPage() != nullptr)
        pages.push_back(GetStartPage());
    GetWeb().ForEachPage([&](CPage& page) {
        if (&page != GetStartPage())
            pages.push_back(&page);
    });
    for (size_t i = 0; i < pages.size(); ++i) {
        // Cells fill row by row: with 4 columns and 20-pixel cells, page index 5 lands in column
        // 1, row 1, the rectangle (20,20,40,40).
        const int column = static_cast<int>(i % static_cast<size_t>(m_columns));
        const int row = static_cast<int>(i / static_cast<size_t>(m_columns));
        CanvasRect cell{column * m_cellSize, row * m_cellSize, (column + 1) * m_cellSize, (row + 1) * m_cellSize};
        // Layout stops at the first cell the extent refuses, so later pages get no cell and
        // m_cells can be shorter than the page list.
        if (!GrowExtent(cell))
            break;
        // The stored box is the cell inset by one pixel, leaving a two-pixel gap between
        // neighbouring boxes.
        m_cells.push_back(Cell{pages[i], Inset(cell, 1)});
    }
    m_timings.layout = MillisecondsSince(start);
    start = std::chrono::steady_clock::now();
    CImageMap::Create(GetExtent().Width(), GetExtent().Height());
    m_timings.create = MillisecondsSince(start);
    PrintPages().assign(1, GetStartPage());
    Draw(*GetCanvas());
}

void CGridTestMap::Draw(Canvas& canvas)
{
    auto start = std::chrono::steady_clock::now();
    for (const Cell& cell : m_cells) {
        // Each box is filled black, then its inner area one pixel further in gets the status
        // colour, which leaves a one-pixel black border.
        canvas.FillRect(cell.box, 0x000000);
        canvas.FillRect(Inset(cell.box, 1), BoxColour(*cell.page));
    }
    m_timings.boxes = MillisecondsSince(start);
    // Zeroed before the early return, so a run without labels never reports the label time of an
    // earlier run.
    m_timings.labels = 0;
    if (!m_labels)
        return;
    start = std::chrono::steady_clock::now();
    FontSelection font = SelectMapFont(canvas);
    for (const Cell& cell : m_cells)
        DrawHaloText(Inset(cell.box, kLabelInset), GetPageLabel(cell.page), canvas, TextCenter);
    m_timings.labels = MillisecondsSince(start);
}

void CGridTestMap::Save(const std::string& path, uint32_t flags, int depth)
{
    // The base save runs first, and the page path used below is read only after it.
    CSiteMap::Save(path, flags, depth);
    const std::string page = GetPagePath();
    if ((flags & kSaveCompanions) != 0)
        SavePicture(page, flags);
    if ((flags & kSaveOutputPage) != 0) {
        OpenHtml(page, flags);
        for (const Cell& cell : m_cells)
            AddLink(cell.page, cell.box);
        // With no cells the map-page link sits at (0,0,8,8); otherwise it starts one pixel above
        // and left of the first box, which for the first cell at (1,1) gives the same (0,0,8,8).
        CanvasRect corner{0, 0, kPageLinkSide, kPageLinkSide};
        if (!m_cells.empty())
            corner =
                CanvasRect{m_cells.front().box.left - 1, m_cells.front().box.top - 1,
                           m_cells.front().box.left - 1 + kPageLinkSide, m_cells.front().box.top - 1 + kPageLinkSide};
        AddMapPageLink(-1, corner);
        CloseHtml();
    }
}
