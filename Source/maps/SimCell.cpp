// Drawing the towers: the box, the new-page badge, the sub-map marker, and the issue towers'
// colours and heights.
#include "maps/SimCell.h"

#include <algorithm>
#include <array>

#include "checking/Rule.h"
#include "crawl/Issue.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "foundation/Escape.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "maps/SimMap.h"
#include "maps/SimMapStyle.h"
#include "maps/SiteXml.h"
#include "engines/pictures/MapPictureList.h"

namespace {

// Issue tower colours (0x00BBGGRR).
constexpr uint32_t kOtherIssuesColour = 0x22AAFF;    // FFAA22
constexpr uint32_t kCriticalIssuesColour = 0x2222DD; // DD2222
constexpr uint32_t kNoIssuesColour = 0x999999;
constexpr uint32_t kMarkerColour = 0x00FFFF; // FFFF00
// Issues counted into a tower's height, at most; each is 4 height units.
constexpr int32_t kMaxCountedIssues = 50;
constexpr int32_t kUnitsPerIssue = 4;
constexpr int kRulePriorityCritical = 1;
constexpr int kRulePriorityIgnored = 6;

} // namespace

// The back corner is projected at ground level to give x0 and g, and every face corner is offset
// from there. Picture y grows downward, so a height h is subtracted. Example: with back (100, 50),
// s = 32 and h = 40, so hs = 16, the left face is (68, 66), (68, 26), (100, 42), (100, 82), and
// the right face is the same with 132 in place of 68.
void DrawIsoBox(Canvas& canvas, const CSimMap& map, uint32_t colour, const SimCellPlace& place, int32_t height,
                bool topFace, bool dottedOutline)
{
    const SimLayout& layout = map.GetLayout();
    const CanvasPoint back = layout.Project(place.x, place.y, 0);
    const int x0 = back.x;
    const int g = back.y;
    const int s = place.size;
    const int hs = s / 2;
    const int h = height;
    // Save and Restore bracket the brush and the dotted pen, so the caller's pen is back in force
    // after the box.
    canvas.Save();
    canvas.SetBrush(colour);
    const std::array<CanvasPoint, 4> left{{{x0 - s, g + hs}, {x0 - s, g + hs - h}, {x0, g + 2 * hs - h}, {x0, g + 2 * hs}}};
    canvas.Polygon(left);
    // The right face uses LightenColor with -51 and the top uses +51, which gives the darker and
    // lighter shades of the same colour.
    canvas.SetBrush(LightenColor(colour, -51));
    const std::array<CanvasPoint, 4> right{{{x0 + s, g + hs}, {x0 + s, g + hs - h}, {x0, g + 2 * hs - h}, {x0, g + 2 * hs}}};
    canvas.Polygon(right);
    if (topFace) {
        const uint32_t lighter = LightenColor(colour, 51);
        canvas.SetBrush(lighter);
        // The top face is a diamond in the order left, back, right, front corner. Its back vertex
        // lies h above the projected back corner.
        const std::array<CanvasPoint, 4> top{{{x0 - s, g - h + hs}, {x0, g - h}, {x0 + s, g - h + hs}, {x0, g - h + 2 * hs}}};
        canvas.Polygon(top);
        if (dottedOutline) {
            canvas.SetPen(PenStyle::Dotted, lighter);
            // Starting at the front corner (top[3]) and then visiting all four corners closes the
            // outline.
            canvas.MoveTo(top[3].x, top[3].y);
            for (const CanvasPoint& point : top)
                canvas.LineTo(point.x, point.y);
        }
    }
    canvas.Restore();
}

// The rectangle is 24 wide and 12 tall, hanging below the top face's back vertex. Example: a
// vertex at (200, 30) gives {188, 30, 212, 42}.
CanvasRect GetSubMapLinkMarkerRect(const CSimMap& map, const SimCellPlace& place)
{
    const CanvasPoint top = map.GetLayout().Project(place.x, place.y, place.height);
    return CanvasRect{top.x - 12, top.y, top.x + 12, top.y + 12};
}

void DrawSubMapLinkMarker(Canvas& canvas, const CSimMap& map, const SimCellPlace& place)
{
    if (place.subMapMark == 0)
        return;
    const CanvasRect rect = GetSubMapLinkMarkerRect(map, place);
    const int x0 = (rect.left + rect.right) / 2;
    const int t = rect.top;
    canvas.Save();
    canvas.SetBrush(kMarkerColour);
    // The diamond's vertices are the top middle, the right edge at t + 6, the bottom middle and
    // the left edge at t + 6.
    const std::array<CanvasPoint, 4> diamond{{{x0, t}, {rect.right, t + 6}, {x0, rect.bottom}, {rect.left, t + 6}}};
    canvas.Polygon(diamond);
    // Restore comes before the strokes, so the minus and plus are drawn with the caller's pen, not
    // a brush-only state.
    canvas.Restore();
    canvas.MoveTo(x0 - 3, t + 6);
    canvas.LineTo(x0 + 4, t + 6);
    // Every mark other than -1 adds the vertical stroke that turns the minus into a plus.
    if (place.subMapMark != -1) {
        canvas.MoveTo(x0, t + 3);
        canvas.LineTo(x0, t + 10);
    }
}

