// The picture-map base through the test grid map: the extent and its limits, the picture and its
// PNG, the page with its image map (golden files, hostile titles and addresses, file names,
// templates, failing writes), the preview and printing.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QPrinter>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "ImageMapPageFacts.h"
#include "support/PictureTestUtil.h"
#include "SiteMapTestSupport.h"
#include "crawl/Link.h"
#include "foundation/TempFiles.h"
#include "maps/ImageMap.h"
#include "maps/SimMapStyle.h"
#include "engines/pictures/PictureConvert.h"
#include "support/CommandOutput.h"
#include "support/FileBytes.h"
#include "support/GridTestMap.h"

namespace {

namespace fs = std::filesystem;
using map_test::MapTest;

// The smallest template a page is written into. The marker comment is required: the nomarker case
// in TemplatesThatCannotServeAreRefusedAtOnce shows a template without it is refused.
constexpr std::string_view kTestTemplate = "<html><body>\n<!--WENDLESCOPE MAP-->\n</body></html>\n";
const std::string kGoldenFolder = std::string(QV_TEST_DATA_DIR) + "/maps/imagemap/";

// A picture map that draws what the test puts on its canvas.
class PlainMap : public CImageMap {
public:
    explicit PlainMap(std::unique_ptr<CMapStyle> style) : CImageMap(std::move(style)) {}
    using CImageMap::Create;
    // Create() does nothing, so the picture holds only what a test draws. The using declaration
    // keeps the base's Create(width, height) visible, which this override would otherwise hide.
    void Create() override {}
};

using image_map_page::Attributes;
using image_map_page::ElementsNamed;
using image_map_page::HasForeignScheme;
using image_map_page::Value;

// Reads "left,top,right,bottom" from an area's coords. A missing or short attribute leaves the
// unread fields as CanvasRect constructs them.
CanvasRect Coords(const Attributes& area)
{
    CanvasRect rect;
    std::sscanf(Value(area, "coords").c_str(), "%d,%d,%d,%d", &rect.left, &rect.top, &rect.right, &rect.bottom);
    return rect;
}

// A page write's leftover shows as a file whose name starts with ".map-". rfind with position 0
// matches only at the start of the name.
bool HasTemporaryPage(const fs::path& folder)
{
    for (const std::string& name : FolderEntries(folder))
        if (name.rfind(".map-", 0) == 0)
            return true;
    return false;
}

// Keeps a result beside the test's output for a look when it differs from its golden file.
std::string KeepActual(const std::string& name, const std::string& bytes)
{
    // Outside the test's own temporary folder, which goes with the test.
    std::string path = "/tmp/imagemap-actual-" + name;
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

class ImageMapTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        // Each test writes its own template under tpl/, and every Style() made afterwards points
        // at it.
        m_template = m_dir.Write("tpl/Test.htm", kTestTemplate);
    }

    // issueMap picks the issue-map style. The font is fixed, so pixel output is repeatable against
    // the golden files.
    std::unique_ptr<CSimMapStyle> Style(int32_t urlStyle = kUrlAbsolute, bool issueMap = false) const
    {
        std::unique_ptr<CSimMapStyle> style = issueMap ? std::make_unique<CSimErrMapStyle>(GetGlobalPrefs())
                                                       : std::make_unique<CSimMapStyle>(GetGlobalPrefs());
        style->SetFontName("DejaVu Sans");
        style->SetFontPointSize(8);
        style->SetTemplatePath(m_template);
        style->SetUrlStyle(urlStyle);
        return style;
    }

    // The start page and count - 1 pages found on it, titled and with statuses of every colour.
    void BuildPages(int count)
    {
        // The statuses cycle by i % 4: p1 gets 404, p2 gets 301, p3 gets 1000, p4 gets 200 and p5
        // gets 404 again. The start page is 200.
        static constexpr int32_t kStatuses[] = {200, 404, 301, 1000};
        CPage* start = Start("http://www.example.test/");
        start->SetTitle("Home");
        start->SetStatus(200);
        for (int i = 1; i < count; ++i) {
            CPage* page = Found(start, "p" + std::to_string(i) + ".htm");
            ASSERT_NE(page, nullptr);
            page->SetTitle("Page " + std::to_string(i));
            page->SetStatus(kStatuses[i % 4]);
        }
    }

    // Uses the default style when none is given. Create runs before returning, so callers can read
    // cells, picture and clipped flag at once.
    std::unique_ptr<CGridTestMap> Grid(int columns, int cellSize, bool labels, std::unique_ptr<CMapStyle> style = {})
    {
        auto map =
            std::make_unique<CGridTestMap>(style != nullptr ? std::move(style) : Style(), columns, cellSize, labels);
        map->Create();
        return map;
    }

