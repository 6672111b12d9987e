// CSimMap: the isometric tower map. Every shown page below the start page is a box standing on
// a square of ground; children stand beside their parent at half its size, so a site reads as a
// town of towers. CSimErrMap is the issue map of the dashboard: the same layout, the boxes as
// high as the page's issues, coloured by their weight, and no sub-maps.
//
// The map stores nothing of its own: the layout is made again by every Create and Redraw. It is
// BuildSimCells (map tree -> table), LayOutSimMap (table -> places) with this map's extent rule,
// sub-map numbers and label sizes, then the picture drawn through Draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engines/pictures/PngWriteQueue.h"
#include "maps/ImageMap.h"
#include "maps/SimCell.h"
#include "maps/SimLayout.h"

class CSimMapStyle;
class CSimErrMapStyle;

class CSimMap : public CImageMap {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CSimMap").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CSimMap").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CSimMap").standalone;

    explicit CSimMap(std::unique_ptr<CSimMapStyle> style);
    // For reading: the style comes with the record.
    CSimMap() = default;
    ~CSimMap() override;
    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CSimMap>(); }

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    using CImageMap::Create;
    // Runs Redraw; a failure is logged ("CSimMap::Create failed") and thrown on. A sub-map made
    // while its root's save writes pictures on helper threads is only laid out: its picture is
    // drawn on a helper when it is saved (the drawing takes the sub-map's layout with it).
    void Create() override;
    // Lays the map out and draws its picture. Without a start page, or with nothing placed, the
    // picture is 1 x 1 in the window colour. Logs "CSimMap::Redraw failed" and throws on.
    void Redraw() override;
    // Draws the boxes back to front, the start page's label and (CSimMap only) the labels of the
    // start page's children, on canvas alone.
    void Draw(Canvas& canvas) override;

    // The print job: the start page alone, one printed page.
    void PreparePrinting(PrintInfo& info) override;

    // Saves the map (path empty: the map's own path): the document part of the base, then with
    // kSaveCompanions the picture (a sub-map lets its picture go at once), with kSaveOutputPage
    // the page with one area per placed cell, the marker areas and the sub-maps (saved through
    // SaveSubMap; a marker area only for a sub-map that was saved). While the sub-maps are saved
    // the map lets its picture go (the root draws it again after). The sub-maps' pictures are
    // written on helper threads (CPngWriteQueue) while the next sub-map is made; the root's page
    // is finished only once every picture is written, and a sub-map picture that failed fails
    // the root's save there (the sub-map's own page stays). Only the root map reports progress.
    // A failure leaves the previous page (and no temporary file), is logged ("CSimMap::Save
    // failed") and thrown on; sub-maps saved before it stay.
    void Save(const std::string& path, uint32_t flags, int depth) override;
    // Picture and page, and both again for each cell with a sub-map mark.
    int GetSaveStepCount() const override;
    // The area of a placed cell with a page and its own link, while the page is open: its top
    // face, or with a sub-map mark the top face less the marker's lower half. Logs
    // "CImageMap::AddLink failed" and throws on.
    void AddCellArea(const CSimCell& cell);
    // Attributes added to a plain cell's area (none here).
    virtual std::string GetAreaAttributes(const CPage& page) const;

    // A new cell of the map's kind.
    virtual std::unique_ptr<CSimCell> CreateCell() const;
    // The root map's sub-map counter plus one, stored back; 0 without a root.
    virtual int32_t NextSubMapNumber();

    using CImageMap::GetPictureRect;
    // The top face's bounding box (each edge within 0..7500) of the first placed cell showing
    // page; rect unchanged when none does.
    void GetPictureRect(const CPage& page, CanvasRect& rect) const;

    // The layout alone, as Redraw runs it first: the cell table, the labels measured on a picture
    // of one pixel, the places. Redraw then makes the picture and draws.
    void LayOut();
    const SimLayout& GetLayout() const { return m_layout; }
    const std::vector<std::unique_ptr<CSimCell>>& GetCells() const { return m_cells; }
    // The style as the tower style (null before a record gave one).
    const CSimMapStyle* GetSimStyle() const;

protected:
    // Whether Draw writes the labels of the start page's children.
    virtual bool DrawsChildLabels() const { return true; }

private:
    void SaveFiles(const std::string& path, uint32_t flags, int depth);
    // The page with its areas and sub-maps; reports: the root's progress over steps.
    void WritePage(const std::string& page, uint32_t flags, int depth, bool reports, int steps);
    // A new picture of the kept size with the current layout drawn (no new layout, so the
    // sub-map numbers stay).
    void RedrawPicture();
    // Hands the picture to writes as its drawing: a map of this kind takes the layout and the
    // cells and draws the picture on a helper thread.
    void SubmitDrawing(const std::string& page, uint32_t flags, CPngWriteQueue& writes);
    // The root map's picture writes during its save (null outside one, or without sub-maps).
    CPngWriteQueue* PictureWrites();
    void DrawRootLabel(Canvas& canvas) const;
    // outermost: no other child of the start page on its side lies further out on its line.
    void DrawChildLabel(Canvas& canvas, int32_t slot, bool outermost) const;

    std::vector<std::unique_ptr<CSimCell>> m_cells;
    SimLayout m_layout;
    std::unique_ptr<CPngWriteQueue> m_pictureWrites;
    // Laid out without a picture: the picture is drawn when the map is saved.
    bool m_drawLater = false;
};

class CSimErrMap : public CSimMap {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CSimErrMap").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CSimErrMap").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CSimErrMap").standalone;

    explicit CSimErrMap(std::unique_ptr<CSimErrMapStyle> style);

    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    std::unique_ptr<CSimCell> CreateCell() const override;
    // The issue map has no sub-maps.
    int32_t NextSubMapNumber() override { return 0; }
    // A click on a tower shows the page's source with its issues (the dashboard's script).
    std::string GetAreaAttributes(const CPage& page) const override;

protected:
    bool DrawsChildLabels() const override { return false; }
};