// --- CSimCell

const SimCellPlace& CSimCell::Place(const CSimMap& map) const
{
    // at() throws std::out_of_range when slot lies outside the layout's cells, for example on a
    // map whose layout has fewer slots than this cell's index.
    return map.GetLayout().cells.at(static_cast<size_t>(slot));
}

void CSimCell::Draw(Canvas& canvas, const CSimMap& map) const
{
    const SimCellPlace& place = Place(map);
    if (page == nullptr || !place.placed)
        return;
    const CSimMapStyle* style = map.GetSimStyle();
    // Without a sim style the box falls back to the no-issues grey.
    const uint32_t colour = style != nullptr ? style->GetDepthColour(place.depth) : kNoIssuesColour;
    DrawIsoBox(canvas, map, colour, place, place.height, true, false);
    DrawMarks(canvas, map);
}

void CSimCell::DrawMarks(Canvas& canvas, const CSimMap& map) const
{
    const SimCellPlace& place = Place(map);
    const CSimMapStyle* style = map.GetSimStyle();
    // Badge 0 means no new-page badge. DrawMarks dereferences page, so it relies on both Draw
    // methods having already returned for a null page.
    const int32_t badge = style != nullptr ? style->GetShowWhatsNew() : 0;
    // A page whose last-modified time is at or after the global cutoff counts as new.
    if (badge != 0 && page->GetHeaders().lastModified >= GetGlobalPrefs().GetNewPageCutoffTime()) {
        const CanvasPoint back = map.GetLayout().Project(place.x, place.y, 0);
        const CanvasPoint top = map.GetLayout().Project(place.x, place.y, place.height);
        const int left = back.x - place.size;
        // top.y + size / 2 is the level of the top face's side corners; the 16-pixel-tall badge
        // starts 8 above it, so it is centred on that level.
        const int upper = top.y + place.size / 2 - 8;
        DrawPageIcon(CanvasRect{left, upper, left + 25, upper + 16}, canvas, badge);
    }
    DrawSubMapLinkMarker(canvas, map, place);
}

std::string CSimCell::GetAltText(const CSimMap& /*map*/, const std::string& escapedTitle) const
{
    return escapedTitle;
}

int32_t CSimCell::GetHeightUnits(int32_t cellSize)
{
    // The argument is returned unchanged; LayOut passes -1, which the layout reads as "use the
    // cell size".
    return cellSize;
}

// --- CSimErrCell

void CSimErrCell::Draw(Canvas& canvas, const CSimMap& map) const
{
    const SimCellPlace& place = Place(map);
    if (page == nullptr || !place.placed)
        return;
    // A zero height comes from no counted issues or from a drop height of 0; either way a flat
    // grey box is drawn.
    if (place.height != 0) {
        if (other > 0)
            DrawIsoBox(canvas, map, kOtherIssuesColour, place, place.height, true, moreThan50);
        // The red box is drawn after the orange one and overlays its lower part. It gets its own
        // top face only when there is no orange box above it. Both boxes are outlined dotted when
        // the count passed 50.
        if (critical > 0)
            DrawIsoBox(canvas, map, kCriticalIssuesColour, place, criticalHeight, other == 0, moreThan50);
    } else {
        DrawIsoBox(canvas, map, kNoIssuesColour, place, 0, true, false);
    }
    DrawMarks(canvas, map);
}

std::string CSimErrCell::GetAltText(const CSimMap& map, const std::string& /*escapedTitle*/) const
{
    std::string text = "Critical Issues: " + std::to_string(critical) + "\nOther Issues: " + std::to_string(other) + "\n";
    if (page != nullptr) {
        const CLink* own = page->FindOwnLink();
        // The protocol comes from the page's own link, or is ProtocolOther when it has none.
        text += CanonicalizeUrlForHtml(map.GetPageUri(page), own != nullptr ? own->GetProtocol() : ProtocolOther);
    }
    return text;
}

int32_t CSimErrCell::GetHeightUnits(int32_t /*cellSize*/)
{
    // The counts are reset first, so laying the map out again does not add to the previous totals.
    critical = 0;
    other = 0;
    if (page != nullptr) {
        for (const CIssue& issue : page->GetIssues()) {
            const CRule* rule = FindIssueRule(issue);
            // Issues whose rule is not found are not counted at all.
            if (rule == nullptr)
                continue;
            const int priority = rule->GetPriority();
            if (priority == kRulePriorityCritical)
                ++critical;
            else if (priority != kRulePriorityIgnored)
                ++other;
        }
    }
    // The 64-bit sum cannot overflow even for two very large counts.
    const int64_t total = int64_t{critical} + other;
    moreThan50 = total > kMaxCountedIssues;
    criticalHeight = std::min(critical, kMaxCountedIssues) * kUnitsPerIssue;
    // Example: 10 critical and 45 other issues give a total of 55, so moreThan50 is true,
    // criticalHeight is 40 and the result is 200. Exactly 50 issues do not set moreThan50.
    return static_cast<int32_t>(std::min<int64_t>(total, kMaxCountedIssues) * kUnitsPerIssue);
}