    std::string m_template;
};

// --- extent

TEST_F(ImageMapTest, GrowExtentKeepsToTheLimits)
{
    // The rectangles in before must each fit. The checked rectangle then yields the fitted result,
    // the extent and the clipped flag.
    struct Case {
        const char* name;
        std::vector<CanvasRect> before;
        CanvasRect rect;
        CanvasRect extent;
        bool fitted;
    } cases[] = {
        {"inside", {{0, 0, 100, 100}}, {10, 10, 20, 20}, {0, 0, 100, 100}, true},
        {"too wide", {}, {0, 0, 12000, 500}, {0, 0, 10240, 500}, false},
        {"too many pixels", {{0, 0, 100, 100}}, {0, 0, 5000, 5000}, {0, 0, 100, 100}, false},
        {"empty rectangle", {{0, 0, 100, 100}}, {50, 50, 50, 80}, {0, 0, 100, 100}, true},
        {"wide from the left", {{-40, 0, 30, 10}}, {0, 0, 10240, 10}, {-40, 0, 10200, 10}, false},
    };
    // "wide from the left" shows the limit applies to the union: -40 to 10240 would be 10280 wide,
    // so the right edge is held back to 10200, leaving 10240 in all. "too many pixels" is refused
    // whole and leaves the extent unchanged, unlike "too wide", which is cut.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainMap map(Style());
        for (const CanvasRect& rect : c.before)
            ASSERT_TRUE(map.GrowExtent(rect));
        EXPECT_EQ(map.GrowExtent(c.rect), c.fitted);
        const CanvasRect& extent = map.GetExtent();
        EXPECT_EQ(std::vector<int>({extent.left, extent.top, extent.right, extent.bottom}),
                  std::vector<int>({c.extent.left, c.extent.top, c.extent.right, c.extent.bottom}));
        // The clipped flag is set exactly when a grow did not fit.
        EXPECT_EQ(map.GetClippedFlag() != 0, !c.fitted);
    }
}

// A sub-map with a parent uses the root's page setup. Its extent is the union of both maps'
// growth: 300 wide from the root, 200 high from the sub. ResetExtent followed by a smaller grow
// does not shrink it.
TEST_F(ImageMapTest, PageSetupExtentIsSharedAndNeverShrinks)
{
    PlainMap root(Style());
    PlainMap sub(Style());
    sub.SetParentMap(&root);
    root.GrowExtent({0, 0, 300, 50});
    sub.GrowExtent({0, 0, 100, 200});
    root.ResetExtent();
    root.GrowExtent({0, 0, 10, 10});
    ASSERT_TRUE(root.GetPageSetup().GetExtent().has_value());
    EXPECT_EQ(*root.GetPageSetup().GetExtent(), (Rect32{0, 0, 300, 200}));
    EXPECT_EQ(&sub.GetPageSetup(), &root.GetPageSetup());
}

// --- picture

TEST_F(ImageMapTest, CreateMakesWhitePicturesAndRefusesHugeOnes)
{
    PlainMap map(Style());
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{48, 32, 48, 32}, {0, 0, 1, 1}, {-5, 7, 1, 7}};
    // Sizes below 1 become 1: 0 x 0 gives 1 x 1, and -5 x 7 gives 1 x 7. Calling Create twice
    // checks that a second picture replaces the first.
    for (const Case& c : cases) {
        map.Create(c.width, c.height);
        map.Create(c.width, c.height); // the first picture is released
        const Picture& picture = map.GetPicture();
        ASSERT_EQ(picture.Width(), c.expectedWidth);
        ASSERT_EQ(picture.Height(), c.expectedHeight);
        EXPECT_EQ(picture.Format(), PictureFormat::Rgb32);
        for (uint32_t colour : ColoursOf(picture))
            ASSERT_EQ(colour, 0xFFFFFFu);
        EXPECT_EQ(map.GetPictureRect(), (Rect32{0, 0, c.expectedWidth, c.expectedHeight}));
    }
    ScopedErrorLog log;
    // A 20000 x 10 picture is refused with a memory-full error. The failure is logged, and the map
    // is left with no canvas.
    CErrorHolder error = CatchError([&] { map.Create(20000, 10); });
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(CMemFullError::IsSafeError(error.get()));
    EXPECT_NE(log.Text().find("CImageMap::Create failed\n"), std::string::npos);
    EXPECT_EQ(map.GetCanvas(), nullptr);
}

