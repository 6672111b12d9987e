// Where a map's thumbnails live: moving and copying them when a map is saved, finding them again
// when a document is opened, and the address a map page uses for a page's thumbnail.
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FolderUtil.h"
#include "foundation/Prefs.h"
#include "maps/MapStyle.h"
#include "maps/SiteMap.h"

namespace {

// Two names of one folder: the same path once normalised, or the same folder on disk. Names
// that differ in letter case are different folders here.
bool IsSameFolder(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal())
        return true;
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void CopyOrThrow(const std::string& target, const std::string& source, bool move)
{
    if (uint32_t error = CopyFolderFiles(target, source, move)) {
        LogPrintf(LOG_ERRORS, "CSiteMap::SaveThumbnails cannot copy %s to %s err=%d\n", source.c_str(),
                  target.c_str(), static_cast<int>(error));
        throw new CWriteError(target, error, QV_SOURCE_FILE, __LINE__);
    }
}

// Every page of the check takes its thumbnail from the map's folder.
void MarkEveryPage()
{
    ::GetWeb().ForEachPage([](CPage& page) { page.SetThumbnailFromFile(1); });
}

} // namespace

std::string GetCheckThumbnailFolder()
{
    return HasGlobalPrefs() ? GetGlobalPrefs().thumbnailsFolder : std::string();
}

void CSiteMap::SaveThumbnails(const std::string& path, uint32_t flags)
{
    std::string target = GetThumbnailsFolderPath(path, (flags & kSaveFolderLayout) != 0);
    std::string working = GetCheckThumbnailFolder();
    if ((flags & kSaveExport) != 0) {
        // An export copies and leaves the working folder and the pages as they are.
        if (!m_thumbnailFolder.empty())
            CopyOrThrow(target, m_thumbnailFolder, false);
        CopyOrThrow(target, working, false);
    } else if (m_parent != nullptr && GetRootMap() != this) {
        m_thumbnailFolder = GetRootMap()->m_thumbnailFolder;
    } else if (m_thumbnailFolder.empty()) {
        CopyOrThrow(target, working, true);
        MarkEveryPage();
        m_thumbnailFolder = target;
    } else if (IsSameFolder(m_thumbnailFolder, target)) {
        CopyOrThrow(m_thumbnailFolder, working, true);
        MarkEveryPage();
    } else {
        // Saved to a new place: the old folder first, then the newer pictures over it.
        CopyOrThrow(target, m_thumbnailFolder, false);
        CopyOrThrow(target, working, true);
        MarkEveryPage();
        m_thumbnailFolder = target;
    }
}

void CSiteMap::CheckThumbnails()
{
    CWeb& web = ::GetWeb();
    std::error_code error;
    if (std::filesystem::is_directory(m_thumbnailFolder, error)) {
        bool checkFiles = web.GetCrawlScope() != ScopeCheck;
        web.ForEachPage([checkFiles](CPage& page) {
            page.SetThumbnailFromFile(1);
            if (checkFiles && !page.HasThumbnail() && page.ThumbnailFileExists())
                page.MarkThumbnailOnDisk();
        });
        return;
    }
    std::filesystem::create_directories(m_thumbnailFolder, error);
    if (!std::filesystem::is_directory(m_thumbnailFolder, error)) {
        // A document the user may only read: the pictures go to the working folder, where the
        // pages (taking nothing from the map's folder) find them.
        LogPrintf(LOG_ERRORS, "CSiteMap::CheckThumbnails cannot make %s\n", m_thumbnailFolder.c_str());
        std::string working = GetCheckThumbnailFolder();
        web.ForEachPage([&working](CPage& page) {
            page.SaveThumbnail(working);
            page.SetThumbnailFromFile(0);
        });
        return;
    }
    web.ForEachPage([this](CPage& page) {
        page.SaveThumbnail(m_thumbnailFolder);
        page.SetThumbnailFromFile(1);
    });
}

std::string CSiteMap::GetThumbnailPath(const CPage& page, uint32_t flags) const
{
    std::string name = page.GetThumbnailFileName(m_style != nullptr && m_style->GetShowErrors() != 0);
    if (page.GetThumbnailFromFile() == 0)
        return GetCheckThumbnailFolder() + name;
    if ((flags & kSaveTemporary) != 0) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(m_thumbnailFolder + name, error);
        return error ? m_thumbnailFolder + name : absolute.string();
    }
    return "thumbnails/" + name;
}
