// Saving the tower maps: the page with its areas and marker areas, the picture, the sub-maps and
// the progress of the root map; failures and what each leaves behind; the link rule; hostile
// titles and addresses; the document round trip; a check larger than the map's limits.
#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ImageMapPageFacts.h"
#include "support/PictureTestUtil.h"
#include "SimMapTestSupport.h"
#include "crawl/Issue.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "support/FileBytes.h"
#include "support/ObjStreamDocs.h"

using namespace map_test;

namespace {

namespace fs = std::filesystem;
using image_map_page::Attributes;
using image_map_page::ElementsNamed;
using image_map_page::HasForeignScheme;
using image_map_page::Value;

// Whether libxml2's HTML parser reads the page without a single error.
bool ParsesWithoutError(const std::string& html)
{
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    // HTML_PARSE_NOERROR only silences reports. The context's errNo still records the first error,
    // which is what the check reads. HTML_PARSE_NONET keeps the parser off the network.
    htmlDocPtr doc = htmlCtxtReadMemory(context, html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    const bool clean = doc != nullptr && context->errNo == 0;
    xmlFreeDoc(doc);
    htmlFreeParserCtxt(context);
    return clean;
}

// A relative address with its %XX escapes decoded.
std::string PercentDecoded(const std::string& href)
{
    std::string name;
    for (size_t i = 0; i < href.size(); ++i) {
        // Needs two characters after the '%'. A '%' in the last two places is copied as it is. For
        // example, "a%23b" gives "a#b".
        if (href[i] == '%' && i + 2 < href.size()) {
            name += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            name += href[i];
        }
    }
    return name;
}

// The lines of a page that are area tags.
std::vector<std::string> AreaLines(const std::string& html)
{
    std::vector<std::string> lines;
    std::istringstream in(html);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("<area ", 0) == 0)
            lines.push_back(line);
    return lines;
}

class SimMapSaveTest : public SimMapTest {
protected:
    // home; a and b, each with one child that has one child: a and b get sub-maps 1 and 2.
    CPage* BuildSubMapSite()
    {
        CPage* home = Start("http://x.test/");
        home->SetTitle("Home");
        for (const char* name : {"a", "b"}) {
            const std::string base = std::string("http://x.test/") + name;
            CPage* child = Found(home, base + ".htm");
            child->SetTitle(name);
            Found(child, base + "1.htm");
            // The grandchild is found through PageAt, which gives a and b a page two levels down,
            // and so a sub-map each.
            Found(PageAt(base + "1.htm"), base + "11.htm");
        }
        BuildTree();
        return home;
    }

    CSimMap& Made(std::unique_ptr<CSiteMap>& owner)
    {
        // The cast to a reference throws if the map made is not a CSimMap.
        auto& map = dynamic_cast<CSimMap&>(*owner);
        map.Create();
        return map;
    }

    fs::path Folder(const std::string& name)
    {
        fs::create_directories(m_dir.Path() / name);
        return m_dir.Path() / name;
    }
};

TEST_F(SimMapSaveTest, RootSavesPagePictureAndSubMapsWithRisingProgress)
{
    BuildSubMapSite();
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installed(pump);
    CRecordingStatusSink sink;
    CScopedStatusSink scoped(&sink);
    ResetProgressRange();

    std::unique_ptr<CSiteMap> owner = NewSimMap();
    CSimMap& map = Made(owner);
    EXPECT_EQ(map.GetSaveStepCount(), 6);
    // A copy made before Save, so the picture the root draws again can be compared pixel by pixel.
    const Picture drawn = map.GetPicture().Clone();
    const fs::path folder = Folder("out");
    // The last argument is the nesting level. 0 makes this the root map, which saves its sub-maps
    // and reports progress.
    map.Save((folder / "t.htm").string(), kSaveOutputPage | kSaveCompanions, 0);

    // The root's page and picture, followed by each sub-map's page and picture, numbered from 1.
    EXPECT_EQ(FolderEntries(folder),
              (std::vector<std::string>{"t.htm", "t.png", "t1.htm", "t1.png", "t2.htm", "t2.png"}));
    // Only the sub-maps produce status text. The root's own steps report percentages only.
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Saving t1.htm", "Saving t2.htm"}));
    // The picture, one report per sub-map, the page.
    const std::vector<int> percents = sink.Percents();
    ASSERT_EQ(percents.size(), 4u);
    for (size_t i = 1; i < percents.size(); ++i)
        EXPECT_LT(percents[i - 1], percents[i]);
    // The root let its picture go while the sub-maps drew theirs, and drew it again.
    ASSERT_EQ(map.GetPicture().Width(), drawn.Width());
    ASSERT_EQ(map.GetPicture().Height(), drawn.Height());
    int differing = 0;
    for (int y = 0; y < drawn.Height(); ++y)
        for (int x = 0; x < drawn.Width(); ++x)
            differing += map.GetPicture().PixelAt(x, y) != drawn.PixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);