TEST_F(ImageMapTest, MapFontIsAliasedAndTheGuardRestoresTheCanvas)
{
    PlainMap map(Style());
    map.Create(80, 30);
    EXPECT_EQ(map.GetMapFont().height, -11);
    EXPECT_FALSE(map.GetMapFont().antialias);
    Canvas& canvas = *map.GetCanvas();
    canvas.SetTextColor(0x0000FF);
    canvas.SetBkMode(BackgroundMode::Opaque);
    const FontDesc before = canvas.GetFont();
    {
        // The selection is a guard: while it lives, the canvas has the map font and a transparent
        // background. At scope exit, text colour, background mode and font are restored, as
        // checked below.
        CImageMap::FontSelection selection = map.SelectMapFont(canvas);
        EXPECT_EQ(canvas.GetFont().face, "DejaVu Sans");
        EXPECT_EQ(canvas.GetBkMode(), BackgroundMode::Transparent);
        CanvasRect rect{0, 0, 80, 30};
        canvas.DrawText(rect, "Sitemap Qg", 0);
    }
    EXPECT_EQ(canvas.GetTextColor(), 0x0000FFu);
    EXPECT_EQ(canvas.GetBkMode(), BackgroundMode::Opaque);
    EXPECT_EQ(canvas.GetFont().face, before.face);
    int black = 0;
    // The map font is not antialiased, so text leaves only pure black and white pixels, with no
    // grey edges.
    for (uint32_t colour : ColoursOf(map.GetPicture())) {
        ASSERT_TRUE(colour == 0 || colour == 0xFFFFFF) << std::hex << colour;
        black += colour == 0;
    }
    EXPECT_GT(black, 20);
}

TEST_F(ImageMapTest, PictureIsAPaletteFileOfTheFixedColours)
{
    // Six pages in 3 columns of 16 pixels give a 48 x 32 picture: 3 x 16 wide and two rows of 16.
    BuildPages(6);
    std::unique_ptr<CGridTestMap> map = Grid(3, 16, false);
    const std::string page = m_dir / "grid6.htm";
    // kSaveCompanions without kSaveOutputPage writes the picture but no page.
    map->Save(page, kSaveCompanions, 0);
    EXPECT_FALSE(fs::exists(page)); // the picture only
    const std::string png = ReadFileBytes(m_dir / "grid6.png");
    LibpngImage image = DecodeWithLibpng(AsBytes(png));
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 48u);
    EXPECT_EQ(image.height, 32u);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_FALSE(image.hasTransparency);
    // The palette is exactly the fixed colours in order. Each entry is compared with its alpha
    // forced to FF.
    ASSERT_EQ(image.palette.size(), static_cast<size_t>(kFixedColourCount));
    for (int i = 0; i < kFixedColourCount; ++i) {
        const png_color& c = image.palette[static_cast<size_t>(i)];
        ASSERT_EQ((uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue) | 0xFF000000u,
                  FixedColourPixels()[static_cast<size_t>(i)]);
    }
    // (8, 8) is the centre of the first 16-pixel cell, where the start page's box is drawn.
    EXPECT_EQ(image.rows[8][8], NearestFixedIndex(0x3399FF)); // the start page's box, FFAA22 drawn
    EXPECT_EQ(image.rows[0][0], kWhiteIndex);
    LibpngImage golden = DecodeWithLibpng(AsBytes(ReadFileBytes(kGoldenFolder + "grid6.png")));
    // Decoded index rows are compared, not file bytes, so encoder settings don't matter. gtest
    // builds the streamed message only on failure, so KeepActual writes a file only then.
    EXPECT_TRUE(golden.ok && image.rows == golden.rows) << KeepActual("grid6.png", png);
}

TEST_F(ImageMapTest, TemporarySavesRegisterFilesOutsideTheTemporaryFolder)
{
    BuildPages(3);
    std::unique_ptr<CGridTestMap> map = Grid(3, 16, false);
    const std::string outside = m_dir / "temp.htm";
    const std::string inside = GetProcessTempFolder() + "inside.htm";
    // Temporary saves outside the process temporary folder are registered for ShutdownCleanup;
    // those inside it are left for the folder's own removal.
    map->Save(outside, kSaveOutputPage | kSaveCompanions | kSaveTemporary, 0);
    map->Save(inside, kSaveOutputPage | kSaveCompanions | kSaveTemporary, 0);
    ASSERT_TRUE(fs::exists(m_dir / "temp.png"));
    // Removes the registered page and its picture alike, though only ".htm" is passed.
    ShutdownCleanup(".htm");
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(m_dir / "temp.png"));
    EXPECT_TRUE(fs::exists(inside)) << "the temporary folder goes as a whole, later";
    EXPECT_TRUE(fs::exists(GetProcessTempFolder() + "inside.png"));
}

