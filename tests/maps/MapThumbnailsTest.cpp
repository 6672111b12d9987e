// A map's thumbnails: where saving moves and copies them, what opening finds, and the address a
// map page uses for a page's picture.
#include <gtest/gtest.h>

#include <algorithm>

#include "SiteMapTestSupport.h"
#include "foundation/FolderUtil.h"
#include "foundation/HttpStatusTable.h"
#include "maps/MapStyle.h"
#include "support/FileBytes.h"
#include "support/ObjStreamDocs.h"

using namespace map_test;
namespace fs = std::filesystem;

namespace {

class MapThumbnailsTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        BuildHandCheck();
        m_working = GetCheckThumbnailFolder();
        DeleteFolderContents(m_working);
    }

    // A tiny picture file in the working folder.
    void Snap(const std::string& name, const std::string& version)
    {
        objstream_test::WriteFileBytes(m_working + name, "GIF87a " + version);
    }
    // name=contents of every file of a folder.
    static std::vector<std::string> Files(const std::string& folder)
    {
        std::vector<std::string> files;
        for (const std::string& name : FolderEntries(folder))
            files.push_back(name + "=" + ReadFileBytes(folder + "/" + name).substr(7));
        return files;
    }
    void SetEveryPageFromFile(int32_t fromFile)
    {
        Web().ForEachPage([fromFile](CPage& page) { page.SetThumbnailFromFile(fromFile); });
    }
    std::vector<int32_t> FromFileFlags() const
    {
        std::vector<int32_t> flags;
        GetWeb().ForEachPage([&flags](CPage& page) { flags.push_back(page.GetThumbnailFromFile()); });
        return flags;
    }

    std::string m_working;
};

} // namespace

TEST_F(MapThumbnailsTest, SavesMoveNewPicturesInAndCopyToNewPlaces)
{
    CSiteMap& map = *CSiteMap::GetCurrentMap();
    const uint32_t flags = kSaveThumbnails | kSaveFolderLayout;
    std::string first = m_dir / "first/thumbnails/";
    std::string second = m_dir / "second/thumbnails/";

    // The first save moves the working pictures into the map's folder and marks every page.
    Snap("1.gif", "v1");
    SetEveryPageFromFile(0);
    map.SaveThumbnails(m_dir / "first.qchk", flags);
    EXPECT_EQ(map.GetThumbnailFolder(), first);
    EXPECT_EQ(Files(first), std::vector<std::string>{"1.gif=v1"});
    EXPECT_TRUE(FolderEntries(m_working).empty());
    EXPECT_EQ(FromFileFlags(), (std::vector<int32_t>{1, 1, 1}));

    // Saved to the same place (spelt another way): the newer pictures move in, nothing is copied
    // onto itself.
    Snap("1.gif", "v2");
    Snap("2.gif", "v1");
    map.SetThumbnailFolder(m_dir / "first/./thumbnails/");
    map.SaveThumbnails(m_dir / "first.qchk", flags);
    EXPECT_EQ(Files(first), (std::vector<std::string>{"1.gif=v2", "2.gif=v1"}));
    EXPECT_TRUE(FolderEntries(m_working).empty());

    // Saved to a second place: the first stays whole, the second gets all, the newest winning.
    Snap("1.gif", "v3");
    Snap("3.gif", "v1");
    map.SaveThumbnails(m_dir / "second.qchk", flags);
    EXPECT_EQ(map.GetThumbnailFolder(), second);
    EXPECT_EQ(Files(first), (std::vector<std::string>{"1.gif=v2", "2.gif=v1"}));
    EXPECT_EQ(Files(second), (std::vector<std::string>{"1.gif=v3", "2.gif=v1", "3.gif=v1"}));

    // Folders whose names differ in letter case are two folders.
    Snap("4.gif", "v1");
    fs::create_directories(m_dir.Path() / "Case/thumbnails");
    map.SetThumbnailFolder(m_dir / "Case/thumbnails/");
    objstream_test::WriteFileBytes(m_dir / "Case/thumbnails/5.gif", "GIF87a v1");
    map.SaveThumbnails(m_dir / "case.qchk", flags);
    EXPECT_EQ(Files(m_dir / "case/thumbnails"), (std::vector<std::string>{"4.gif=v1", "5.gif=v1"}));
    EXPECT_EQ(Files(m_dir / "Case/thumbnails"), std::vector<std::string>{"5.gif=v1"});

    // A link to the folder is the same folder.
    fs::create_directory_symlink(m_dir.Path() / "second", m_dir.Path() / "linked");
    map.SetThumbnailFolder(second);
    Snap("6.gif", "v1");
    map.SaveThumbnails(m_dir / "linked.qchk", flags);
    EXPECT_EQ(map.GetThumbnailFolder(), second);
    EXPECT_EQ(FolderEntries(second), (std::vector<std::string>{"1.gif", "2.gif", "3.gif", "6.gif"}));
}

