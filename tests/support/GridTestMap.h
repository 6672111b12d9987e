// CGridTestMap: a picture map for tests, the benchmark and qcrawl only, never a map kind of the
// program (no factory entry, tag or document record). It lays the pages out as a grid of square
// cells, the start page first and the others in the web's page order, and draws one box per
// page coloured by its status, with the page's label when asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "maps/ImageMap.h"

class CGridTestMap : public CImageMap {
public:
    struct Cell {
        CPage* page;
        CanvasRect box; // the drawn box and its area: the cell less one pixel all round
    };

    CGridTestMap(std::unique_ptr<CMapStyle> style, int columns, int cellSize, bool labels);

    // Lays the cells out until the extent stops growing, makes the picture and draws it.
    void Create() override;
    void Draw(Canvas& canvas) override;
    // The base save, then with kSaveCompanions the picture and with kSaveOutputPage the page:
    // one area per placed cell, then the map page's own link on the first cell's corner.
    void Save(const std::string& path, uint32_t flags, int depth) override;

    const std::vector<Cell>& GetCells() const { return m_cells; }

    // Milliseconds of the steps of the last Create, for the benchmark.
    struct Timings {
        double layout = 0;
        double create = 0;
        double boxes = 0;
        double labels = 0;
    };
    const Timings& GetTimings() const { return m_timings; }

    // The box colours (0x00BBGGRR) by status: success, failure, redirect, not visited.
    static constexpr uint32_t kOkColour = 0x22AAFF;
    static constexpr uint32_t kFailedColour = 0x2222DD;
    static constexpr uint32_t kRedirectColour = 0xCC6633;
    static constexpr uint32_t kUnvisitedColour = 0x999999;
    static uint32_t BoxColour(const CPage& page);

private:
    int m_columns;
    int m_cellSize;
    bool m_labels;
    std::vector<Cell> m_cells;
    Timings m_timings;
};