// --- page

TEST_F(ImageMapTest, PageEqualsItsGoldenAndFollowsKindAndAddressStyle)
{
    BuildPages(6);
    const std::string page = m_dir / "grid6.htm";
    Grid(3, 16, false)->Save(page, kSaveOutputPage | kSaveCompanions, 0);
    const std::string text = ReadFileBytes(page);
    // The page must match its golden file byte for byte.
    EXPECT_EQ(text, ReadFileBytes(kGoldenFolder + "grid6.htm")) << KeepActual("grid6.htm", text);

    // The second save overwrites the page with relative addresses and the issue-map style. Its alt
    // text speaks of thumbnails where the default kind's page speaks of buttons.
    Grid(3, 16, false, Style(kUrlRelative, true))->Save(page, kSaveOutputPage, 0);
    const std::string relative = ReadFileBytes(page);
    EXPECT_NE(relative.find("alt='Graphical Site Map - click on thumbnails to visit pages.'"), std::string::npos);
    EXPECT_NE(relative.find("href='p1.htm'"), std::string::npos);
    EXPECT_EQ(relative.find("href='http://"), std::string::npos);
    EXPECT_NE(text.find("click on buttons"), std::string::npos);
    // Successful saves leave no ".map-" file behind.
    EXPECT_FALSE(HasTemporaryPage(m_dir.Path()));
}

TEST_F(ImageMapTest, AreasCoverTheirDrawnBoxes)
{
    // 100 pages in 10 columns of 20 pixels: area i belongs to the cell at column i % 10 and row i
    // / 10, so area 23 covers x 60..80 and y 40..60.
    BuildPages(100);
    std::unique_ptr<CGridTestMap> map = Grid(10, 20, false);
    const std::string page = m_dir / "grid.htm";
    map->Save(page, kSaveOutputPage | kSaveCompanions, 0);
    LibpngImage image = DecodeWithLibpng(AsBytes(ReadFileBytes(m_dir / "grid.png")));
    ASSERT_TRUE(image.ok);
    std::vector<Attributes> areas = ElementsNamed(ReadFileBytes(page), "area");
    // The last area is the map page's own link, hence the + 1 and the loop stopping before it.
    ASSERT_EQ(areas.size(), map->GetCells().size() + 1); // and the map page's own link
    ASSERT_EQ(map->GetCells().size(), 100u);
    for (size_t i = 0; i + 1 < areas.size(); ++i) {
        const CanvasRect coords = Coords(areas[i]);
        // The bounding box of the non-white pixels of the area's cell.
        const int cellLeft = static_cast<int>(i % 10) * 20;
        const int cellTop = static_cast<int>(i / 10) * 20;
        // The box starts inverted, so the first non-white pixel sets all four sides. Right and
        // bottom are exclusive, hence x + 1 and y + 1.
        CanvasRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int y = cellTop; y < cellTop + 20; ++y)
            for (int x = cellLeft; x < cellLeft + 20; ++x)
                if (image.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] != kWhiteIndex) {
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
                }
        ASSERT_EQ(std::vector<int>({coords.left, coords.top, coords.right, coords.bottom}),
                  std::vector<int>({box.left, box.top, box.right, box.bottom}))
            << "area " << i;
    }
}

TEST_F(ImageMapTest, ClippedLayoutWritesAreasOfPlacedCellsOnly)
{
    // 10000 pages in 100 columns of 128 pixels would be 12800 wide, past the 10240 limit seen in
    // GrowExtentKeepsToTheLimits, so the layout is clipped.
    BuildPages(10000);
    std::unique_ptr<CGridTestMap> map = Grid(100, 128, false);
    EXPECT_NE(map->GetClippedFlag(), 0);
    const std::string page = m_dir / "big.htm";
    map->Save(page, kSaveOutputPage, 0);
    std::vector<Attributes> areas = ElementsNamed(ReadFileBytes(page), "area");
    // Only cells that were placed get areas, and each one lies inside the picture.
    ASSERT_EQ(areas.size(), map->GetCells().size() + 1);
    EXPECT_LT(map->GetCells().size(), 10000u);
    for (const Attributes& area : areas) {
        CanvasRect rect = Coords(area);
        EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= map->GetPicture().Width() &&
                    rect.bottom <= map->GetPicture().Height());
    }
}

