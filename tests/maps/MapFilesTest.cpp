// The files of a map: output paths and folder layout, the numbered temporary copies and the
// preview, showing a page in the browser, the factory of map kinds and sub-maps.
#include <gtest/gtest.h>

#include <fstream>

#include "SiteMapTestSupport.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/Prefs.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "foundation/TempFiles.h"
#include "maps/MapStyle.h"
#include "platform/Url.h"
#include "support/FileBytes.h"

using namespace map_test;
namespace fs = std::filesystem;

namespace {

// A dashboard map that writes a page with the output flag, or fails with a bad template.
class PageMap : public CErrMap {
public:
    // Every save is recorded in savedFlags before anything else, so attempts that fail still show
    // up there. A bad template throws before the base save runs, so that attempt writes nothing.
    // Otherwise the base save runs, and a stub page is written only when the flags hold
    // kSaveOutputPage.
    PageMap() : CErrMap(NewErrMapStyle()) {}
    void Save(const std::string& path, uint32_t flags, int depth) override
    {
        savedFlags.push_back(flags);
        if (badTemplate)
            throw new CTemplateError(0xE0018, QV_SOURCE_FILE, __LINE__);
        CSiteMap::Save(path, flags, depth);
        if ((flags & kSaveOutputPage) != 0)
            std::ofstream(GetPagePath()) << "<html></html>";
    }
    // The flags of each call to Save, in call order.
    std::vector<uint32_t> savedFlags;
    // When set, every Save throws the template error instead of saving.
    bool badTemplate = false;
};

// A style whose kind no map class has.
class OtherStyle : public CErrMapStyle {
public:
    // CreateSiteMap has no class for this kind, so the factory test expects it to throw 0xE000A.
    int32_t GetKind() const override { return 7; }
};

// Records the addresses the browser is asked to load.
class LoadingBrowser : public model_test::FakeBrowser {
public:
    // Records the address and flags and hands back out untouched, so nothing is fetched.
    CPageHeaders& LoadUrl(CPageHeaders& out, std::string_view address, uint32_t flags) override
    {
        loads.emplace_back(std::string(address), flags);
        return out;
    }
    std::vector<std::pair<std::string, uint32_t>> loads;
};

class MapFilesTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        // m_loading stays the browser for the whole test and is taken out in TearDown before the
        // base class tears down.
        SetBrowser(&m_loading);
        m_loading.fileFolder = GetProcessTempFolder();
    }
    void TearDown() override
    {
        SetBrowser(nullptr);
        MapTest::TearDown();
    }

    // Pages until the check has count of them.
    void GrowTo(int32_t count)
    {
        // Grows from the main site's first page, or starts a check at h.test when there is none.
        // Names p1.html, p2.html and so on are found under it until the count is reached. A Found
        // that adds no page only moves the loop on to the next name.
        CPage* home = Web().GetMainSite() != nullptr ? Web().GetMainSite()->GetFirstPage() : Start("http://h.test/");
        for (int n = 1; Web().CountPages() < count; ++n)
            Found(home, "p" + std::to_string(n) + ".html");
    }

    LoadingBrowser m_loading;
};

} // namespace

