// Page thumbnails: loading, saving, file names and the picture drawn for a page.
#include "crawl/browser/PageThumbnail.h"

#include <filesystem>
#include <system_error>

#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/browser/HeldThumbnails.h"
#include "engines/pictures/GifFile.h"
#include "engines/pictures/PictureConvert.h"
#include "engines/pictures/PictureLoad.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/HttpStatusTable.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"

namespace {

// Empty until installed; every use tests the function before calling it.
PagePictureSources g_sources;

// The highest page-type picture index; a stock image above it draws nothing.
constexpr int kPageTypePictures = 5;
constexpr std::string_view kGifExtension = ".gif";

std::string WorkingThumbnailsFolder()
{
    return HasGlobalPrefs() ? GetGlobalPrefs().thumbnailsFolder : std::string();
}

// The file a page's thumbnail is loaded from: the current map's, else the working folder's.
std::string ThumbnailPathOf(const CPage& page)
{
    // When a map gives no path for the page, the working folder is used, with the file name for an
    // OK status.
    if (g_sources.mapThumbnailPath)
        if (std::optional<std::string> path = g_sources.mapThumbnailPath(page, kMapSaveTemporary))
            return *path;
    return WorkingThumbnailsFolder() + page.GetThumbnailFileName(true);
}

} // namespace

void SetPagePictureSources(PagePictureSources sources)
{
    g_sources = std::move(sources);
}

void SetMapThumbnailPathSource(std::function<std::optional<std::string>(const CPage& page, uint32_t saveFlags)> source)
{
    g_sources.mapThumbnailPath = std::move(source);
}

void SetPageTypePictureSource(std::function<const Dib8*(int index)> source)
{
    g_sources.pageTypePicture = std::move(source);
}

void InstallPageThumbnailHooks()
{
    ThumbnailHooks hooks;
    hooks.saveThumbnail = [](CPage& page) { page.SaveThumbnail(WorkingThumbnailsFolder()); };
    hooks.thumbnailFileExists = [](const CPage& page) { return page.ThumbnailFileExists(); };
    SetThumbnailHooks(std::move(hooks));
}

const Dib8* CPage::GetThumbnail()
{
    // Lazy: only a page whose picture is on disk but not in memory reaches the limit check and the
    // load.
    if (m_thumbnail == nullptr && m_thumbnailOnDisk) {
        // Past the limit every held picture goes back to its file at once; no use order is kept.
        if (GetHeldThumbnailCount() > kMaxHeldThumbnails)
            ReleaseAllThumbnails();
        LoadThumbnail();
    }
    return m_thumbnail.get();
}

void CPage::LoadThumbnail()
{
    if (m_thumbnail != nullptr || !m_thumbnailOnDisk)
        return;
    std::string path = ThumbnailPathOf(*this);
    try {
        // Loaded near thumbnail size, then converted to 8 bits at exactly kThumbnailSize before it
        // becomes the page's Dib8.
        Picture picture = LoadPictureFile(path, kThumbnailSize.width, kThumbnailSize.height);
        std::optional<Picture> sized = ConvertBitmap(std::move(picture), 8, kThumbnailSize);
        // A picture that cannot be converted marks the file unusable, so later GetThumbnail calls
        // skip the load.
        if (!sized) {
            m_thumbnailOnDisk = false;
            return;
        }
        SetThumbnail(std::make_unique<Dib8>(ToDib8(*sized)));
    } catch (CError* e) {
        LogPrintf(LOG_ERRORS, "CPage::LoadThumbnail failed %s\n", path.c_str());
        DeleteError(e);
        m_thumbnailOnDisk = false;
    }
}

bool CPage::HasThumbnail() const
{
    // User pages and document types with a picture of their own count as having a thumbnail even
    // without any bitmap or file.
    return m_thumbnail != nullptr || m_thumbnailOnDisk ||
           (m_ownLink != nullptr && m_ownLink->GetType() == LinkUserPage) ||
           CWeb::FindDocumentPictureKey(GetMimeType().view()).has_value();
}

bool CPage::ThumbnailFileExists() const
{
    // Without a map source no file counts as present, even one in the working folder.
    if (!g_sources.mapThumbnailPath)
        return false;
    std::optional<std::string> path = g_sources.mapThumbnailPath(*this, kMapSaveTemporary);
    std::error_code error;
    // The error_code overload makes a failing file-system query count as an absent file instead of
    // throwing.
    return path && std::filesystem::is_regular_file(*path, error);
}

std::string CPage::GetThumbnailFileName(bool okStatusOnly) const
{
    // All pages of a document type share one file named after the type's key, with its '/' turned
    // into '_'; for example, a key text/x gives text_x.gif.
    if (std::optional<std::string_view> key = CWeb::FindDocumentPictureKey(GetMimeType().view())) {
        std::string name(*key);
        name[name.find('/')] = '_';
        return name + std::string(kGifExtension);
    }
    bool pictured = m_thumbnail != nullptr || m_thumbnailOnDisk || m_stockImage != 0;
    // For example, page 17 with a held thumbnail and a failed status gives 17.gif when
    // okStatusOnly is false, and its status icon's name when it is true.
    if (pictured && (!okStatusOnly || IsStatusOk()))
        return std::to_string(m_pageId) + std::string(kGifExtension);
    return GetStatusIconName(GetStatus()) + std::string(kGifExtension);
}

const Dib8* CPage::GetDisplayBitmap()
{
    std::string_view mimeType = GetMimeType().view();
    // Precedence: the document type's picture, then the stock image, then the status picture when
    // the page has no thumbnail, and last the thumbnail itself.
    if (CWeb::FindDocumentPictureKey(mimeType))
        return CWeb::GetDocumentBitmap(mimeType);
    if (m_stockImage != 0) {
        // Indexes above 5, or no installed source, give no picture; any other nonzero index goes
        // to the source as it is.
        if (m_stockImage > kPageTypePictures || !g_sources.pageTypePicture)
            return nullptr;
        return g_sources.pageTypePicture(m_stockImage);
    }
    if (m_thumbnail == nullptr && !m_thumbnailOnDisk)
        return CWeb::GetStatusBitmap(HttpStatusInfo(GetStatus()).icon);
    return GetThumbnail();
}

void CPage::SaveThumbnail(const std::string& folder)
{
    // Status is not considered here, so a page with a picture saves under its page id even when
    // its status is not OK.
    std::string name = GetThumbnailFileName(false);
    try {
        const Dib8* bitmap = GetDisplayBitmap();
        // A page with nothing to draw raises the static out-of-memory error, which the catch below
        // only logs.
        if (bitmap == nullptr)
            throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
        // The stem is the folder and the name without ".gif", joined with no separator, as
        // ThumbnailPathOf does.
        std::string stem = folder + name.substr(0, name.size() - kGifExtension.size());
        if (!::SaveThumbnail(stem, FromDib8(*bitmap)))
            LogPrintf(LOG_ERRORS, "CPage::SaveThumbnail failed\n");
    } catch (CError* e) {
        LogPrintf(LOG_ERRORS, "CPage::SaveThumbnail failed\n");
        DeleteError(e);
    }
}

void CPage::SetStockImage(int32_t index)
{
    // A nonzero index makes the page count as pictured, so the saved file takes the page-id name.
    m_stockImage = index;
    SaveThumbnail(WorkingThumbnailsFolder());
}
