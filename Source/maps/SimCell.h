// The cells of the tower maps: the page a box shows and how it is drawn, named and measured.
// Where a cell stands comes from the map's layout (its slot in SimLayout::cells).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/Canvas.h"

class CPage;
class CSimMap;
struct SimCellPlace;

// The box of a tower: back corner (x, y) at ground level, footprint size x size, height h; the
// left face in colour, the right face darker, the top face (when asked) lighter, with a dotted
// outline in the lighter colour when asked. Drawn with the canvas's current pen.
void DrawIsoBox(Canvas& canvas, const CSimMap& map, uint32_t colour, const SimCellPlace& place, int32_t height,
                bool topFace, bool dottedOutline);
// The rectangle of a cell's sub-map marker.
CanvasRect GetSubMapLinkMarkerRect(const CSimMap& map, const SimCellPlace& place);
// The marker of a cell with a sub-map mark: a yellow diamond with a minus (-1: up to the root
// map) or a plus (a sub-map of its own). Nothing for mark 0.
void DrawSubMapLinkMarker(Canvas& canvas, const CSimMap& map, const SimCellPlace& place);

class CSimCell {
public:
    virtual ~CSimCell() = default;

    // The box in the depth's colour, the new-page mark and the sub-map marker; nothing without
    // a page or when the cell was not placed.
    virtual void Draw(Canvas& canvas, const CSimMap& map) const;
    // The area's alternative text: the escaped title.
    virtual std::string GetAltText(const CSimMap& map, const std::string& escapedTitle) const;
    // The height units of the box for a cell of cellSize: the cell size.
    virtual int32_t GetHeightUnits(int32_t cellSize);
    // A copy of the cell, of its kind.
    virtual std::unique_ptr<CSimCell> Copy() const { return std::make_unique<CSimCell>(*this); }

    CPage* page = nullptr; // borrowed from the web
    int32_t slot = 0;

protected:
    const SimCellPlace& Place(const CSimMap& map) const;
    // The new-page badge and the sub-map marker, drawn over the box.
    void DrawMarks(Canvas& canvas, const CSimMap& map) const;
};

class CSimErrCell : public CSimCell {
public:
    // Orange at the full height for other issues, red at the critical height for critical ones,
    // a flat grey box for none; then the marks.
    void Draw(Canvas& canvas, const CSimMap& map) const override;
    // "Critical Issues: n", "Other Issues: m" and the page's address, one a line.
    std::string GetAltText(const CSimMap& map, const std::string& escapedTitle) const override;
    // Counts the page's issues of the rule base's rules (priority 1 critical, 6 not counted,
    // others other): min(all, 50) x 4, whatever the cell size.
    int32_t GetHeightUnits(int32_t cellSize) override;
    std::unique_ptr<CSimCell> Copy() const override { return std::make_unique<CSimErrCell>(*this); }

    int32_t critical = 0;
    int32_t other = 0;
    int32_t criticalHeight = 0;
    bool moreThan50 = false;
};
