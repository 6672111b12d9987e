// The tower maps: layout over the map tree, the picture, the labels, sub-map numbers.
#include "maps/SimMap.h"

#include <algorithm>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Escape.h"
#include "foundation/StatusBridge.h"
#include "engines/pictures/PngWriteQueue.h"
#include "maps/HaloText.h"
#include "maps/LoggedStep.h"
#include "maps/SimCells.h"
#include "maps/SimMapStyle.h"

namespace {

// Pixels of sub-map pictures handed to the helper threads and not yet written, at most.
constexpr size_t kHeldPictureBytes = size_t{64} << 20;
// Picture coordinates of a top face are kept within this range.
constexpr int kMaxPictureCoordinate = 7500;
// The distance of a child's label from its anchor line, and the length of its tick.
constexpr int kTickLength = 7;
constexpr int kLabelRoom = 10;

// With no web or no main site, no page is the main first page.
bool IsMainFirstPage(const CPage* page)
{
    CWeb* web = FindWeb();
    CSite* main = web != nullptr ? web->GetMainSite() : nullptr;
    return main != nullptr && main->GetFirstPage() == page;
}

} // namespace

CSimMap::CSimMap(std::unique_ptr<CSimMapStyle> style) : CImageMap(std::move(style)) {}

CSimMap::~CSimMap() = default;

const CSimMapStyle* CSimMap::GetSimStyle() const
{
    // The result is null when the style is not a CSimMapStyle.
    return dynamic_cast<const CSimMapStyle*>(GetStyle());
}

void CSimMap::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CSimMap::Read\n");
    CImageMap::Read(is);
}

void CSimMap::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CSimMap::Write\n");
    CImageMap::Write(os);
}

std::unique_ptr<CSimCell> CSimMap::CreateCell() const
{
    // Plain maps use plain cells; CSimErrMap returns issue cells.
    return std::make_unique<CSimCell>();
}

// The counter lives on the root map, so numbers are unique across the whole tree of maps. It is
// raised before it is read, so the first number is 1. Without a root the result is 0.
int32_t CSimMap::NextSubMapNumber()
{
    CSiteMap* root = GetRootMap();
    if (root == nullptr)
        return 0;
    root->SetSubMapCounter(root->GetSubMapCounter() + 1);
    return root->GetSubMapCounter();
}

void CSimMap::Create()
{
    RunLoggedStep(
        "CSimMap::Create failed\n",
        [this] {
            // The root map, or any map with no write queue, is drawn at once. A sub-map under a
            // queue is only laid out and sized, and its drawing is deferred for SaveFiles to
            // submit.
            if (GetRootMap() == this || PictureWrites() == nullptr) {
                Redraw();
                return;
            }
            RunLoggedStep(
                "CSimMap::Redraw failed\n",
                [this] {
                    LayOut();
                    // The picture size is taken from the extent without any pixels being drawn.
                    SetPictureSize(m_layout.extent.Width(), m_layout.extent.Height());
                    PrintPages().assign(1, GetStartPage());
                    m_drawLater = true;
                },
                NoCleanUp);
        },
        NoCleanUp);
}

void CSimMap::Redraw()
{
    RunLoggedStep(
        "CSimMap::Redraw failed\n",
        [this] {
            m_drawLater = false;
            LayOut();
            const CanvasRect& extent = m_layout.extent;
            // An empty layout gets a picture of one pixel in the window colour, never a request
            // for a picture of no pixels.
            CImageMap::Create(std::max(extent.Width(), 1), std::max(extent.Height(), 1));
            PrintPages().assign(1, GetStartPage());
            if (extent.Width() > 0 && extent.Height() > 0)
                Draw(*GetCanvas());
        },
        NoCleanUp);
}

void CSimMap::PreparePrinting(PrintInfo& info)
{
    PrintPages().assign(1, GetStartPage());
    // A tower map prints as one page, its start page.
    info.maxPage = static_cast<int32_t>(PrintPages().size());
}

// --- saving

