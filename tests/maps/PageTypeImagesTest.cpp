// The page-type pictures: compiled-in wireframes, replacement files in the Graphics folder, the
// page-type choice and the pictures of pages with a stock picture.
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <set>

#include "SiteMapTestSupport.h"
#include "engines/pictures/BitmapResource.h"
#include "engines/pictures/PictureConvert.h"
#include "foundation/MiscUtil.h"
#include "maps/PageTypeImages.h"
#include "support/FileBytes.h"
#include "support/PictureTestUtil.h"

namespace {

using map_test::MapTest;

std::vector<uint32_t> ResourceColours(uint32_t id)
{
    // Converts the compiled-in bitmap to 32 bits at thumbnail size; a failed conversion yields an
    // empty list.
    std::optional<Picture> sized = ConvertBitmap(LoadBitmapResource(id), 32, kThumbnailSize);
    return sized ? ColoursOf(*sized) : std::vector<uint32_t>{};
}

std::vector<uint32_t> ListColours(int key)
{
    // Empty when there is no list picture for the key.
    const Picture* picture = GetPageTypeListImage(key);
    return picture != nullptr ? ColoursOf(*picture) : std::vector<uint32_t>{};
}

// A picture whose pixel (x, y) is a fixed colour of its own position.
QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x % 6) * 51, (y % 6) * 51, ((x + y) % 6) * 51));
    return image;
}

struct ComboItem {
    std::string text;
    std::vector<uint32_t> colours;
    std::optional<uint32_t> mask;
    int key;
};

class FakeCombo : public IPageTypeCombo {
public:
    // Clear also resets the selection to −1, so a fill that selects nothing leaves −1.
    void Clear() override
    {
        items.clear();
        selected = -1;
    }
    void AddItem(const std::string& text, const Picture& picture, std::optional<uint32_t> mask, int key) override
    {
        items.push_back({text, ColoursOf(picture), mask, key});
    }
    void Select(int index) override { selected = index; }

    std::vector<ComboItem> items;
    int selected = -1;
};

class PageTypeImagesTest : public MapTest {
protected:
    void TearDown() override
    {
        // Releases the global pictures built by InitPageTypeImages, so every test builds its own.
        FreePageTypeImages();
        MapTest::TearDown();
    }
    // InitPageTypeImages reads this folder, so it must be set before that call.
    void UseGraphicsFolder(const std::string& folder) { GetGlobalPrefs().graphicsFolder = folder; }
};

TEST_F(PageTypeImagesTest, WithoutGraphicsFolderEveryPictureIsCompiledIn)
{
    UseGraphicsFolder(m_dir / "missing/");
    InitPageTypeImages();
    for (int key = 0; key < kPageTypeCount; ++key) {
        SCOPED_TRACE(key);
        // Every list picture matches its resource, and each key's 8-bit bitmap shows the same
        // colours.
        EXPECT_EQ(ListColours(key), ResourceColours(GetPageTypeInfo(key).resource));
        const Dib8* bitmap = GetPageTypeBitmap(key);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(ColoursOf(FromDib8(*bitmap)), ListColours(key));
    }
    EXPECT_EQ(GetPageTypeInfo(0).resource, 50020u);
    // Keys outside the table, 6 and −1, give no bitmap.
    EXPECT_EQ(GetPageTypeBitmap(6), nullptr);
    EXPECT_EQ(GetPageTypeBitmap(-1), nullptr);
}

TEST_F(PageTypeImagesTest, GraphicsFilesReplaceTheirPictureCropped)
{
    const std::string folder = m_dir / "Graphics/";
    // A damaged file, and a folder named like a picture file, both fall back to the compiled-in
    // picture.
    m_dir.Write("Graphics/thumb2.bmp", "BM damaged beyond use");
    ASSERT_TRUE(Pattern(60, 44).save(QString::fromStdString(folder + "thumb3.bmp"), "BMP"));
    ASSERT_TRUE(Pattern(120, 88).save(QString::fromStdString(folder + "thumb4.bmp"), "BMP"));
    m_dir.Write("Graphics/thumb5.bmp/inside", "a folder, not a picture");
    UseGraphicsFolder(folder);
    InitPageTypeImages();

    std::vector<uint32_t> pattern;
    QImage expected = Pattern(60, 44);
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 60; ++x)
            pattern.push_back(expected.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(ListColours(3), pattern);
    // The 120 × 88 file is cut to its top-left 60 × 44, so it matches the smaller pattern.
    EXPECT_EQ(ListColours(4), pattern); // the larger file's top-left part
    for (int key : {0, 1, 2, 5})
        EXPECT_EQ(ListColours(key), ResourceColours(GetPageTypeInfo(key).resource)) << key;
}