TEST_F(ImageMapTest, HostileTitlesAndAddressesStayOneHarmlessArea)
{
    Start("http://www.example.test/");
    const std::string longAddress = "http://www.example.test/" + std::string(5000, 'a') + ".htm";
    // linked: whether the area keeps an href; any scheme but http, https and file makes the area
    // inert, and so does a relative address read as one.
    struct Case {
        std::string address;
        std::string title;
        int32_t urlStyle;
        // A relative "a:b.htm" would read as an address with scheme "a:", so that area loses its
        // href. In "d/a:b.htm" the colon comes after a slash and is no scheme, so the area stays
        // linked.
        bool linked;
    } cases[] = {
        {"http://www.example.test/a.htm", "a'b\"c<d>&e", kUrlAbsolute, true},
        {"http://www.example.test/b.htm", "line\r\nbreak", kUrlAbsolute, true},
        {"http://www.example.test/c.htm", "bad \xC3\x28 \xFF utf", kUrlAbsolute, true},
        {"http://x/a'onmouseover='q", "quote", kUrlAbsolute, true},
        {"javascript:alert(1)", "script", kUrlAbsolute, false},
        {"data:text/html,<b>", "data", kUrlAbsolute, false},
        {"http://www.example.test/a:b.htm", "colon", kUrlRelative, false},
        {"http://www.example.test/d/a:b.htm", "colon in a later segment", kUrlRelative, true},
        {longAddress, std::string(100000, 'T'), kUrlAbsolute, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 60));
        PlainMap map(Style(c.urlStyle));
        map.Create(10, 10);
        // Each case writes a one-link page straight through OpenHtml, AddLink and CloseHtml.
        CLink link(LinkNormal, c.address, nullptr);
        CPage hostile(link, GetWeb().GetMainSite());
        hostile.SetTitle(c.title);
        const std::string page = m_dir / "hostile.htm";
        map.OpenHtml(page, 0);
        map.AddLink(&hostile, {1, 2, 3, 4});
        map.CloseHtml();
        const std::string text = ReadFileBytes(page);
        std::vector<Attributes> areas = ElementsNamed(text, "area");
        // Exactly one area: no quote, angle bracket or line break in a title or address may open
        // another element or attribute.
        ASSERT_EQ(areas.size(), 1u) << text.substr(0, 400);
        std::vector<std::string> names;
        for (const auto& [name, value] : areas[0])
            names.push_back(name);
        // Attributes come in this order. An inert area drops only its href.
        const std::vector<std::string> expected =
            c.linked ? std::vector<std::string>{"shape", "coords", "href", "alt"}
                     : std::vector<std::string>{"shape", "coords", "alt"};
        EXPECT_EQ(names, expected);
        EXPECT_EQ(Value(areas[0], "coords"), "1,2,3,4");
        // An absent href reads as empty, which has no scheme, so inert areas pass this check too.
        EXPECT_FALSE(HasForeignScheme(Value(areas[0], "href"))) << Value(areas[0], "href");
        if (c.address == longAddress) {
            // As long as the model keeps them: the line cuts nothing.
            EXPECT_EQ(Value(areas[0], "href"), map.GetPageUri(&hostile));
            EXPECT_GT(Value(areas[0], "href").size(), 2000u);
            EXPECT_EQ(Value(areas[0], "alt"), hostile.GetTitle().str());
        }
        if (c.title.find('\'') != std::string::npos) {
            // A title with quotes reads back unchanged after parsing, so it was escaped rather
            // than cut or dropped.
            EXPECT_EQ(Value(areas[0], "alt"), c.title);
        }
    }
}

TEST_F(ImageMapTest, FileNamesAreWrittenAsRelativeAddresses)
{
    BuildPages(2);
    // Space, #, %, ? and ' are each percent-escaped in both src and href, e.g. a space becomes %20
    // and the quote %27.
    const std::string name = "a b#c%d?e'f";
    std::unique_ptr<CGridTestMap> map = Grid(2, 16, false);
    map->Save(m_dir / (name + ".htm"), kSaveOutputPage | kSaveCompanions, 0);
    EXPECT_TRUE(fs::exists(m_dir / (name + ".png")));
    const std::string text = ReadFileBytes(m_dir / (name + ".htm"));
    std::vector<Attributes> images = ElementsNamed(text, "img");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(Value(images[0], "src"), "a%20b%23c%25d%3Fe%27f.png");
    std::vector<Attributes> areas = ElementsNamed(text, "area");
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(Value(areas.back(), "href"), "a%20b%23c%25d%3Fe%27f.htm");

    map->OpenHtml(m_dir / "links.htm", 0);
    // A map-page link numbered 12 points at the page name with 12 added before ".htm", and has an
    // empty alt.
    map->AddMapPageLink(12, {0, 0, 8, 8});
    map->CloseHtml();
    areas = ElementsNamed(ReadFileBytes(m_dir / "links.htm"), "area");
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(Value(areas[0], "href"), "a%20b%23c%25d%3Fe%27f12.htm");
    EXPECT_EQ(Value(areas[0], "alt"), "");
}