    // The root page: one area per placed cell, each marked cell's area followed by its marker's.
    const std::string root = ReadFileBytes(folder / "t.htm");
    EXPECT_TRUE(ParsesWithoutError(root));
    const std::vector<Attributes> areas = ElementsNamed(root, "area");
    size_t placed = 0;
    for (const SimCellPlace& place : map.GetLayout().cells)
        placed += place.placed ? 1 : 0;
    // One area per placed cell, plus one marker area for each of the two cells given sub-maps.
    ASSERT_EQ(areas.size(), placed + 2);
    std::vector<std::string> markerLinks;
    for (size_t i = 0; i < areas.size(); ++i) {
        if (Value(areas[i], "shape") != "rect")
            continue;
        ASSERT_GT(i, 0u);
        const std::string coords = Value(areas[i - 1], "coords");
        // Eleven commas mean twelve numbers, so six points: the marked cell's outline.
        EXPECT_EQ(std::count(coords.begin(), coords.end(), ','), 11) << "a six-point area before the marker's";
        markerLinks.push_back(Value(areas[i], "href"));
    }
    EXPECT_EQ(markerLinks, (std::vector<std::string>{"t1.htm", "t2.htm"}));

    // A sub-map links up to the root page; its picture was let go after writing, its size stays
    // in the page.
    const std::string sub = ReadFileBytes(folder / "t1.htm");
    EXPECT_TRUE(ParsesWithoutError(sub));
    std::vector<std::string> subLinks;
    for (const Attributes& area : ElementsNamed(sub, "area"))
        if (Value(area, "shape") == "rect")
            subLinks.push_back(Value(area, "href"));
    EXPECT_EQ(subLinks, std::vector<std::string>{"t.htm"});
    const std::vector<Attributes> images = ElementsNamed(sub, "img");
    ASSERT_EQ(images.size(), 1u);
    LibpngImage png = DecodeWithLibpng(AsBytes(ReadFileBytes(folder / "t1.png")));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(Value(images[0], "src"), "t1.png");
    EXPECT_EQ(Value(images[0], "width"), std::to_string(png.width));
    EXPECT_EQ(Value(images[0], "height"), std::to_string(png.height));
    // The written palette has 217 entries.
    EXPECT_EQ(png.palette.size(), 217u);

    // A sub-map saved by itself lets its picture go at once.
    std::unique_ptr<CSiteMap> subOwner = NewSimMap();
    auto& byHand = dynamic_cast<CSimMap&>(*subOwner);
    byHand.SetStartPage(PageAt("http://x.test/a.htm"));
    byHand.SetParentMap(&map);
    byHand.Create();
    // Taken before Save so that the size can be checked once the picture is gone.
    const Rect32 size = byHand.GetPictureRect();
    // Nesting 1 makes this a sub-map save, which does not report progress.
    byHand.Save((Folder("sub") / "s.htm").string(), kSaveOutputPage | kSaveCompanions, 1);
    EXPECT_TRUE(byHand.GetPicture().IsEmpty());
    EXPECT_EQ(byHand.GetPictureRect().right, size.right);
    EXPECT_EQ(sink.Percents().size(), 4u) << "only the root map reports progress";
}

