// The tower maps over a real check: the kinds the factory makes, the picture of a start page
// alone pixel by pixel, the empty map, picture rectangles, sub-map numbers and issue heights.
#include <gtest/gtest.h>

#include <optional>

#include "SimMapTestSupport.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/Issue.h"
#include "foundation/MiscUtil.h"
#include "maps/SimMap.h"
#include "maps/SimMapStyle.h"
#include "engines/pictures/FixedColours.h"

using namespace map_test;

namespace {

// The factory chooses the map class from the style: the issue style gives a CSimErrMap, and the
// default style gives a CSimMap that is not a CSimErrMap.
TEST_F(SimMapTest, FactoryMakesTheTwoKinds)
{
    Start("http://x.test/");
    // The temporary unique_ptr dies at the end of this statement, so only the cast result is
    // checked.
    EXPECT_NE(dynamic_cast<CSimErrMap*>(NewSimMap<CSimErrMapStyle>().get()), nullptr);
    std::unique_ptr<CSiteMap> map = NewSimMap();
    EXPECT_NE(dynamic_cast<CSimMap*>(map.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CSimErrMap*>(map.get()), nullptr);
    // The plain tower map still reports CSimErrMap's class tag.
    EXPECT_EQ(map->GetClassTag(), CSimErrMap::kClassTag);
}

TEST_F(SimMapTest, StartPageAloneIsOneBoxInTheDepthColour)
{
    CPage* home = Start("http://x.test/");
    home->SetTitle("T");
    // Create lays out the tree that BuildTree sets as the web's root, so the tree must exist
    // first.
    BuildTree();
    std::unique_ptr<CSiteMap> owner = NewSimMap();
    auto& map = dynamic_cast<CSimMap&>(*owner);
    map.Create();
    const Picture& picture = map.GetPicture();
    // One start page gives a picture 128 wide and 192 high.
    ASSERT_EQ(picture.Width(), 128);
    ASSERT_EQ(picture.Height(), 192);
    // The value is a COLORREF, so Argb turns it into the picture's layout before each pixel is
    // compared; Argb(0x3BB000) gives 0xFF00B03B.
    const uint32_t colour = 0x3BB000; // 00B03B
    struct Probe {
        int x;
        int y;
        uint32_t colorref;
    };
    // The probes are a point left of the middle in the colour itself, one right of it darkened by
    // 51, one higher up lightened by 51, and two corners that stay white.
    for (const Probe& probe : {Probe{20, 110, colour}, Probe{108, 110, LightenColor(colour, -51)},
                               Probe{64, 56, LightenColor(colour, 51)}, Probe{2, 2, 0xFFFFFF},
                               Probe{125, 188, 0xFFFFFF}}) {
        // The trace adds the probe's coordinates to any failure inside the loop.
        SCOPED_TRACE(std::to_string(probe.x) + "," + std::to_string(probe.y));
        EXPECT_EQ(picture.PixelAt(probe.x, probe.y), Argb(probe.colorref));
    }
    EXPECT_EQ(NearestFixedIndex(colour), 128);
    EXPECT_EQ(map.PrintPages(), std::vector<CPage*>{home});
    // A stray entry is added so that PreparePrinting has to rebuild the list, not append to it.
    map.PrintPages().push_back(nullptr);
    PrintInfo info;
    info.maxPage = 9;
    // maxPage goes in as 9 and must come back as 1, one printed page for the lone start page.
    map.PreparePrinting(info);
    EXPECT_EQ(map.PrintPages(), std::vector<CPage*>{home});
    EXPECT_EQ(info.maxPage, 1);

    // The rect starts with junk values. For a page on the map, GetPictureRect overwrites them with
    // the start page's box, which spans 0,0 to 128,64, the top third of the 192-high picture.
    CanvasRect rect{1, 2, 3, 4};
    map.GetPictureRect(*home, rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 128);
    EXPECT_EQ(rect.bottom, 64);
    // This page is found after Create, so it has no box, and its rect keeps the values passed in.
    CPage* other = Found(home, "http://x.test/elsewhere.htm");
    CanvasRect kept{1, 2, 3, 4};
    map.GetPictureRect(*other, kept);
    EXPECT_EQ(kept.left, 1);
    EXPECT_EQ(kept.bottom, 4);
}

TEST_F(SimMapTest, WithoutStartPageThePictureIsOnePixel)
{
    std::unique_ptr<CSiteMap> owner = NewSimMap();
    auto& map = dynamic_cast<CSimMap&>(*owner);
    map.SetStartPage(nullptr);
    // With no start page, Create must not throw and must yield a 1 by 1 picture in the window
    // colour with no cells.
    ASSERT_NO_THROW(map.Create());
    EXPECT_EQ(map.GetPicture().Width(), 1);
    EXPECT_EQ(map.GetPicture().Height(), 1);
    EXPECT_EQ(map.GetPicture().PixelAt(0, 0), Argb(kWindowColour));
    EXPECT_TRUE(map.GetCells().empty());
}

TEST_F(SimMapTest, SubMapsAreNumberedOnAcrossLayouts)
{
    CPage* home = Start("http://x.test/");
    CPage* a = Found(home, "http://x.test/a.htm");
    CPage* b = Found(home, "http://x.test/b.htm");
    Found(a, "http://x.test/a1.htm");
    Found(b, "http://x.test/b1.htm");
    CPage* a1 = PageAt("http://x.test/a1.htm");
    CPage* b1 = PageAt("http://x.test/b1.htm");
    Found(a1, "http://x.test/a11.htm");
    Found(b1, "http://x.test/b11.htm");
    BuildTree();

    std::unique_ptr<CSiteMap> owner = NewSimMap();
    auto& map = dynamic_cast<CSimMap&>(*owner);
    // The same map is created twice. The first run marks two cells 1 and 2, and the second goes on
    // with 3 and 4, so Create does not reset the map's counter.
    for (int32_t first : {1, 3}) {
        map.Create();
        std::vector<int32_t> marks;
        for (const SimCellPlace& place : map.GetLayout().cells)
            if (place.subMapMark != 0)
                marks.push_back(place.subMapMark);
        std::sort(marks.begin(), marks.end());
        EXPECT_EQ(marks, (std::vector<int32_t>{first, first + 1}));
    }
    EXPECT_EQ(map.GetSubMapCounter(), 4);

    // The issue style gives no cell a sub-map mark.
    std::unique_ptr<CSiteMap> issues = NewSimMap<CSimErrMapStyle>();
    auto& issueMap = dynamic_cast<CSimMap&>(*issues);
    issueMap.Create();
    for (const SimCellPlace& place : issueMap.GetLayout().cells)
        EXPECT_EQ(place.subMapMark, 0);
}

TEST_F(SimMapTest, SubMapMarkersAndLabels)
{
    CPage* home = Start("http://x.test/");
    home->SetTitle("Home");
    CPage* a = Found(home, "http://x.test/a.htm");
    a->SetTitle("Alpha");
    Found(home, "http://x.test/b.htm")->SetTitle("Beta");
    Found(a, "http://x.test/a1.htm");
    Found(PageAt("http://x.test/a1.htm"), "http://x.test/a11.htm");
    BuildTree();

    std::unique_ptr<CSiteMap> owner = NewSimMap();
    auto& map = dynamic_cast<CSimMap&>(*owner);
    map.Create();
    // The child labels stand above the boxes and widen the picture to the left.
    EXPECT_GT(map.GetLayout().xOffset, 0);
    EXPECT_EQ(map.GetPicture().Width(), map.GetLayout().extent.Width());

    // Returns the marker rectangle of the placed cell carrying the given mark in the full map, or
    // nothing when no placed cell has it.
    const auto marker = [&map](int32_t mark) {
        for (const SimCellPlace& place : map.GetLayout().cells)
            if (place.placed && place.subMapMark == mark)
                return std::optional<CanvasRect>(GetSubMapLinkMarkerRect(map, place));
        return std::optional<CanvasRect>();
    };
    const std::optional<CanvasRect> plus = marker(1);
    ASSERT_TRUE(plus.has_value());
    // x0 is the marker's horizontal middle, and the pixel probes below are offsets from it and
    // from the marker's top.
    const int x0 = (plus->left + plus->right) / 2;
    const Picture& picture = map.GetPicture();
    EXPECT_EQ(picture.PixelAt(x0 + 6, plus->top + 6), Argb(0x00FFFF));  // the diamond
    EXPECT_EQ(picture.PixelAt(x0 + 2, plus->top + 6), Argb(0x000000));  // the minus
    EXPECT_EQ(picture.PixelAt(x0 + 4, plus->top + 6), Argb(0x00FFFF));  // its end left out
    EXPECT_EQ(picture.PixelAt(x0, plus->top + 8), Argb(0x000000));      // the bar of the plus

    // A map starting below the site's first page links up with a minus.
    std::unique_ptr<CSiteMap> subOwner = NewSimMap();
    auto& sub = dynamic_cast<CSimMap&>(*subOwner);
    sub.SetStartPage(a);
    sub.Create();
    // The lambda searches the full map, which has no cell marked -1; only the sub map's first cell
    // is marked that way.
    EXPECT_FALSE(marker(-1).has_value());
    ASSERT_EQ(sub.GetLayout().cells[0].subMapMark, -1);
    const CanvasRect up = GetSubMapLinkMarkerRect(sub, sub.GetLayout().cells[0]);
    const int upX = (up.left + up.right) / 2;
    // The minus stroke is black, and the point below the middle shows the diamond colour, so no
    // vertical bar is drawn.
    EXPECT_EQ(sub.GetPicture().PixelAt(upX + 2, up.top + 6), Argb(0x000000));
    EXPECT_EQ(sub.GetPicture().PixelAt(upX, up.top + 9), Argb(0x00FFFF));
}

TEST_F(SimMapTest, IssueTowerHeights)
{
    CPage* home = Start("http://x.test/");
    CRule* critical = PriorityRule("Critical", 1);
    CRule* other = PriorityRule("Other", 3);
    CRule* ignored = PriorityRule("Ignored", 6);
    // This rule is never entered into the rule base.
    CRule gone("Gone");
    struct Case {
        const char* name;
        std::vector<CRule*> rules;
        int32_t units;
        int32_t criticalHeight;
        bool moreThan50;
    };
    // The expected values fit four units per counted issue at width 64. For example, 3×4 + 2×4 =
    // 20, of which 12 are critical. Sixty critical issues would give 240, but the height stays at
    // 200 with moreThan50 set. Priority 6 adds nothing, and the rule outside the base adds no
    // critical height.
    const std::vector<Case> cases{
        {"3 critical, 2 other", {critical, critical, critical, other, other}, 20, 12, false},
        {"60 critical", std::vector<CRule*>(60, critical), 200, 200, true},
        {"priority 6 only", {ignored, ignored}, 0, 0, false},
        {"rule gone", {&gone, other}, 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses the start page, so its issues are cleared first.
        home->GetIssues().clear();
        for (CRule* rule : c.rules) {
            CIssue issue;
            issue.rule = rule;
            home->GetIssues().push_back(issue);
        }
        // A fresh cell is used per case; criticalHeight and moreThan50 are read only after
        // GetHeightUnits has run.
        CSimErrCell cell;
        cell.page = home;
        EXPECT_EQ(cell.GetHeightUnits(64), c.units);
        EXPECT_EQ(cell.criticalHeight, c.criticalHeight);
        EXPECT_EQ(cell.moreThan50, c.moreThan50);
    }
    // The issues point at the local rule gone, so they are cleared before it goes out of scope.
    home->GetIssues().clear();
}

} // namespace