TEST_F(ImageMapTest, TemplatesThatCannotServeAreRefusedAtOnce)
{
    const std::string fifo = m_dir / "fifo.htm";
    // A named pipe, like the folder and /dev/zero, is a path that exists but is not a regular
    // template file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        uint32_t code;
    } cases[] = {
        {m_dir / "missing.htm", 0xE0019},
        {m_dir.Write("nomarker.htm", "<html><body>no marker</body></html>\n"), 0xE0018},
        {m_dir.Path().string(), 0xE0019},
        {fifo, 0xE0019},
        {"/dev/zero", 0xE0019},
    };
    // Every case must throw CTemplateError with its code: the missing file, folder, pipe and
    // device share one code, and the markerless template has the other. Each failure logs and
    // leaves no page, no open page and no leftover.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<CSimMapStyle> style = Style();
        style->SetTemplatePath(c.path);
        PlainMap map(std::move(style));
        map.Create(4, 4);
        ScopedErrorLog log;
        CErrorHolder error;
        auto* templateError = ExpectError<CTemplateError>(error, [&] { map.OpenHtml(m_dir / "page.htm", 0); });
        ASSERT_NE(templateError, nullptr);
        EXPECT_EQ(templateError->GetCode(), c.code);
        EXPECT_NE(log.Text().find("CImageMap::OpenHtml failed\n"), std::string::npos);
        EXPECT_FALSE(map.IsHtmlOpen());
        EXPECT_FALSE(fs::exists(m_dir / "page.htm"));
        EXPECT_FALSE(HasTemporaryPage(m_dir.Path()));
    }
}