int CSimMap::GetSaveStepCount() const
{
    int marks = 0;
    for (const SimCellPlace& place : m_layout.cells)
        if (place.subMapMark != 0)
            ++marks;
    // Two steps for each marked cell plus two, matching WritePage's steps of 2. Example: 3 marks
    // give 8 steps.
    return 2 * (1 + marks);
}

std::string CSimMap::GetAreaAttributes(const CPage& /*page*/) const
{
    // Plain maps add no attributes; CSimErrMap adds a view-source handler.
    return {};
}

void CSimMap::AddCellArea(const CSimCell& cell)
{
    // An area needs open HTML, a page and the page's own link.
    if (!IsHtmlOpen() || cell.page == nullptr || cell.page->FindOwnLink() == nullptr)
        return;
    const SimCellPlace& place = m_layout.cells.at(static_cast<size_t>(cell.slot));
    if (!place.placed)
        return;
    RunLoggedStep(
        "CImageMap::AddLink failed\n",
        [&] {
            const CPage& page = *cell.page;
            const std::optional<std::string> href = GetAreaHref(page);
            const std::string alt = cell.GetAltText(*this, XmlEscape(page.GetTitle().view()));
            const int s = place.size;
            const int hs = s / 2;
            const int x0 = m_layout.Project(place.x, place.y, 0).x;
            const int t = m_layout.Project(place.x, place.y, place.height).y;
            std::vector<CanvasPoint> points;
            std::string attributes;
            if (place.subMapMark == 0) {
                // These are the same top-face corners DrawIsoBox uses: left, back, right, front.
                points = {{x0 - s, t + hs}, {x0, t}, {x0 + s, t + hs}, {x0, t + 2 * hs}};
                attributes = GetAreaAttributes(page);
            } else {
                // The top face without the marker's lower half, which has an area of its own.
                points = {m_layout.Project(place.x, place.y + s, place.height),
                          m_layout.Project(place.x + s, place.y + s, place.height),
                          m_layout.Project(place.x + s, place.y, place.height),
                          {x0 + 12, t + 6},
                          {x0, t + 12},
                          {x0 - 12, t + 6}};
            }
            std::string line = "<area shape=\"poly\" coords=\"";
            for (size_t i = 0; i < points.size(); ++i) {
                if (i != 0)
                    line += ',';
                line += std::to_string(points[i].x) + "," + std::to_string(points[i].y);
            }
            line += '"';
            if (href.has_value())
                line += " href=\"" + *href + '"';
            line += " alt=\"" + alt + '"';
            // Only unmarked cells carry the extra attributes.
            if (place.subMapMark == 0)
                line += " " + attributes;
            line += ">\n";
            WriteHtml(line);
        },
        NoCleanUp);
}

void CSimMap::Save(const std::string& path, uint32_t flags, int depth)
{
    // On failure, DiscardHtml throws away the half-written page.
    RunLoggedStep("CSimMap::Save failed\n", [&] { SaveFiles(path, flags, depth); }, [this] { DiscardHtml(); });
}