TEST(MapPathsTest, FoldersOfDocuments)
{
    // Each case gives GetMapFolderPath and GetThumbnailsFolderPath both ways. With true, only the
    // last extension goes and '#' and '%' become '_', so "/d/a#b%c.qchk" gives "/d/a_b_c". With
    // false, the containing folder is used: "" for a bare name and "/" at the root.
    struct Case {
        const char* path;
        const char* folder;         // GetMapFolderPath with the name
        const char* outerFolder;    // without it
        const char* layoutThumbs;   // folder layout
        const char* besideThumbs;   // without it
    } cases[] = {
        {"/d/a#b%c.qchk", "/d/a_b_c", "/d", "/d/a_b_c/thumbnails/", "/d/thumbnails/"},
        {"/d/e f/my site \xC3\xA9.sit", "/d/e f/my site \xC3\xA9", "/d/e f", "/d/e f/my site \xC3\xA9/thumbnails/",
         "/d/e f/thumbnails/"},
        {"a.qchk", "a", "", "a/thumbnails/", "thumbnails/"},
        {"/top.qchk", "/top", "/", "/top/thumbnails/", "/thumbnails/"},
        {"/d/archive.tar.qchk", "/d/archive.tar", "/d", "/d/archive.tar/thumbnails/", "/d/thumbnails/"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's path.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetMapFolderPath(c.path, true), c.folder);
        EXPECT_EQ(GetMapFolderPath(c.path, false), c.outerFolder);
        EXPECT_EQ(GetThumbnailsFolderPath(c.path, true), c.layoutThumbs);
        EXPECT_EQ(GetThumbnailsFolderPath(c.path, false), c.besideThumbs);
    }
}

TEST_F(MapFilesTest, SetPathsInBothLayouts)
{
    CSiteMap& map = MakeCurrentMap();
    // In the folder layout a .sit path becomes the .qchk map path and the page goes to map.htm in
    // the name's folder, which SetPaths creates. Without the layout, the page sits beside the
    // document with Prefs().mapExtension.
    map.SetPaths(m_dir / "a#b%c.sit", true);
    EXPECT_EQ(map.GetMapPath(), m_dir / "a#b%c.qchk");
    EXPECT_EQ(map.GetPagePath(), m_dir / "a_b_c/map.htm");
    EXPECT_TRUE(fs::is_directory(m_dir.Path() / "a_b_c"));
    map.SetPaths(m_dir / "a#b%c.qchk", false);
    EXPECT_EQ(map.GetPagePath(), m_dir / "a#b%c.htm");
    Prefs().mapExtension = ".html";
    map.SetPaths(m_dir / "x.qchk", false);
    EXPECT_EQ(map.GetPagePath(), m_dir / "x.html");
    // A folder that cannot be made fails the save's paths.
    m_dir.Write("file", "not a folder");
    // A plain file stands where the parent folder must be, so making "file/y" fails, and the
    // thrown error names that folder.
    EXPECT_EQ(ThrownBy([&] { map.SetPaths(m_dir / "file/y.qchk", true); }).fileName, m_dir / "file/y");
}

TEST_F(MapFilesTest, TemporaryCopiesAreNumberedAndShown)
{
    GrowTo(100);
    PageMap map;
    map.SaveTempAndShow(kTempCopyOfDocument);
    std::string first = map.GetMapPath();
    std::string folder = GetProcessTempFolder() + "Wendlescope/";
    ASSERT_TRUE(first.starts_with(folder + "Map")) << first;
    // The substr skips the folder and the three letters "Map", and stoi stops at ".qchk".
    int number = std::stoi(first.substr(folder.size() + 3));
    EXPECT_EQ(first, folder + "Map" + std::to_string(number) + ".qchk");
    EXPECT_TRUE(fs::is_regular_file(first)) << "up to 100 pages the copy holds the document";
    EXPECT_EQ(map.GetPagePath(), folder + "Map" + std::to_string(number) + "/map.htm");

    // At 101 pages the next copy takes the next number, and kTempCopyOfDocument leaves the
    // document unwritten.
    GrowTo(101);
    map.SaveTempAndShow(kTempCopyOfDocument);
    std::string second = folder + "Map" + std::to_string(number + 1) + ".qchk";
    EXPECT_EQ(map.GetMapPath(), second);
    EXPECT_FALSE(fs::exists(second)) << "above 100 pages the document is left out";
    map.SaveTempAndShow(kTempCopyAfterCrawl);
    EXPECT_TRUE(fs::is_regular_file(map.GetMapPath())) << "after a crawl the copy always holds it";
    // 0x17F and 0x177 differ only in bit 0x8, the bit missing from the save that left the document
    // out.
    EXPECT_EQ(map.savedFlags, (std::vector<uint32_t>{0x17F, 0x177, 0x17F}));

    // Each copy's page was shown as a temporary copy.
    ASSERT_EQ(m_loading.loads.size(), 3u);
    // The first copy's page is loaded as a file URL with 0x200.
    EXPECT_EQ(m_loading.loads[0], std::make_pair(CreateFileUrl(folder + "Map" + std::to_string(number) + "/map.htm"),
                                                 uint32_t{0x200}));
    // The extent is the picture's, here none.
    ASSERT_TRUE(map.GetPageSetup().GetExtent().has_value());
    // PageMap draws no picture, so the extent is set but empty.
    EXPECT_EQ(*map.GetPageSetup().GetExtent(), Rect32{});
}

TEST_F(MapFilesTest, ShowingAPage)
{
    PageMap map;
    map.SetPaths(m_dir / "my #1%.qchk", false);
    // ShowInBrowser fails and loads nothing while the page file does not exist.
    EXPECT_FALSE(map.ShowInBrowser(0x200)) << "no page yet";
    EXPECT_TRUE(m_loading.loads.empty());
    std::ofstream(map.GetPagePath()) << "<html></html>";
    EXPECT_TRUE(map.ShowInBrowser(0x200));
    ASSERT_EQ(m_loading.loads.size(), 1u);
    // In the file URL '#' becomes %23 and '%' becomes %25, while the blank is kept.
    EXPECT_EQ(m_loading.loads[0].first, "file://" + m_dir.Path().string() + "/my %231%25.htm");
    EXPECT_EQ(m_loading.loads[0].second, 0x200u);
}

TEST_F(MapFilesTest, ABadTemplateIsReportedOnce)
{
    PageMap map;
    map.badTemplate = true;
    map.GetStyle()->SetTemplatePath(m_dir / "broken.htm");
    // The failed save throws a silent error and leaves one report naming the template path. The
    // failed preview then adds a second report.
    Thrown thrown = ThrownBy([&] { map.SaveTempAndShow(kTempCopyAfterCrawl); });
    EXPECT_TRUE(thrown.silent);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find(m_dir / "broken.htm"), std::string::npos) << m_reports[0];
    EXPECT_TRUE(ThrownBy([&] { map.SaveTempPreview(); }).silent);
    EXPECT_EQ(m_reports.size(), 2u);

    map.badTemplate = false;
    // Once the template works, the preview goes to the fixed TmpPreview.htm, saved with 0x301.
    std::string preview = map.SaveTempPreview();
    EXPECT_EQ(preview, GetProcessTempFolder() + "Wendlescope/TmpPreview.htm");
    EXPECT_EQ(map.savedFlags.back(), 0x301u);
    EXPECT_TRUE(fs::is_regular_file(preview));
}