TEST_F(MapThumbnailsTest, ExportsCopyAndTemporaryCopiesLeaveAlone)
{
    CSiteMap& map = *CSiteMap::GetCurrentMap();
    // A map never saved exports the working pictures alone.
    Snap("1.gif", "v1");
    SetEveryPageFromFile(0);
    map.SaveThumbnails(m_dir / "export1.htm", kSaveExport | kSaveThumbnails);
    EXPECT_EQ(Files(m_dir / "thumbnails"), std::vector<std::string>{"1.gif=v1"});
    EXPECT_EQ(map.GetThumbnailFolder(), "");

    // A saved one: its folder, then the newer pictures; the working folder and flags stay.
    map.SaveThumbnails(m_dir / "site.qchk", kSaveThumbnails | kSaveFolderLayout);
    Snap("2.gif", "v1");
    SetEveryPageFromFile(0);
    map.SaveThumbnails(m_dir / "out/export.htm", kSaveExport | kSaveThumbnails | kSaveFolderLayout);
    EXPECT_EQ(Files(m_dir / "out/export/thumbnails"), (std::vector<std::string>{"1.gif=v1", "2.gif=v1"}));
    EXPECT_EQ(FolderEntries(m_working), std::vector<std::string>{"2.gif"});
    EXPECT_EQ(FromFileFlags(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(map.GetThumbnailFolder(), m_dir / "site/thumbnails/");

    // A temporary copy moves nothing.
    ASSERT_EQ(SaveCurrent(m_dir / "tmp.qchk", kSaveTempCopy).code, 0u);
    EXPECT_EQ(FolderEntries(m_working), std::vector<std::string>{"2.gif"});
    EXPECT_FALSE(fs::exists(m_dir.Path() / "tmp/thumbnails"));
}

TEST_F(MapThumbnailsTest, AFailedCopyChangesNothing)
{
    CSiteMap& map = *CSiteMap::GetCurrentMap();
    Snap("1.gif", "v1");
    SetEveryPageFromFile(0);
    m_dir.Write("site/thumbnails", "a file where the folder goes");
    Thrown thrown = ThrownBy([&] { map.SaveThumbnails(m_dir / "site.qchk", kSaveThumbnails | kSaveFolderLayout); });
    EXPECT_NE(thrown.code, 0u);
    EXPECT_EQ(thrown.fileName, m_dir / "site/thumbnails/");
    EXPECT_EQ(map.GetThumbnailFolder(), "");
    EXPECT_EQ(FromFileFlags(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(FolderEntries(m_working), std::vector<std::string>{"1.gif"});
}

TEST_F(MapThumbnailsTest, OpeningFindsOrWritesThePictures)
{
    std::string path = m_dir / "site.qchk";
    ASSERT_EQ(SaveCurrent(path, kSaveDocument).code, 0u);
    std::string folder = m_dir / "site/thumbnails/";
    std::vector<std::string> names;
    Web().ForEachPage([&names](CPage& page) { names.push_back(page.GetThumbnailFileName(false)); });
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    // Missing: made, with every page's picture, each page taking its picture from there.
    ASSERT_EQ(OpenPath(path).code, 0u);
    EXPECT_EQ(FolderEntries(folder), names);
    EXPECT_EQ(FromFileFlags(), (std::vector<int32_t>{1, 1, 1}));
    CPage* home = PageAt("http://h.test/");
    EXPECT_FALSE(home->IsThumbnailOnDisk());

    // Present: a page without a bitmap whose file is there is marked as on file, except in a
    // check of every site.
    for (int32_t scope : {ScopeMap, ScopeCheck}) {
        SCOPED_TRACE(scope);
        Web().SetCrawlScope(scope);
        ASSERT_EQ(SaveCurrent(path, kSaveDocument).code, 0u);
        ASSERT_EQ(OpenPath(path).code, 0u);
        EXPECT_EQ(PageAt("http://h.test/")->IsThumbnailOnDisk(), scope == ScopeMap);
    }
}

TEST_F(MapThumbnailsTest, TheAddressOfAPagesPicture)
{
    CSiteMap& map = *CSiteMap::GetCurrentMap();
    CPage* home = PageAt("http://h.test/");
    CPage* missing = PageAt("http://h.test/docs/guide.html");
    home->SetThumbnail(std::make_unique<Dib8>(60, 44));
    missing->SetThumbnail(std::make_unique<Dib8>(60, 44));
    map.SetThumbnailFolder("rel/thumbnails/");
    std::string id = std::to_string(home->GetPageId());

    home->SetThumbnailFromFile(0);
    EXPECT_EQ(map.GetThumbnailPath(*home, 0), m_working + id + ".gif");
    home->SetThumbnailFromFile(1);
    EXPECT_EQ(map.GetThumbnailPath(*home, kSaveTemporary), (fs::current_path() / "rel/thumbnails" / (id + ".gif")).string());
    EXPECT_EQ(map.GetThumbnailPath(*home, kSaveOutputPage), "thumbnails/" + id + ".gif");

    // A page that failed shows its status picture when the style marks errors.
    missing->SetThumbnailFromFile(1);
    std::string status = GetStatusIconName(HttpNotFound) + ".gif";
    EXPECT_EQ(map.GetThumbnailPath(*missing, 0), "thumbnails/" + status);
    map.GetStyle()->SetShowErrors(0);
    EXPECT_EQ(map.GetThumbnailPath(*missing, 0), "thumbnails/" + std::to_string(missing->GetPageId()) + ".gif");
    // Pages without a current map have no map thumbnail to find.
    CSiteMap::SetCurrentMap(nullptr);
    EXPECT_FALSE(home->ThumbnailFileExists());
}
