// Page thumbnails: the held count, loading and saving files, file names and display pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../ModelTestSupport.h"
#include "crawl/browser/HeldThumbnails.h"
#include "crawl/browser/PageThumbnail.h"
#include "engines/pictures/PictureConvert.h"
#include "foundation/DebugLog.h"
#include "foundation/HttpStatusTable.h"

namespace {

// A 60 x 44 thumbnail in the fixed colours whose pixels follow a pattern of seed.
std::unique_ptr<Dib8> Pattern(int seed)
{
    // Each index is taken modulo 217 so it stays inside the Indexed217 palette; a different seed
    // shifts the whole pattern.
    Picture picture = Picture::Create(60, 44, PictureFormat::Indexed217);
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 60; ++x)
            picture.Row(y)[x] = static_cast<uint8_t>((x + y * 3 + seed) % 217);
    return std::make_unique<Dib8>(ToDib8(picture));
}

class PageThumbnailTest : public model_test::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_start = Start("http://h.test/");
        ASSERT_NE(m_start, nullptr);
        m_folder = Prefs().thumbnailsFolder;
        std::filesystem::create_directories(m_folder);
        PagePictureSources sources;
        // Page-type pictures come from m_pageTypes by index, which has entries only for 1 to 5.
        sources.pageTypePicture = [this](int index) { return &m_pageTypes.at(index); };
        SetPagePictureSources(std::move(sources));
    }
    void TearDown() override
    {
        // The source lambda captures this, so it is removed before the fixture goes.
        SetPagePictureSources({});
        CWeb::FreePictures();
        ModelTest::TearDown();
    }
    // The id names the page's thumbnail file, id.gif in the thumbnails folder, and HttpOk keeps
    // status icons out of the file names.
    CPage* NewPage(const std::string& name, int32_t id)
    {
        CPage* page = Found(m_start, name);
        page->SetPageId(id);
        page->SetStatus(HttpOk);
        return page;
    }

    CPage* m_start = nullptr;
    std::string m_folder;
    std::map<int, Dib8> m_pageTypes{
        {1, *Pattern(1)}, {2, *Pattern(2)}, {3, *Pattern(3)}, {4, *Pattern(4)}, {5, *Pattern(5)}};
};

} // namespace

TEST_F(PageThumbnailTest, HeldCountAndTheLimit)
{
    CPage* onDisk = NewPage("disk.html", 500);
    onDisk->SetThumbnail(Pattern(9));
    onDisk->SaveThumbnail(m_folder);
    ASSERT_TRUE(std::filesystem::exists(m_folder + "500.gif"));
    onDisk->ReleaseThumbnail();
    EXPECT_TRUE(onDisk->IsThumbnailOnDisk());
    EXPECT_EQ(GetHeldThumbnailCount(), 0);

    std::vector<CPage*> held;
    // The 301 held pictures put the count over the limit that the next GetThumbnail checks.
    for (int i = 0; i < 301; ++i) {
        held.push_back(NewPage("p" + std::to_string(i) + ".html", i + 1));
        held.back()->SetThumbnail(Pattern(i));
    }
    EXPECT_EQ(GetHeldThumbnailCount(), 301);
    // Over the limit, every held picture goes back to its file before the one asked for loads.
    const Dib8* loaded = onDisk->GetThumbnail();
    ASSERT_NE(loaded, nullptr);
    // The picture read back from 500.gif equals the one saved, index for index.
    EXPECT_EQ(*loaded, *Pattern(9));
    EXPECT_EQ(GetHeldThumbnailCount(), 1);
    for (CPage* page : held)
        EXPECT_TRUE(page->IsThumbnailOnDisk() && !page->HasThumbnailBitmap());

    // Replacing a loaded picture keeps the count; releasing lowers it.
    onDisk->SetThumbnail(Pattern(10));
    EXPECT_EQ(GetHeldThumbnailCount(), 1);
    onDisk->ReleaseThumbnail();
    EXPECT_TRUE(onDisk->IsThumbnailOnDisk());
    EXPECT_EQ(GetHeldThumbnailCount(), 0);
    // A recount from the pages agrees with the count kept along the way.
    RecountHeldThumbnails();
    EXPECT_EQ(GetHeldThumbnailCount(), 0);
}

TEST_F(PageThumbnailTest, MissingOrDamagedFilesLeaveNoPicture)
{
    CPage* missing = NewPage("missing.html", 41);
    CPage* damaged = NewPage("damaged.html", 42);
    // The file starts like a GIF but holds nothing a loader can read.
    std::ofstream(m_folder + "42.gif") << "GIF89a but nothing after it";
    for (CPage* page : {missing, damaged}) {
        page->SetThumbnail(Pattern(1));
        page->ReleaseThumbnail();
        int before = GetHeldThumbnailCount();
        if (page == missing)
            std::filesystem::remove(m_folder + "41.gif");
        // A failed load leaves no picture, clears both the on-disk mark and HasThumbnail, and
        // leaves the held count unchanged.
        EXPECT_EQ(page->GetThumbnail(), nullptr);
        EXPECT_FALSE(page->IsThumbnailOnDisk());
        EXPECT_FALSE(page->HasThumbnail());
        EXPECT_EQ(GetHeldThumbnailCount(), before);
    }
}