TEST_F(SimMapSaveTest, AreaLinesOfPlainAndMarkedCells)
{
    // A chain of five pages: four placed (the fifth is below the depth), the second marked 1.
    CPage* page = Start("http://x.test/");
    page->SetTitle("T");
    for (int i = 2; i <= 5; ++i) {
        page = Found(page, "http://x.test/p" + std::to_string(i) + ".htm");
        page->SetTitle("P" + std::to_string(i));
    }
    BuildTree();
    std::unique_ptr<CSiteMap> owner = NewSimMap();
    CSimMap& map = Made(owner);
    // With no offset, the coordinates in the lines below are the layout's own.
    ASSERT_EQ(map.GetLayout().xOffset, 0) << "the only child's label lies right of its tower";
    map.Save(m_dir / "chain.htm", kSaveOutputPage | kSaveCompanions, 0);
    const std::vector<std::string> lines = AreaLines(ReadFileBytes(m_dir / "chain.htm"));
    ASSERT_EQ(lines.size(), 5u);
    // The start tower's outline is four points: (0, 32), (64, 0), (128, 32), (64, 64), twice its
    // size wide.
    EXPECT_EQ(lines[0], "<area shape=\"poly\" coords=\"0,32,64,0,128,32,64,64\" href=\"http://x.test/\" alt=\"T\" >");
    // Box (64, 0) size 32 height 64: X0 128, T 96.
    EXPECT_EQ(lines[1], "<area shape=\"poly\" coords=\"96,112,128,128,160,112,140,102,128,108,116,102\" "
                        "href=\"http://x.test/p2.htm\" alt=\"P2\">");
    // The marker area is a rectangle with single-quoted attributes and an empty alt. It links to
    // the first sub-map's page, named after chain.htm.
    EXPECT_EQ(lines[2], "<area shape='rect' coords='116,96,140,108' href='chain1.htm' alt=''>");
    EXPECT_NE(lines[3].find("href=\"http://x.test/p3.htm\""), std::string::npos);
    EXPECT_NE(lines[4].find("href=\"http://x.test/p4.htm\""), std::string::npos);

    // The issue map: the dashboard's script on every tower, the counts and the address as text.
    CRule* critical = PriorityRule("Critical", 1);
    CRule* other = PriorityRule("Other", 3);
    CPage* home = PageAt("http://x.test/");
    // Three issues under one rule and two under another. The alt below counts them per rule.
    for (CRule* rule : {critical, critical, critical, other, other}) {
        CIssue issue;
        issue.rule = rule;
        home->GetIssues().push_back(issue);
    }
    // The page id appears as the first argument of viewSource.
    home->SetPageId(7);
    std::unique_ptr<CSiteMap> issues = NewSimMap<CSimErrMapStyle>();
    CSimMap& issueMap = Made(issues);
    EXPECT_EQ(issueMap.GetAreaAttributes(*home),
              " onclick='viewSource( 7, 0, 0 ); return false;' onkeypress='this.click()'  class='viewsource' ");
    issueMap.Save(m_dir / "issues.htm", kSaveOutputPage | kSaveCompanions, 0);
    const std::string text = ReadFileBytes(m_dir / "issues.htm");
    const std::vector<std::string> issueLines = AreaLines(text);
    // Four placed towers give four area lines. The issue map adds no marker areas.
    EXPECT_EQ(issueLines.size(), 4u) << "no sub-maps in the issue map";
    const std::vector<Attributes> areas = ElementsNamed(text, "area");
    ASSERT_FALSE(areas.empty());
    // The alt lists each rule's count, then the address, separated by newlines.
    EXPECT_EQ(Value(areas[0], "alt"), "Critical Issues: 3\nOther Issues: 2\nhttp://x.test/");
    EXPECT_EQ(Value(areas[0], "onclick"), "viewSource( 7, 0, 0 ); return false;");
    EXPECT_NE(text.find("alt=\"Critical Issues: 3\nOther Issues: 2\nhttp://x.test/\"  onclick='viewSource( 7, 0, 0 ); "
                        "return false;' onkeypress='this.click()'  class='viewsource' >"),
              std::string::npos);
    home->GetIssues().clear();
}