TEST_F(ImageMapTest, FailedPageWritesKeepTheOldPage)
{
    BuildPages(40);
    std::unique_ptr<CGridTestMap> map = Grid(8, 16, false);
    // Writes every cell's area through the open, add and close sequence the map's own Save is
    // built from.
    auto writePage = [&](const std::string& page) {
        map->OpenHtml(page, 0);
        for (const CGridTestMap::Cell& cell : map->GetCells())
            map->AddLink(cell.page, cell.box);
        map->CloseHtml();
    };
    // The error must name the page being written, and the log must hold a CImageMap entry.
    auto expectWriteError = [&](const std::string& page, const std::function<void()>& action) {
        ScopedErrorLog log;
        CErrorHolder error;
        auto* writeError = ExpectError<CWriteError>(error, action);
        ASSERT_NE(writeError, nullptr);
        EXPECT_EQ(writeError->GetFileName(), page);
        EXPECT_NE(log.Text().find("CImageMap::"), std::string::npos);
    };

    // A folder as page path.
    fs::create_directory(m_dir / "folder.htm");
    expectWriteError(m_dir / "folder.htm", [&] { writePage(m_dir / "folder.htm"); });
    EXPECT_TRUE(fs::is_directory(m_dir / "folder.htm"));

    // A read-only folder (root writes anyway).
    if (::geteuid() != 0) {
        fs::create_directory(m_dir / "ro");
        const std::string old = m_dir.Write("ro/page.htm", "old page");
        // Without write permission on the folder no new file can be made beside the old page, so
        // the write fails and the old page stays.
        fs::permissions(m_dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        expectWriteError(old, [&] { writePage(old); });
        fs::permissions(m_dir / "ro", fs::perms::owner_all);
        EXPECT_EQ(ReadFileBytes(old), "old page");
        EXPECT_FALSE(HasTemporaryPage(m_dir.Path() / "ro"));
    }

    // A write that fails half-way: the file size limit stands in for a full disk.
    const std::string old = m_dir.Write("full.htm", "old page");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process when a write passes RLIMIT_FSIZE. Ignoring it
    // makes the write fail with an error instead.
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // At 600 bytes the page of 40 areas cannot be written in full.
    small.rlim_cur = 600;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and handler are restored before any ASSERT below could leave the test early.
    CErrorHolder error = CatchError([&] { writePage(old); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);
    ASSERT_NE(dynamic_cast<CWriteError*>(error.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CWriteError*>(error.get())->GetFileName(), old);
    EXPECT_EQ(ReadFileBytes(old), "old page");
    EXPECT_FALSE(HasTemporaryPage(m_dir.Path()));
    EXPECT_FALSE(map->IsHtmlOpen());

    // Once the limit is gone the same map writes the full page, so the failure left it usable.
    writePage(old);
    EXPECT_EQ(ElementsNamed(ReadFileBytes(old), "area").size(), 40u);
}

// --- preview and print

// A 300 x 200 picture of four coloured quadrants.
void DrawQuadrants(PlainMap& map, int width, int height)
{
    // Each quadrant is filled with a different colour, with black bottom right, so position and
    // scale show in the preview.
    map.Create(width, height);
    Canvas& canvas = *map.GetCanvas();
    canvas.FillRect({0, 0, width / 2, height / 2}, 0x0000FF);
    canvas.FillRect({width / 2, 0, width, height / 2}, 0x00FF00);
    canvas.FillRect({0, height / 2, width / 2, height}, 0xFF0000);
    canvas.FillRect({width / 2, height / 2, width, height}, 0x000000);
}

Picture PreviewOf(PlainMap& map, int width, int height, const CanvasRect& rect)
{
    // The target starts grey, so any pixel the preview does not touch stays grey.
    Picture target = Picture::Create(width, height, PictureFormat::Rgb32);
    RgbBuffer pixels = target.RgbPixels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.Row(y)[x] = 0xFF808080; // grey: shows what the preview fills
    Canvas canvas(pixels);
    map.DrawPreview(canvas, rect);
    return target;
}

TEST_F(ImageMapTest, PreviewShrinksByWholeFactorsAndCentres)
{
    PlainMap map(Style());
    DrawQuadrants(map, 300, 200);

    // 300 x 200 shrunk by a whole factor of 3 is 100 x 66 (200 / 3 truncated). Centred in the 150
    // x 100 rectangle at (10, 10), it starts at (10 + 25, 10 + 17) = (35, 27).
    Picture shrunk = PreviewOf(map, 170, 120, {10, 10, 160, 110});
    QImage golden(QString::fromStdString(kGoldenFolder + "preview.png"));
    std::vector<uint32_t> expected;
    for (int y = 0; y < golden.height(); ++y)
        for (int x = 0; x < golden.width(); ++x)
            expected.push_back(golden.pixel(x, y) & 0xFFFFFF);
    if (ColoursOf(shrunk) != expected) {
        QImage actual(shrunk.Row(0), shrunk.Width(), shrunk.Height(), static_cast<qsizetype>(shrunk.Stride()),
                      QImage::Format_RGB32);
        std::string path = "/tmp/imagemap-actual-preview.png";
        actual.save(QString::fromStdString(path));
        ADD_FAILURE() << "preview differs; see " << path;
    }
    // The copy is 100 x 66 at (35, 27).
    EXPECT_EQ(shrunk.PixelAt(35, 27) & 0xFFFFFF, 0xFF0000u);
    // The copy's last pixel is (35 + 99, 27 + 65) = (134, 92). Beyond it the rectangle is white,
    // not grey, so the preview fills its whole rectangle.
    EXPECT_EQ(shrunk.PixelAt(134, 92) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(shrunk.PixelAt(135, 92) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shrunk.PixelAt(134, 93) & 0xFFFFFF, 0xFFFFFFu);

    Picture same = PreviewOf(map, 300, 200, {0, 0, 300, 200});
    // At equal size the preview is the picture reduced to the fixed colours.
    EXPECT_EQ(ColoursOf(same), ColoursOf(ConvertToFixedColours(map.GetPicture())));

    PlainMap small(Style());
    DrawQuadrants(small, 100, 50);
    // A smaller picture is not enlarged but centred: 100 x 50 in 300 x 200 starts at (100, 75) and
    // ends at (199, 124).
    Picture centred = PreviewOf(small, 300, 200, {0, 0, 300, 200});
    EXPECT_EQ(centred.PixelAt(100, 75) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(centred.PixelAt(199, 124) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(centred.PixelAt(99, 75) & 0xFFFFFF, 0xFFFFFFu);

    // A zero-width rectangle draws nothing, so all stays grey.
    Picture none = PreviewOf(map, 20, 20, {0, 0, 0, 100});
    for (uint32_t colour : ColoursOf(none))
        ASSERT_EQ(colour, 0x808080u);
}

TEST_F(ImageMapTest, PrintPageScalesThePictureByThePageSetup)
{
    BuildPages(6);
    std::unique_ptr<CGridTestMap> map = Grid(3, 16, false);
    map->GetPageSetup().scale = 100;
    Picture paper = Picture::Create(200, 100, PictureFormat::Rgb32);
    Canvas canvas(paper.RgbPixels());
    canvas.SetTextColor(0x123456);
    map->PrintPage(1, canvas, {0, 0, 200, 100});
    // 96 dpi at 100 %: 1.2 device pixels per picture pixel; 57 x 38 centred at (71, 31).
    auto device = [](int origin, int picture) { return origin + picture * 1200 / 1000; };
    // 48 x 1.2 = 57.6 and 32 x 1.2 = 38.4 give 57 x 38. Centring gives (200 - 57) / 2 = 71 and
    // (100 - 38) / 2 = 31. The samples take each cell's centre, 8 or 24 picture pixels in, so 71 +
    // 8 x 1.2 = 80.
    EXPECT_EQ(paper.PixelAt(device(71, 8), device(31, 8)) & 0xFFFFFF, 0xFFAA22u);   // the start page
    EXPECT_EQ(paper.PixelAt(device(71, 24), device(31, 8)) & 0xFFFFFF, 0xDD2222u);  // p1, not found
    EXPECT_EQ(paper.PixelAt(device(71, 8), device(31, 24)) & 0xFFFFFF, 0x999999u);  // p3, not visited
    EXPECT_EQ(paper.PixelAt(device(71, 24), device(31, 24)) & 0xFFFFFF, 0xFFAA22u); // p4, ok
    // Just left of the picture and just right of it, the paper stays white.
    EXPECT_EQ(paper.PixelAt(70, 40) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(paper.PixelAt(device(71, 47) + 1, 40) & 0xFFFFFF, 0xFFFFFFu);
    // PrintPage leaves the canvas in pixel units and the caller's text colour in place.
    EXPECT_TRUE(canvas.IsPixelUnits());
    EXPECT_EQ(canvas.GetTextColor(), 0x123456u);

    // No second entry: nothing drawn.
    Picture blank = Picture::Create(200, 100, PictureFormat::Rgb32);
    Canvas blankCanvas(blank.RgbPixels());
    // Page 2 has no print entry yet.
    map->PrintPage(2, blankCanvas, {0, 0, 200, 100});
    for (uint32_t colour : ColoursOf(blank))
        ASSERT_EQ(colour, 0xFFFFFFu);

    // Another page than the start page prints a map of the style's kind (here a tower map)
    // made from it.
    map->PrintPages().push_back(map->GetCells()[1].page);
    // Once a second page is listed, page 2 draws something.
    ASSERT_NO_THROW(map->PrintPage(2, blankCanvas, {0, 0, 200, 100}));
    const std::vector<uint32_t> printed = ColoursOf(blank);
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [](uint32_t colour) { return colour != 0xFFFFFFu; }));

    // To a PDF.
    const std::string pdf = m_dir / "map.pdf";
    {
        QPrinter writer(QPrinter::HighResolution);
        writer.setOutputFormat(QPrinter::PdfFormat);
        writer.setOutputFileName(QString::fromStdString(pdf));
        Canvas printer(writer);
        map->PrintPage(1, printer, {0, 0, 2000, 2000});
    }
    const std::string bytes = ReadFileBytes(pdf);
    // The file must start as a PDF. The regex counts "/Type /Page" objects and skips "/Pages",
    // which is followed by an s, so exactly one page was printed.
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    std::regex page("/Type\\s*/Page[^s]");
    EXPECT_EQ(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()), 1);
}

// --- the developer command

TEST_F(ImageMapTest, QcrawlDrawsTheCheckAndThePageTypes)
{
    int status = -1;
    // qcrawl writes a line starting with a digit for each page it draws. The page gets one area
    // per such line, plus its own link.
    std::string output = CommandOutput(
        "'" QV_QCRAWL "' --fixture --picture-map '" + (m_dir / "out/grid.htm") + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << output;
    ASSERT_TRUE(fs::exists(m_dir / "out/grid.png"));
    int pages = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        pages += !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
    std::vector<Attributes> areas = ElementsNamed(ReadFileBytes(m_dir / "out/grid.htm"), "area");
    EXPECT_GT(pages, 10);
    EXPECT_EQ(static_cast<int>(areas.size()), pages + 1); // and the map page's own link

    CommandOutput("'" QV_QCRAWL "' --page-types '" + (m_dir / "t") + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    // The page-type pictures are saved as pagetype0.gif to pagetype5.gif.
    for (int key = 0; key < 6; ++key)
        EXPECT_TRUE(fs::exists(m_dir / ("t/pagetype" + std::to_string(key) + ".gif"))) << key;
}

} // namespace
