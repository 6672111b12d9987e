// The page-type pictures: the table, loading from the Graphics folder or the resources, and the
// page-type choice.
#include "maps/PageTypeImages.h"

#include <array>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "crawl/browser/PageThumbnail.h"
#include "engines/pictures/BitmapResource.h"
#include "engines/pictures/PictureConvert.h"
#include "engines/pictures/PictureLoad.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"

namespace {

// The rows are in key order, so a row's position equals its key; GetPageTypeInfo, the build loop
// and FillPageTypeCombo all index the table by key.
constexpr std::array<PageTypeInfo, kPageTypeCount> kPageTypes{{
    {0, 50014, 0, 50020},
    {1, 50015, 1, 50015},
    {2, 50016, 2, 50016},
    {3, 50017, 3, 50017},
    {4, 50018, 4, 50018},
    {5, 50019, 5, 50019},
}};

// Entry k of both arrays belongs to key k.
struct PageTypeImages {
    std::array<Picture, kPageTypeCount> list; // Rgb32, 60 x 44
    std::array<Dib8, kPageTypeCount> bitmaps; // the 8-bit copies
    // This tells FillPageTypeCombo whether list image 0 must be shown without a mask colour.
    bool thumbnailInList = false;             // list image 0 is a page's thumbnail
};

// Null before InitPageTypeImages and after FreePageTypeImages; every getter checks it and returns
// null.
std::unique_ptr<PageTypeImages> g_images;
// This keeps a repeated InitPageTypeImages from registering the clean-up twice.
bool g_cleanupRegistered = false;

bool IsKey(int key)
{
    return key >= 0 && key < kPageTypeCount;
}

// The file's picture, or nothing when it cannot be read as one.
std::optional<Picture> LoadGraphicsFile(const std::string& path)
{
    try {
        // The picture is converted to 32 bits at thumbnail size. A CError thrown while loading
        // gives nothing without a log line, and the caller then falls back to the compiled-in
        // picture.
        std::optional<Picture> sized = ConvertBitmap(LoadPictureRgb(path), 32, kThumbnailSize);
        if (!sized)
            LogPrintf(LOG_ERRORS, "InitPageTypeImages: %s cannot be used\n", path.c_str());
        return sized;
    } catch (CError* e) {
        CErrorHolder held(e);
        return std::nullopt;
    }
}

// The list image of one type: the Graphics folder's file, else the compiled-in picture. The
// files are optional (none is shipped): a missing one is added to absent, not an error.
Picture LoadListImage(const PageTypeInfo& type, const std::string& folder, std::string& absent)
{
    // An empty folder means no preferences or no folder set, and then only the resources are used.
    if (!folder.empty()) {
        std::string name = "thumb" + std::to_string(type.fileIndex) + ".bmp";
        std::error_code error;
        // A failed existence check counts as absent. A file that exists but cannot be used is
        // logged by LoadGraphicsFile instead and is not added to absent.
        if (!std::filesystem::exists(folder + name, error))
            absent += (absent.empty() ? "" : ", ") + name;
        else if (std::optional<Picture> picture = LoadGraphicsFile(folder + name))
            return std::move(*picture);
    }
    std::optional<Picture> sized = ConvertBitmap(LoadBitmapResource(type.resource), 32, kThumbnailSize);
    if (!sized)
        throw new CResourceError(QV_SOURCE_FILE, __LINE__);
    return std::move(*sized);
}

} // namespace

const PageTypeInfo& GetPageTypeInfo(int key)
{
    // at() throws std::out_of_range for any key outside 0 to 5.
    return kPageTypes.at(static_cast<size_t>(key));
}

void InitPageTypeImages()
{
    std::string folder = HasGlobalPrefs() ? GetGlobalPrefs().graphicsFolder : std::string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // The set is built in a local and installed only once all six succeed, so a failing rebuild
    // leaves the previous pictures in place.
    std::unique_ptr<PageTypeImages> images;
    std::string absent;
    try {
        images = std::make_unique<PageTypeImages>();
        for (const PageTypeInfo& type : kPageTypes) {
            Picture listImage = LoadListImage(type, folder, absent);
            // The list image is cloned because the original is moved into the list afterwards.
            std::optional<Picture> indexed = ConvertBitmap(listImage.Clone(), 8, kThumbnailSize);
            if (!indexed)
                throw new CResourceError(QV_SOURCE_FILE, __LINE__);
            images->bitmaps[static_cast<size_t>(type.key)] = ToDib8(*indexed);
            images->list[static_cast<size_t>(type.key)] = std::move(listImage);
        }
    } catch (const std::bad_alloc&) {
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
    if (!absent.empty())
        LogPrintf(LOG_WINDOWS, "InitPageTypeImages: no %s in %s; the built-in pictures are used\n", absent.c_str(),
                  folder.c_str());
    // A new set also clears thumbnailInList, so list image 0 is the stored picture again until the
    // next fill.
    g_images = std::move(images);
    if (!g_cleanupRegistered) {
        g_cleanupRegistered = true;
        AddPictureListCleanup(FreePageTypeImages);
    }
    // The source calls GetPageTypeBitmap each time, so it always reads the set currently installed
    // and gets null once it is freed.
    SetPageTypePictureSource([](int index) { return GetPageTypeBitmap(index); });
}

void FreePageTypeImages()
{
    // The source is cleared before the set is freed, so nothing reached through it can hand out
    // the freed bitmaps.
    SetPageTypePictureSource({});
    g_images.reset();
}

const Dib8* GetPageTypeBitmap(int key)
{
    if (g_images == nullptr || !IsKey(key))
        return nullptr;
    // The pointer stays valid until the next InitPageTypeImages or FreePageTypeImages.
    return &g_images->bitmaps[static_cast<size_t>(key)];
}

const Picture* GetPageTypeListImage(int index)
{
    if (g_images == nullptr || !IsKey(index))
        return nullptr;
    return &g_images->list[static_cast<size_t>(index)];
}

void FillPageTypeCombo(const Dib8* thumbnail, IPageTypeCombo& combo, int selectedKey)
{
    combo.Clear();
    // Without a set the choice is left empty.
    if (g_images == nullptr)
        return;
    if (thumbnail != nullptr) {
        std::optional<Picture> image = ConvertBitmap(FromDib8(*thumbnail), 32, kThumbnailSize);
        // A thumbnail that fails to convert leaves list image 0 and its flag as they were.
        if (image) {
            g_images->list[0] = std::move(*image);
            g_images->thumbnailInList = true;
        }
    }
    int selectIndex = -1;
    int index = 0;
    // With a thumbnail the items are keys 0 to 5 at indexes 0 to 5; without one they are keys 1 to
    // 5 at indexes 0 to 4, so selectedKey 3 selects index 2.
    for (int key = thumbnail != nullptr ? 0 : 1; key < kPageTypeCount; ++key, ++index) {
        std::optional<uint32_t> mask;
        // Only the page's own thumbnail is shown whole; stored pictures, including image 0 while
        // it is still the stored one, get the mask colour.
        if (key != 0 || !g_images->thumbnailInList)
            mask = kPageTypeMaskColour;
        combo.AddItem(LoadUtf8String(kPageTypes[static_cast<size_t>(key)].nameId),
                      g_images->list[static_cast<size_t>(key)], mask, key);
        if (key == selectedKey)
            selectIndex = index;
    }
    // A selectedKey with no item, such as 0 without a thumbnail, leaves nothing selected after
    // Clear.
    if (selectIndex >= 0)
        combo.Select(selectIndex);
}