void CSimMap::SaveFiles(const std::string& path, uint32_t flags, int depth)
{
    // Only the root map reports progress and owns the picture write queue.
    const bool reports = GetRootMap() == this;
    const int steps = GetSaveStepCount();
    // The picture part of the save takes 0–30% of the progress range and the page part 30–100%.
    if (reports)
        SetProgressRange(0, 30);
    CImageMap::Save(path.empty() ? GetMapPath() : path, flags, depth);
    if (reports)
        SetProgressRange(30, 100);
    const std::string page = GetPagePath();
    // Sub-maps are written only with the output page, below the depth limit, and when some placed
    // cell has a positive mark.
    const bool subMaps = (flags & kSaveOutputPage) != 0 && depth < kMaxSubMapDepth &&
                         std::any_of(m_layout.cells.begin(), m_layout.cells.end(), [](const SimCellPlace& place) {
                             return place.placed && place.subMapMark > 0;
                         });
    // The sub-maps' pictures are written on helper threads while the next sub-map is drawn; the
    // root's page is finished once all are written. The root's own picture is written first and
    // at once, so that a folder that takes no picture fails the save before any sub-map.
    struct WritesEnd {
        // Drops the root's queue when SaveFiles leaves by any path, including an exception.
        explicit WritesEnd(std::unique_ptr<CPngWriteQueue>& w) : writes(w) {}
        std::unique_ptr<CPngWriteQueue>& writes;
        ~WritesEnd() { writes.reset(); }
    };
    std::optional<WritesEnd> writesEnd;
    if (reports && subMaps) {
        // The queue is created only at the root; each sub-map finds it through PictureWrites.
        m_pictureWrites = std::make_unique<CPngWriteQueue>(CPngWriteQueue::DefaultHelpers(), kHeldPictureBytes);
        writesEnd.emplace(m_pictureWrites);
    }
    CPngWriteQueue* writes = PictureWrites();
    // A map laid out for a drawing on a helper is drawn here when there is none to take it.
    if (m_drawLater && (writes == nullptr || reports) && (flags & kSaveCompanions) != 0)
        RedrawPicture();
    // While its sub-maps draw theirs, a map holds no picture of its own, so that one picture of
    // the largest size is drawn at a time; the root draws its own again afterwards.
    const bool redraw = reports && subMaps && !GetPicture().IsEmpty();
    if ((flags & kSaveCompanions) != 0) {
        // A deferred sub-map hands its drawing to the queue. An already drawn sub-map hands over
        // its picture. Otherwise the picture is saved at once, and a map other than the root
        // releases it.
        if (m_drawLater && writes != nullptr && !reports) {
            SubmitDrawing(page, flags, *writes);
        } else if (writes != nullptr && !reports) {
            SavePicture(page, flags, *writes);
        } else {
            SavePicture(page, flags);
            if (!reports)
                ReleasePicture();
        }
        if (reports)
            ReportProgress(100 / steps);
    }
    if ((flags & kSaveOutputPage) == 0)
        return;
    if (subMaps)
        ReleasePicture();
    try {
        WritePage(page, flags, depth, reports, steps);
    } catch (...) {
        // The failure goes on; a picture that cannot be had again leaves the map without one.
        if (redraw) {
            // Only CError pointers and std::bad_alloc from the redraw are swallowed; any other
            // exception from it propagates in place of the original failure.
            try {
                RedrawPicture();
            } catch (CError* e) {
                CErrorHolder dropped(e);
            } catch (const std::bad_alloc&) {
            }
        }
        throw;
    }
    if (redraw)
        RedrawPicture();
}

CPngWriteQueue* CSimMap::PictureWrites()
{
    // The root's queue, or null when there is no root or it is not a CSimMap.
    auto* root = dynamic_cast<CSimMap*>(GetRootMap());
    return root != nullptr ? root->m_pictureWrites.get() : nullptr;
}