TEST_F(SimMapSaveTest, FailuresKeepTheOldPageAndLeaveNoTemporaryFile)
{
    BuildSubMapSite();
    // blocker: a folder standing where a file must go; left: what the folder holds afterwards.
    struct Case {
        const char* blocker;
        std::vector<std::string> left;
    } cases[] = {
        {"t.png", {"t.htm", "t.png"}},
        {"t1.htm", {"t.htm", "t.png", "t1.htm", "t1.png"}},
        // A sub-map's picture is written beside the making of the next: its failure fails the
        // root's save at the end, after the sub-map's own page.
        {"t2.png", {"t.htm", "t.png", "t1.htm", "t1.png", "t2.htm", "t2.png"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocker);
        const fs::path folder = Folder("fail" + std::to_string(n++));
        // Written beforehand so that the test can see a failed save leaves the old page in place.
        std::ofstream(folder / "t.htm") << "old page";
        fs::create_directory(folder / c.blocker);
        std::unique_ptr<CSiteMap> owner = NewSimMap();
        CSimMap& map = Made(owner);
        ScopedErrorLog log;
        CErrorHolder error;
        // ExpectError returns non-null only when the call raised a CWriteError.
        ASSERT_NE(ExpectError<CWriteError>(error, [&] {
                      map.Save((folder / "t.htm").string(), kSaveOutputPage | kSaveCompanions, 0);
                  }),
                  nullptr);
        EXPECT_NE(log.Text().find("CSimMap::Save failed\n"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(folder / "t.htm"), "old page");
        EXPECT_EQ(FolderEntries(folder), c.left);
        // The page is closed even after the failure.
        EXPECT_FALSE(map.IsHtmlOpen());
    }

    // From nesting 13 on no sub-map is saved: the plus markers stay, without marker areas.
    const fs::path deep = Folder("deep");
    std::unique_ptr<CSiteMap> owner = NewSimMap();
    CSimMap& map = Made(owner);
    // At this nesting the root makes no sub-map files, so only the page and its picture are
    // written.
    map.Save((deep / "t.htm").string(), kSaveOutputPage | kSaveCompanions, kMaxSubMapDepth);
    EXPECT_EQ(FolderEntries(deep), (std::vector<std::string>{"t.htm", "t.png"}));
    for (const Attributes& area : ElementsNamed(ReadFileBytes(deep / "t.htm"), "area"))
        EXPECT_EQ(Value(area, "shape"), "poly");
}

TEST_F(SimMapSaveTest, LinkRule)
{
    struct Case {
        const char* href;
        bool linked;
    } cases[] = {
        {"http://x.test/", true},   {"HTTPS://x.test/a", true}, {"File:///tmp/a.htm", true},
        {"p1.htm", true},           {"d/a:b.htm", true},        {"?q=a:b", true},
        {"#a:b", true},             {"", true},                 {"javascript:alert(1)", false},
        {"JavaScript:x", false},    {"data:text/html,x", false}, {"vbscript:x", false},
        {"mailto:a@x.test", false}, {"ftp://x.test/", false},   {"a:b.htm", false},
        {" javascript:x", false},   {"http:/x", false},         {"httpx://x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLinkableAreaHref(c.href), c.linked) << c.href;
}

TEST_F(SimMapSaveTest, HostileTextsAreEscapedOnceAndThePageParses)
{
    CPage* home = Start("http://x.test/");
    // A title holding quotes, an ampersand and angle brackets, all of which must be escaped in the
    // alt.
    const std::string title = "a \"b\" & <c>";
    home->SetTitle(title);
    for (const char* name : {"a", "b"}) {
        const std::string base = std::string("http://x.test/") + name;
        Found(home, base + ".htm");
        Found(PageAt(base + ".htm"), base + "1.htm");
        Found(PageAt(base + "1.htm"), base + "11.htm");
    }
    BuildTree();
    std::unique_ptr<CSiteMap> owner = NewSimMap();
    CSimMap& map = Made(owner);
    const fs::path folder = Folder("hostile");
    // A file name with '#', a quote, a space and '%'. Hrefs to it must escape these, and
    // PercentDecoded reverses the escapes to find the file.
    const std::string name = "a#b's %c";
    map.Save((folder / (name + ".htm")).string(), kSaveOutputPage | kSaveCompanions, 0);
    const std::string text = ReadFileBytes(folder / (name + ".htm"));
    EXPECT_TRUE(ParsesWithoutError(text));
    // A doubled escape would show as "&amp;amp;".
    EXPECT_EQ(text.find("&amp;amp;"), std::string::npos);
    std::vector<Attributes> areas = ElementsNamed(text, "area");
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(Value(areas[0], "alt"), title) << "escaped exactly once";
    // Every file the page names exists.
    std::vector<std::string> named;
    for (const Attributes& image : ElementsNamed(text, "img"))
        named.push_back(Value(image, "src"));
    for (const Attributes& area : areas)
        if (Value(area, "shape") == "rect")
            named.push_back(Value(area, "href"));
    // The picture's src plus one marker href for each of the two sub-maps.
    ASSERT_EQ(named.size(), 3u);
    for (const std::string& href : named)
        EXPECT_TRUE(fs::exists(folder / PercentDecoded(href))) << href;

    // Areas of pages the crawl could not give the map: quotes, markup, bad bytes, a script.
    struct Case {
        std::string address;
        bool linked;
    } cases[] = {
        {"http://x.test/a'b\"c<d>&e.htm", true},
        {"http://x.test/\xC3\x28\xFF.htm", true},
        {"javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        CLink link(LinkNormal, c.address, nullptr);
        // The page is made outside the crawl and bound to the main site only, so it appears in no
        // tree.
        CPage page(link, GetWeb().GetMainSite());
        page.SetTitle("x'<y>&\xFF");
        CSimCell cell;
        cell.page = &page;
        // The area goes into a page of its own: open, add one cell's area, close.
        map.OpenHtml(m_dir / "cell.htm", 0);
        map.AddCellArea(cell);
        map.CloseHtml();
        const std::string cellPage = ReadFileBytes(m_dir / "cell.htm");
        EXPECT_TRUE(ParsesWithoutError(cellPage)) << cellPage;
        const std::vector<Attributes> found = ElementsNamed(cellPage, "area");
        ASSERT_EQ(found.size(), 1u);
        // The invalid byte 0xFF comes out as the replacement character U+FFFD, EF BF BD in UTF-8.
        // The other characters come back unescaped once parsed.
        EXPECT_EQ(Value(found[0], "alt"), "x'<y>&\xEF\xBF\xBD");
        bool hasHref = false;
        for (const auto& [key, value] : found[0])
            hasHref = hasHref || key == "href";
        EXPECT_EQ(hasHref, c.linked);
        // Whether an href is written or not, no foreign scheme can reach it.
        EXPECT_FALSE(HasForeignScheme(Value(found[0], "href")));
        EXPECT_EQ(cellPage.find("&amp;amp;"), std::string::npos);
    }
}

TEST_F(SimMapSaveTest, EmptyMapSavesOnePixelAndNoAreas)
{
    std::unique_ptr<CSiteMap> owner = NewSimMap();
    auto& map = dynamic_cast<CSimMap&>(*owner);
    map.SetStartPage(nullptr);
    map.Create();
    // With no start page there are two save steps, against six for the site with two sub-maps.
    EXPECT_EQ(map.GetSaveStepCount(), 2);
    ASSERT_NO_THROW(map.Save(m_dir / "empty.htm", kSaveOutputPage | kSaveCompanions, 0));
    const std::string text = ReadFileBytes(m_dir / "empty.htm");
    EXPECT_TRUE(ElementsNamed(text, "area").empty());
    EXPECT_NE(text.find("width='1' height='1'"), std::string::npos);
    LibpngImage png = DecodeWithLibpng(AsBytes(ReadFileBytes(m_dir / "empty.png")));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 1u);
    // The single pixel is the palette's white.
    EXPECT_EQ(png.rows.at(0).at(0), kWhiteIndex);
}

TEST_F(SimMapSaveTest, DocumentRoundTripLaysOutAgainWithTheStoredStyleValues)
{
    // Any stored values: the layout clamps them (Spacing 1..8, DropHeight 0..32, Depth 0..12).
    struct Case {
        int32_t spacing;
        int32_t dropHeight;
        int32_t depth;
        int32_t rootSize;
        int32_t rootHeight;
    } cases[] = {
        {-5, 5000, 1000, 16, 512},
        {0x7FFFFFFF, 8, 3, 128, 128},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        Web().Clear();
        BuildSubMapSite();
        std::unique_ptr<CSiteMap> owner = NewSimMap();
        auto* style = dynamic_cast<CSimMapStyle*>(owner->GetStyle());
        style->SetSpacing(c.spacing);
        style->SetDropHeight(c.dropHeight);
        style->SetDepth(c.depth);
        owner->Create();
        // The current map takes ownership, and owner is empty after the move.
        CSiteMap::SetCurrentMap(std::move(owner));
        const fs::path folder = Folder("doc" + std::to_string(n++));
        const std::string document = (folder / "site.qchk").string();
        // A standard save writes the map's files into a folder beside the document, named after
        // it, together with a thumbnails folder.
        ASSERT_EQ(SaveCurrent(document, kSaveStandard).code, 0u);
        EXPECT_EQ(FolderEntries(folder / "site"),
                  (std::vector<std::string>{"map.htm", "map.png", "map1.htm", "map1.png", "map2.htm", "map2.png",
                                            "thumbnails"}));
        const std::vector<std::string> before = Summary();

        Web().Clear();
        ASSERT_EQ(OpenPath(document).code, 0u);
        auto* opened = dynamic_cast<CSimMap*>(CSiteMap::GetCurrentMap());
        ASSERT_NE(opened, nullptr);
        // The map read back is a tower map, not the issue map.
        EXPECT_EQ(dynamic_cast<CSimErrMap*>(opened), nullptr);
        EXPECT_EQ(Summary(), before);
        const CSimMapStyle* read = opened->GetSimStyle();
        // The stored values come back as they were set, unclamped. Only the layout clamps them.
        EXPECT_EQ(read->GetSpacing(), c.spacing);
        EXPECT_EQ(read->GetDropHeight(), c.dropHeight);
        EXPECT_EQ(read->GetDepth(), c.depth);
        // Laid out again by the open: the same boxes, picture and page.
        ASSERT_FALSE(opened->GetLayout().cells.empty());
        EXPECT_EQ(opened->GetLayout().cells[0].size, c.rootSize);
        EXPECT_EQ(opened->GetLayout().cells[0].height, c.rootHeight);
        const fs::path again = Folder("again" + std::to_string(n));
        opened->Save((again / "map.htm").string(), kSaveOutputPage | kSaveCompanions, 0);
        for (const char* name : {"map.htm", "map.png", "map1.png"})
            EXPECT_EQ(ReadFileBytes(again / name), ReadFileBytes(folder / "site" / name)) << name;
    }
}

TEST_F(SimMapSaveTest, ACheckBeyondTheCellLimit)
{
    // 20,000 pages, twenty children a page: the first 15,000 in breadth-first order get cells.
    Prefs().maxPageCount = 20000;
    std::vector<CPage*> pages{Start("http://x.test/")};
    for (int i = 1; i < 20000; ++i) {
        // Page i hangs under page (i - 1) / 20, so pages are numbered breadth-first.
        pages.push_back(Found(pages[static_cast<size_t>((i - 1) / 20)], "http://x.test/" + std::to_string(i) + ".htm"));
        ASSERT_NE(pages.back(), nullptr) << i;
    }
    BuildTree();
    std::unique_ptr<CSiteMap> owner = NewSimMap<CSimErrMapStyle>();
    CSimMap& map = Made(owner);
    // The cell table stops at 15000, and the map's clipped flag is set.
    EXPECT_EQ(map.GetCells().size(), 15000u);
    EXPECT_NE(map.GetClippedFlag(), 0);
    size_t placed = 0;
    for (const SimCellPlace& place : map.GetLayout().cells) {
        if (!place.placed)
            continue;
        ++placed;
        ASSERT_TRUE(place.x >= 0 && place.x <= kMaxSimPosition && place.y >= 0 && place.y <= kMaxSimPosition)
            << place.x << "," << place.y;
    }
    EXPECT_GT(placed, 1u);
    const int64_t width = map.GetPicture().Width();
    const int64_t height = map.GetPicture().Height();
    EXPECT_LE(width, kMaxImageMapSide);
    EXPECT_LE(height, kMaxImageMapSide);
    EXPECT_LE(width * height, kMaxImageMapPixels);
    // Only the page is saved, without companions. The issue-style map adds no marker areas, so
    // areas equal placed cells.
    map.Save(m_dir / "big.htm", kSaveOutputPage, 0);
    EXPECT_EQ(ElementsNamed(ReadFileBytes(m_dir / "big.htm"), "area").size(), placed);
}

// The pictures and pages of three small checks against tests/data/maps/tower/: the PNG byte for
// byte and as decoded index rows (which tell a changed picture from a changed compressor), the
// pages byte for byte. They depend on the fonts (DejaVu Sans), Qt and libpng of the build
// machine: look at both pictures before accepting a difference; QV_UPDATE_GOLDEN=1 rewrites the
// files from this run.
TEST_F(SimMapSaveTest, PicturesAndPagesEqualTheirGoldens)
{
    const std::string goldens = std::string(QV_TEST_DATA_DIR) + "/maps/tower/";
    // Any value of the variable, even an empty one, switches on update mode.
    const bool update = std::getenv("QV_UPDATE_GOLDEN") != nullptr;
    const auto expectGolden = [&](const fs::path& folder, const std::string& file) {
        SCOPED_TRACE(file);
        const std::string actual = ReadFileBytes(folder / file);
        if (update)
            objstream_test::WriteFileBytes(goldens + file, actual);
        const std::string golden = ReadFileBytes(goldens + file);
        if (file.ends_with(".png")) {
            const LibpngImage actualImage = DecodeWithLibpng(AsBytes(actual));
            const LibpngImage goldenImage = DecodeWithLibpng(AsBytes(golden));
            ASSERT_TRUE(actualImage.ok && goldenImage.ok);
            // Decoded rows are compared first, so a failure on bytes alone points at compression
            // rather than at the picture.
            EXPECT_TRUE(actualImage.rows == goldenImage.rows) << "the picture differs";
            EXPECT_TRUE(actual == golden) << "the file differs";
        } else {
            EXPECT_EQ(actual, golden);
        }
    };

    struct Case {
        const char* name;
        std::function<void()> build;
        std::vector<std::string> files;
    } cases[] = {
        {"start",
         [&] { Start("http://x.test/")->SetTitle("T"); },
         {"start.htm", "start.png"}},
        {"leaves",
         [&] {
             CPage* home = Start("http://x.test/");
             home->SetTitle("Home");
             for (const char* name : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"})
                 Found(home, std::string("http://x.test/") + name + ".htm")->SetTitle(name);
         },
         {"leaves.htm", "leaves.png"}},
        {"tower",
         [&] {
             // Depths 0 to 3 below a, which gets a sub-map (plus); the sub-map links up (minus).
             CPage* home = Start("http://x.test/");
             home->SetTitle("Home");
             CPage* a = Found(home, "http://x.test/a.htm");
             a->SetTitle("Alpha");
             Found(home, "http://x.test/b.htm")->SetTitle("Beta");
             CPage* a1 = Found(a, "http://x.test/a1.htm");
             a1->SetTitle("A1");
             Found(a1, "http://x.test/a11.htm")->SetTitle("A11");
             Found(a1, "http://x.test/a12.htm")->SetTitle("A12");
         },
         {"tower.htm", "tower.png", "tower1.htm", "tower1.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty web, so pages from the previous case do not carry over.
        Web().Clear();
        c.build();
        BuildTree();
        std::unique_ptr<CSiteMap> owner = NewSimMap();
        CSimMap& map = Made(owner);
        const fs::path folder = Folder(c.name);
        map.Save((folder / (std::string(c.name) + ".htm")).string(), kSaveOutputPage | kSaveCompanions, 0);
        EXPECT_EQ(FolderEntries(folder), c.files);
        for (const std::string& file : c.files)
            expectGolden(folder, file);
    }
}

} // namespace