TEST_F(MapFilesTest, TheFactoryMakesEveryKindWithAClass)
{
    std::unique_ptr<CErrMapStyle> style = NewErrMapStyle();
    CMapStyle* given = style.get();
    std::unique_ptr<CSiteMap> map = CreateSiteMap(std::move(style));
    ASSERT_NE(dynamic_cast<CErrMap*>(map.get()), nullptr);
    // The map keeps the very style object it was given.
    EXPECT_EQ(map->GetStyle(), given);
    // A null style and a kind without a class both throw 0xE000A.
    EXPECT_EQ(ThrownBy([] { CreateSiteMap(nullptr); }).code, 0xE000Au);
    EXPECT_EQ(ThrownBy([] { CreateSiteMap(std::make_unique<OtherStyle>()); }).code, 0xE000Au);
}

TEST_F(MapFilesTest, SubMaps)
{
    CPage* home = Start("http://h.test/");
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installed(pump);
    CRecordingStatusSink sink;
    CScopedStatusSink scoped(&sink);
    CSiteMap& root = MakeCurrentMap();
    root.SetPaths(m_dir / "site.qchk", true);
    // With false only the file name is given, and with true the path inside the document's folder.
    // The number -1 gives the main map's name.
    EXPECT_EQ(root.GetSubMapPath(12, false), "map12.htm");
    EXPECT_EQ(root.GetSubMapPath(12, true), m_dir / "site/map12.htm");
    EXPECT_EQ(root.GetSubMapPath(-1, false), "map.htm");

    // With 13 as the last argument nothing is saved or reported. With 12 one status text names the
    // sub-map file.
    root.SaveSubMap(12, home, kSaveStandard, 13);
    EXPECT_TRUE(sink.Texts().empty()) << "nothing at depth 13";
    root.SaveSubMap(12, home, kSaveStandard, 12);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Saving map12.htm"});
    // Without the document, folder and thumbnail flags: only the sub-map's dashboard pages with
    // the issue map's picture, its site XML and report folder.
    EXPECT_EQ(FolderEntries(m_dir.Path() / "site"),
              (std::vector<std::string>{"Report", "map12.ALL.htm", "map12.INV.htm", "map12.MAP.htm", "map12.MAP.png",
                                        "map12.RULES.htm", "map12.TPL", "map12.htm", "map12.xml"}));
    // Nothing is written beside the document.
    EXPECT_EQ(FolderEntries(m_dir.Path()), std::vector<std::string>{"site"});

    // A sub-map's page setup is its root's.
    auto child = CreateSiteMap(NewErrMapStyle());
    // Once a parent is set, the root and page setup come from it, and the child has no page setup
    // of its own.
    child->SetParentMap(&root);
    EXPECT_EQ(child->GetRootMap(), &root);
    EXPECT_EQ(&child->GetPageSetup(), &root.GetPageSetup());
    EXPECT_EQ(child->FindOwnPageSetup(), nullptr);
}

TEST_F(MapFilesTest, StreamProgressAndTemporaryOutputs)
{
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installed(pump);
    CRecordingStatusSink sink;
    CScopedStatusSink scoped(&sink);
    // Cleared first so a range left by another test cannot change the percent.
    ResetProgressRange();
    SetProgressRange(0, 40);
    // In a range of 0 to 40, step 1 of 2 reports 20. A total of 0 reports no percent.
    ReportStreamProgress(1, 2);
    ReportStreamProgress(3, 0);
    EXPECT_EQ(sink.Percents(), std::vector<int>{20});
    ResetProgressRange();

    std::string outside = m_dir.Write("page.htm");
    std::string inside = GetProcessTempFolder() + "kept.htm";
    std::ofstream(inside) << "x";
    AddTempFileOutsideTempFolder(outside);
    AddTempFileOutsideTempFolder(inside);
    // Only the registered file outside the temporary folder is deleted; the one inside it stays.
    ShutdownCleanup(".htm");
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(inside)) << "the temporary folder goes as a whole, later";
}