void CSimMap::SubmitDrawing(const std::string& page, uint32_t flags, CPngWriteQueue& writes)
{
    if (GetStyle() == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    // The painter is a fresh map of the same kind built from a cloned style. The shared_ptr keeps
    // it alive inside the drawing's copies until the drawing runs.
    std::shared_ptr<CSimMap> painter(dynamic_cast<CSimMap*>(CreateSiteMap(GetStyle()->Clone()).release()));
    if (painter == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    const Rect32 size = CImageMap::GetPictureRect();
    const int width = size.right - size.left;
    const int height = size.bottom - size.top;
    // The drawing draws the placed cells only: the others stay empty slots.
    painter->m_layout = m_layout;
    painter->m_cells.resize(m_cells.size());
    size_t placed = 0;
    for (size_t slot = 0; slot < m_cells.size(); ++slot) {
        if (m_layout.cells[slot].placed) {
            painter->m_cells[slot] = m_cells[slot]->Copy();
            ++placed;
        }
    }
    // The pixels, and the cells and places the drawing keeps until it has drawn.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4 +
                         m_cells.size() * (sizeof(SimCellPlace) + sizeof(void*)) + placed * sizeof(CSimErrCell) +
                         (m_layout.bucketHead.size() + m_layout.bucketTail.size()) * sizeof(int32_t);
    // Cleared so this map does not draw the same picture again itself.
    m_drawLater = false;
    SavePicture(
        page, flags, writes,
        [painter, width, height] {
            // The drawing draws on the painter's own canvas and hands back its picture.
            painter->CImageMap::Create(width, height);
            const CanvasRect& extent = painter->m_layout.extent;
            if (extent.Width() > 0 && extent.Height() > 0)
                painter->Draw(*painter->GetCanvas());
            return painter->TakePicture();
        },
        bytes);
}

void CSimMap::RedrawPicture()
{
    m_drawLater = false;
    // The picture size is the one already set, such as by SetPictureSize in Create.
    const Rect32 size = CImageMap::GetPictureRect();
    CImageMap::Create(size.right - size.left, size.bottom - size.top);
    if (m_layout.extent.Width() > 0 && m_layout.extent.Height() > 0)
        Draw(*GetCanvas());
}

void CSimMap::WritePage(const std::string& page, uint32_t flags, int depth, bool reports, int steps)
{
    OpenHtml(page, flags);
    int done = 0;
    // Cells are visited in slot order. Marked cells add a link area over their marker. Up links
    // (-1) always get one, and a sub-map link is added only when SaveSubMap succeeds.
    for (const std::unique_ptr<CSimCell>& cell : m_cells) {
        const SimCellPlace& place = m_layout.cells[static_cast<size_t>(cell->slot)];
        if (cell->page == nullptr || !place.placed)
            continue;
        AddCellArea(*cell);
        if (place.subMapMark == 0)
            continue;
        const CanvasRect marker = GetSubMapLinkMarkerRect(*this, place);
        if (place.subMapMark == -1)
            AddMapPageLink(-1, marker);
        else if (SaveSubMap(place.subMapMark, cell->page, flags, depth))
            AddMapPageLink(place.subMapMark, marker);
        if (reports) {
            // Progress counts every marked cell, whether or not its sub-map was saved.
            done += 2;
            ReportProgress(done * 100 / steps);
        }
    }
    // Only the root has a queue. Finishing it before CloseHtml means the page is closed only after
    // every sub-map picture has been written.
    if (m_pictureWrites != nullptr)
        RunLoggedStep("CImageMap::Save failed\n", [this] { m_pictureWrites->Finish(); }, NoCleanUp);
    CloseHtml();
    if (reports)
        ReportProgress((done + 1) * 100 / steps);
}

void CSimMap::LayOut()
{
    // Existing cells are reused by slot, missing ones are made by CreateCell and extra ones are
    // dropped by resize.
    SimCellTable table = BuildSimCells(GetStartPage());
    if (table.clipped)
        SetClippedFlag(1);
    if (m_cells.size() < table.pages.size())
        m_cells.reserve(table.pages.size());
    while (m_cells.size() < table.pages.size())
        m_cells.push_back(CreateCell());
    m_cells.resize(table.pages.size());

    SimLayoutInput input;
    input.entries = std::move(table.entries);
    for (size_t slot = 0; slot < m_cells.size(); ++slot) {
        CSimCell& cell = *m_cells[slot];
        cell.page = table.pages[slot];
        cell.slot = static_cast<int32_t>(slot);
        // -1 stands for the cell size: a kind whose height follows it returns it as given.
        input.entries[slot].heightUnits = cell.GetHeightUnits(-1);
    }
    // With no start page the map counts as the site's first page, so no -1 mark is set.
    input.startIsSiteFirstPage = GetStartPage() == nullptr || IsMainFirstPage(GetStartPage());
    if (const CSimMapStyle* style = GetSimStyle())
        input.style = SimLayoutStyle{style->GetSpacing(), style->GetDropHeight(), style->GetDepth()};

    // Labels are measured in the map font on a picture of one pixel.
    CImageMap::Create(1, 1);
    // The font stays selected while the layout measures labels.
    auto font = SelectMapFont(*GetCanvas());
    SimLayoutCallbacks callbacks;
    // The map's own extent does the growing; the result is copied back so the layout sees the same
    // extent.
    callbacks.growExtent = [this](CanvasRect& extent, const CanvasRect& rect) {
        const bool fitted = GrowExtent(rect);
        extent = GetExtent();
        return fitted;
    };
    callbacks.nextSubMapNumber = [this] { return NextSubMapNumber(); };
    callbacks.measureLabel = [this](int32_t slot) {
        return GetCanvas()->GetTextExtent(GetPageLabel(m_cells[static_cast<size_t>(slot)]->page));
    };
    // The extent is reset first, so it starts empty for each layout.
    ResetExtent();
    LayOutSimMap(input, callbacks, m_layout);
    // Clipping by the table or by the layout sets the flag; neither clears it.
    if (m_layout.clipped)
        SetClippedFlag(1);
}

void CSimMap::Draw(Canvas& canvas)
{
    auto font = SelectMapFont(canvas);
    canvas.SetPen(PenStyle::Solid, 0x000000);
    // An empty bucketHead, when the map was never laid out, draws no cells.
    for (int32_t bucket = 0; bucket < kSimBucketCount && !m_layout.bucketHead.empty(); ++bucket) {
        for (int32_t slot = m_layout.bucketHead[static_cast<size_t>(bucket)]; slot >= 0;
             slot = m_layout.cells[static_cast<size_t>(slot)].nextInBucket)
            m_cells[static_cast<size_t>(slot)]->Draw(canvas, *this);
    }
    // Labels need a placed start page.
    if (m_cells.empty() || !m_layout.cells[0].placed)
        return;
    DrawRootLabel(canvas);
    if (!DrawsChildLabels())
        return;
    // The furthest placed child on each line: x side by x (largest y), y side by y (largest x).
    std::unordered_map<int32_t, int32_t> furthest[2];
    for (const SimCellPlace& place : m_layout.cells) {
        if (!place.placed || place.depth != 1)
            continue;
        const bool xSide = place.side == 1;
        auto [it, added] = furthest[place.side].try_emplace(xSide ? place.x : place.y, xSide ? place.y : place.x);
        if (!added)
            it->second = std::max(it->second, xSide ? place.y : place.x);
    }
    for (int32_t slot = 1; slot < static_cast<int32_t>(m_cells.size()); ++slot) {
        const SimCellPlace& place = m_layout.cells[static_cast<size_t>(slot)];
        if (!place.placed || place.depth != 1)
            continue;
        const bool xSide = place.side == 1;
        // at() finds every key, since the loop above entered every placed depth-1 cell.
        const bool outermost = furthest[place.side].at(xSide ? place.x : place.y) <= (xSide ? place.y : place.x);
        DrawChildLabel(canvas, slot, outermost);
    }
}

void CSimMap::DrawRootLabel(Canvas& canvas) const
{
    const SimCellPlace& place = m_layout.cells[0];
    const std::string text = GetPageLabel(m_cells[0]->page);
    const int s = place.size;
    // The label's span runs between the box's left and right ground corners. Its top is the left
    // corner at the box's height.
    const int left = m_layout.Project(place.x, place.y + s, 0).x;
    const int right = m_layout.Project(place.x + s, place.y, 0).x;
    const int top = m_layout.Project(place.x, place.y + s, place.height).y;
    constexpr unsigned kFormat = TextWordBreak | TextCenter | TextNoPrefix | TextEndEllipsis;
    CanvasRect rect{left, top, right, top + 1};
    // TextCalcRect only measures the text into rect, starting one pixel tall. The rect is then
    // centred horizontally between the corners and vertically on top.
    canvas.DrawText(rect, text, kFormat | TextCalcRect);
    const int width = rect.Width();
    const int height = rect.Height();
    rect.top -= height / 2;
    rect.bottom = rect.top + height;
    rect.left = (left + right) / 2 - width / 2;
    rect.right = rect.left + width;
    canvas.SetBkColor(kWindowColour);
    canvas.SetTextColor(kWindowTextColour);
    DrawHaloText(rect, text, canvas, kFormat);
}

void CSimMap::DrawChildLabel(Canvas& canvas, int32_t slot, bool outermost) const
{
    const SimCellPlace& place = m_layout.cells[static_cast<size_t>(slot)];
    const bool xSide = place.side == 1;
    const int hs = place.size / 2;
    // p is the centre of the top face; q is the point above the start page's edge line at the
    // box's height.
    const CanvasPoint p = m_layout.Project(place.x + hs, place.y + hs, place.height);
    const CanvasPoint q =
        xSide ? m_layout.Project(place.x + hs, 0, place.height) : m_layout.Project(0, place.y + hs, place.height);
    const std::string text = GetPageLabel(m_cells[static_cast<size_t>(slot)]->page);
    CanvasRect rect = m_layout.LabelRect(slot, canvas.GetTextExtent(text));

    canvas.Save();
    canvas.SetPen(PenStyle::Dotted, 0x000000);
    // The guide line only from the outermost child on its line: the others lie on it.
    if (outermost) {
        canvas.MoveTo(p.x, p.y);
        canvas.LineTo(q.x, q.y);
    }
    const int tickEnd = xSide ? q.x + kTickLength : q.x - kTickLength;
    const int middle = (rect.top + rect.bottom) / 2;
    // When q is above the label's middle, or within 10 below it, there is no room for the line
    // down. A short tick with "(...)" centred on q replaces the label.
    if (q.y < middle + kLabelRoom) {
        canvas.MoveTo(q.x, q.y);
        canvas.LineTo(tickEnd, q.y);
        const int height = rect.Height();
        rect.top = q.y - height / 2;
        rect.bottom = rect.top + height;
        canvas.DrawText(rect, "(...)", TextSingleLine | TextNoPrefix | (xSide ? 0u : unsigned{TextRight}));
    } else {
        canvas.MoveTo(q.x, q.y);
        canvas.LineTo(q.x, middle);
        // Restoring here ends the dotted pen for the line down; the tick and text use the caller's
        // pen.
        canvas.Restore();
        canvas.Save();
        canvas.MoveTo(q.x, middle);
        canvas.LineTo(tickEnd, middle);
        canvas.DrawText(rect, text,
                        TextSingleLine | TextNoPrefix | TextEndEllipsis | (xSide ? 0u : unsigned{TextRight}));
    }
    canvas.Restore();
}

void CSimMap::GetPictureRect(const CPage& page, CanvasRect& rect) const
{
    for (size_t slot = 0; slot < m_cells.size(); ++slot) {
        const SimCellPlace& place = m_layout.cells[slot];
        if (m_cells[slot]->page != &page || !place.placed)
            continue;
        const int x = m_layout.Project(place.x, place.y, 0).x;
        const int top = m_layout.Project(place.x, place.y, place.height).y;
        const auto clamp = [](int value) { return std::clamp(value, 0, kMaxPictureCoordinate); };
        // The rectangle spans the box's width, and from the top face's back vertex down by size,
        // which is the top face's depth. The first placed cell of the page wins. rect is left
        // untouched when none matches.
        rect = CanvasRect{clamp(x - place.size), clamp(top), clamp(x + place.size), clamp(top + place.size)};
        return;
    }
}

// --- CSimErrMap

CSimErrMap::CSimErrMap(std::unique_ptr<CSimErrMapStyle> style) : CSimMap(std::unique_ptr<CSimMapStyle>(std::move(style)))
{
}

std::unique_ptr<CSimCell> CSimErrMap::CreateCell() const
{
    return std::make_unique<CSimErrCell>();
}

std::string CSimErrMap::GetAreaAttributes(const CPage& page) const
{
    // The page id goes into the view-source handler of the area.
    return " onclick='viewSource( " + std::to_string(page.GetPageId()) +
           ", 0, 0 ); return false;' onkeypress='this.click()'  class='viewsource' ";
}