TEST_F(PageTypeImagesTest, ComboOffersWireframesAndTheThumbnail)
{
    UseGraphicsFolder(m_dir / "missing/");
    InitPageTypeImages();
    FakeCombo combo;
    // Without a thumbnail the list offers keys 1 to 5, each with mask 0xFF00FF. Key 3 sits at
    // index 2, which becomes the selection.
    FillPageTypeCombo(nullptr, combo, 3);
    ASSERT_EQ(combo.items.size(), 5u);
    for (size_t i = 0; i < combo.items.size(); ++i) {
        const int key = static_cast<int>(i) + 1;
        EXPECT_EQ(combo.items[i].key, key);
        EXPECT_EQ(combo.items[i].text, "Wireframe " + std::to_string(key));
        EXPECT_EQ(combo.items[i].colours, ListColours(key));
        EXPECT_EQ(combo.items[i].mask, std::optional<uint32_t>(0xFF00FF));
    }
    EXPECT_EQ(combo.selected, 2);

    Picture thumbnail = IndexedPicture(60, 44, [](int x, int y) { return static_cast<uint8_t>((x * 7 + y) % 216); });
    const Dib8 thumbnailDib = ToDib8(thumbnail);
    // Given a thumbnail, key 0 comes first, with no mask, and is selected.
    FillPageTypeCombo(&thumbnailDib, combo, 0);
    ASSERT_EQ(combo.items.size(), 6u);
    EXPECT_EQ(combo.items[0].key, 0);
    EXPECT_EQ(combo.items[0].text, "Image of this page");
    EXPECT_EQ(combo.items[0].colours, ColoursOf(thumbnail));
    EXPECT_FALSE(combo.items[0].mask.has_value());
    EXPECT_EQ(combo.selected, 0);

    // No item has key 9, so nothing is selected. Yet the thumbnail from the previous fill stays as
    // list picture 0.
    FillPageTypeCombo(nullptr, combo, 9);
    EXPECT_EQ(combo.items.size(), 5u);
    EXPECT_EQ(combo.selected, -1);
    EXPECT_EQ(ListColours(0), ColoursOf(thumbnail));
}

TEST_F(PageTypeImagesTest, StockPagesShowTheirWireframe)
{
    UseGraphicsFolder(m_dir / "missing/");
    InitPageTypeImages();
    CPage* page = Start("http://www.example.test/");
    page->SetPageId(7);
    page->SetStockImageIndex(3);
    // A stock picture shares the page-type bitmap instead of owning its own copy.
    EXPECT_EQ(page->GetDisplayBitmap(), GetPageTypeBitmap(3));
    page->SaveThumbnail(m_dir.Path().string() + "/");
    const std::string written = ReadFileBytes(m_dir / "7.gif");
    const std::string golden = ReadFileBytes(std::string(QV_TEST_DATA_DIR) + "/maps/pagetypes/wireframe3.gif");
    // On a mismatch the actual file is written out for inspection before the comparison fails.
    if (written != golden)
        std::ofstream("/tmp/pagetypes-actual-wireframe3.gif", std::ios::binary) << written;
    EXPECT_EQ(written, golden);
}

TEST(PageTypeAssets, WireframesUseFixedColoursOnly)
{
    std::set<std::vector<uint32_t>> distinct{ResourceColours(50020)};
    std::set<uint32_t> table;
    for (uint32_t pixel : FixedColourPixels())
        table.insert(pixel & 0xFFFFFF);
    // Each stock resource is 60 × 44, uses only fixed colours, and never the mask colour 0xFF00FF.
    // With the one at 50020, all six pictures must differ.
    for (uint32_t id = 50015; id <= 50019; ++id) {
        SCOPED_TRACE(id);
        Picture picture = LoadBitmapResource(id);
        EXPECT_EQ(picture.Width(), 60);
        EXPECT_EQ(picture.Height(), 44);
        for (uint32_t colour : ColoursOf(picture)) {
            ASSERT_TRUE(table.count(colour) == 1) << std::hex << colour;
            ASSERT_NE(colour, 0xFF00FFu);
        }
        distinct.insert(ColoursOf(picture));
    }
    EXPECT_EQ(distinct.size(), 6u);
}

} // namespace