TEST_F(PageThumbnailTest, FileNames)
{
    CPage* pdf = NewPage("a.pdf", 11);
    pdf->GetHeaders().mimeType = "application/pdf";
    EXPECT_EQ(pdf->GetThumbnailFileName(false), "application_pdf.gif");
    // A MIME text from the server never names the file.
    CPage* hostile = NewPage("b.pdf", 12);
    // Path parts after the recognised type are dropped, so the name stays inside the thumbnails
    // folder.
    hostile->GetHeaders().mimeType = "application/pdf/../../x";
    EXPECT_EQ(hostile->GetThumbnailFileName(true), "application_pdf.gif");
    EXPECT_TRUE(hostile->HasThumbnail());

    CPage* page = NewPage("c.html", 13);
    std::string icon = GetStatusIconName(404) + ".gif";
    // With status 200 and no picture, the true form names the status icon. Once a picture is set,
    // it names the id file. At 404 the true form names the 404 icon while the false form keeps the
    // id file, until the picture is cleared.
    EXPECT_EQ(page->GetThumbnailFileName(true), GetStatusIconName(200) + ".gif");
    page->SetThumbnail(Pattern(2));
    EXPECT_EQ(page->GetThumbnailFileName(true), "13.gif");
    page->SetStatus(404);
    EXPECT_EQ(page->GetThumbnailFileName(true), icon);
    EXPECT_EQ(page->GetThumbnailFileName(false), "13.gif");
    page->SetThumbnail(nullptr);
    EXPECT_EQ(page->GetThumbnailFileName(false), icon);
}

TEST_F(PageThumbnailTest, DisplayPictures)
{
    CWeb::LoadPictures();
    CPage* pdf = NewPage("a.pdf", 21);
    pdf->GetHeaders().mimeType = "application/pdf";
    ASSERT_NE(CWeb::GetDocumentBitmap("application/pdf"), nullptr);
    EXPECT_EQ(pdf->GetDisplayBitmap(), CWeb::GetDocumentBitmap("application/pdf"));

    CPage* stock = NewPage("s.html", 22);
    // Stock image 3 is taken from the page-type source and also written to 22.gif. Index 6 has no
    // entry, and the display picture is null.
    stock->SetStockImage(3);
    EXPECT_EQ(stock->GetDisplayBitmap(), &m_pageTypes.at(3));
    EXPECT_TRUE(std::filesystem::exists(m_folder + "22.gif"));
    stock->SetStockImage(6);
    EXPECT_EQ(stock->GetDisplayBitmap(), nullptr);

    CPage* failed = NewPage("f.html", 23);
    failed->SetStatus(404);
    ASSERT_NE(CWeb::GetStatusBitmap(HttpStatusInfo(404).icon), nullptr);
    EXPECT_EQ(failed->GetDisplayBitmap(), CWeb::GetStatusBitmap(HttpStatusInfo(404).icon));

    CPage* loaded = NewPage("l.html", 24);
    loaded->SetThumbnail(Pattern(4));
    EXPECT_EQ(loaded->GetDisplayBitmap(), loaded->GetThumbnailBitmap());
}

TEST_F(PageThumbnailTest, SaveThenLoadAndFailedSaves)
{
    CPage* page = NewPage("x.html", 31);
    page->SetThumbnail(Pattern(5));
    page->SaveThumbnail(m_folder);
    page->ReleaseThumbnail();
    // Save, release and load must give back the same pixels as the pattern.
    page->LoadThumbnail();
    ASSERT_NE(page->GetThumbnailBitmap(), nullptr);
    EXPECT_EQ(page->GetThumbnailBitmap()->pixels, Pattern(5)->pixels);

    EnableLogging(LOG_ERRORS);
    // Saving into a folder that does not exist logs the failure line.
    page->SaveThumbnail(m_folder + "missing/folder/");
    EXPECT_NE(ReadLog().find("CPage::SaveThumbnail failed\n"), std::string::npos);
    // Nothing to draw (the status pictures are not loaded): the static error is logged, not freed.
    CPage* none = NewPage("n.html", 32);
    // With no picture sources and no thumbnail, nothing can be drawn, so no status icon file is
    // written.
    SetPagePictureSources({});
    none->SaveThumbnail(m_folder);
    EXPECT_FALSE(std::filesystem::exists(m_folder + GetStatusIconName(200) + ".gif"));
}

TEST_F(PageThumbnailTest, MapFolderAndInstalledHooks)
{
    CPage* page = NewPage("m.html", 51);
    EXPECT_FALSE(page->ThumbnailFileExists());
    std::string mapFolder = m_folder + "map/";
    std::filesystem::create_directories(mapFolder);
    PagePictureSources sources;
    uint32_t askedFlags = 0;
    // The hook records the flags it is asked with and sends the file into the map folder.
    sources.mapThumbnailPath = [&](const CPage& p, uint32_t flags) -> std::optional<std::string> {
        askedFlags = flags;
        return mapFolder + p.GetThumbnailFileName(true);
    };
    SetPagePictureSources(std::move(sources));
    page->SetThumbnail(Pattern(6));
    // Holding a picture does not make the file exist; only the save through the hook does.
    EXPECT_FALSE(page->ThumbnailFileExists());
    page->SaveThumbnail(mapFolder);
    EXPECT_TRUE(page->ThumbnailFileExists());
    EXPECT_EQ(askedFlags, kMapSaveTemporary);

    InstallPageThumbnailHooks();
    // After InstallPageThumbnailHooks, SavePageThumbnail writes 51.gif into the main thumbnails
    // folder, and PageThumbnailFileExists then reports it.
    SavePageThumbnail(*page);
    EXPECT_TRUE(std::filesystem::exists(m_folder + "51.gif"));
    EXPECT_TRUE(PageThumbnailFileExists(*page));
}
