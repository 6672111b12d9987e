// Saving a map: the document through a temporary file that replaces the target only when it is
// complete, the output paths, the thumbnails; the numbered temporary copies, the preview, the
// sub-maps, and showing a map's page.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>
#include <unistd.h>

#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FileHandle.h"
#include "foundation/MiscUtil.h"
#include "foundation/ObjOStream.h"
#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"
#include "foundation/StatusBridge.h"
#include "foundation/TempFiles.h"
#include "maps/MapStyle.h"
#include "maps/PageSetup.h"
#include "maps/SiteMap.h"
#include "platform/FileContents.h"

namespace {

constexpr unsigned kIconError = 0x10;
constexpr std::string_view kTempFilePrefix = "SIT";
constexpr std::string_view kCopiesFolder = "Wendlescope/";
constexpr int kManyPages = 100;

// The temporary copies made by this process.
long g_copyCount = 0;

// The folder of the temporary copies, made when missing.
std::string CopiesFolder()
{
    // create_directories may report an error for a folder that exists anyway; only a folder still
    // missing is a failure.
    std::string folder = GetProcessTempFolder() + std::string(kCopiesFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error && !std::filesystem::is_directory(folder))
        throw new CWriteError(folder, ErrnoToSystemError(error.value()), QV_SOURCE_FILE, __LINE__);
    return folder;
}

// Runs save; a bad HTML template is reported here, with the template's path, and the caller is
// stopped without a second message.
template <class Save> void SaveReportingTemplateErrors(const CMapStyle* style, int line, Save save)
{
    // line is the caller's line, given to the CSilentError so the stop points at the caller.
    try {
        save();
    } catch (CError* e) {
        // A worker raises its stored error again as a CError: the class is known only here.
        if (dynamic_cast<CTemplateError*>(e) == nullptr)
            throw;
        // The holder frees the template error once it has been reported.
        CErrorHolder held(e);
        std::string templatePath = style != nullptr ? style->GetTemplatePath() : std::string();
        held->ReportError(kIconError, {templatePath});
        throw new CSilentError(QV_SOURCE_FILE, line);
    }
}

} // namespace

// Commit comes last, so a failure in SetPaths or SaveThumbnails still leaves the previous document
// in place and the temporary file is removed. With kSaveStandard (0x7F) everything but temporary
// output is on; with kSaveTempPreview (0x301) no document is written and the page path becomes the
// target.
void CSiteMap::Save(const std::string& path, uint32_t flags, int /*depth*/)
{
    // Removed on every way out unless it became the document.
    CReplacementFile document;
    // Reset first, so a save that fails before Commit reports that no document was replaced.
    m_savedDocument = false;
    try {
        // complete is false when kSaveDocument is off, or when a temporary save left a failed
        // document out; then there is nothing to commit.
        bool complete = (flags & kSaveDocument) != 0 && WriteDocument(path, flags, document);
        SetPaths(path, (flags & kSaveFolderLayout) != 0);
        if ((flags & kSaveThumbnails) != 0 && (flags & kSaveTemporary) == 0)
            SaveThumbnails(path, flags);
        if (complete) {
            if (int error = document.Commit()) {
                LogPrintf(LOG_ERRORS, "CSiteMap::Save cannot replace %s errno=%d\n", path.c_str(), error);
                throw new CWriteError(path, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
            }
            m_savedDocument = true;
        }
    } catch (CError* e) {
        // Only CError pointers are caught here; the error itself is rethrown unchanged.
        if (int error = document.Remove())
            LogPrintf(LOG_ERRORS, "CSiteMap::Save failed to remove temp file errno=%d\n", error);
        LogPrintf(LOG_ERRORS, "CSiteMap::Save failed errCode=%d\n", static_cast<int>(e->GetCode()));
        throw;
    }
}

bool CSiteMap::WriteDocument(const std::string& path, uint32_t flags, CReplacementFile& document)
{
    uint32_t code = 0;
    try {
        // Counted before the file exists; the stream uses the total for progress.
        uint32_t count = CountObjects();
        if (int error = document.Create(path, kTempFilePrefix))
            throw new CWriteError(path, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
        SetProgressRange(0, 30);
        // After ReleaseFd the descriptor belongs to this code, so a failed fdopen must close it
        // here.
        int fd = document.ReleaseFd();
        FILE* stream = ::fdopen(fd, "wb");
        if (stream == nullptr) {
            int error = errno;
            ::close(fd);
            throw new CWriteError(path, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
        }
        CObjOStream os;
        os.Open(kDocumentKindTag, kDocumentSecondTag, CFileHandle(stream), path, count, ReportStreamProgress);
        os.WriteObject(this);
        os.Close();
        return true;
    } catch (CError* e) {
        // The shared memory-full error is passed on as it is for a normal save; for temporary
        // output it is swallowed like any other failure.
        if (CMemFullError::IsSafeError(e) && (flags & kSaveTemporary) == 0)
            throw;
        // The holder frees the caught error; only its code is kept for the CWriteError or the log.
        CErrorHolder held(e);
        code = e->GetCode();
    } catch (const std::bad_alloc&) {
        // A normal save turns a failed allocation into the shared memory-full error without
        // allocating a new one.
        if ((flags & kSaveTemporary) == 0)
            throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
        code = 0xE0003;
    }
    // The partial file goes at once, whatever happens next.
    if (int error = document.Remove())
        LogPrintf(LOG_ERRORS, "CSiteMap::Save failed to remove temp file errno=%d\n", error);
    if ((flags & kSaveTemporary) != 0) {
        LogPrintf(LOG_ERRORS, "CSiteMap::Save left the document out err=%d\n", static_cast<int>(code));
        return false;
    }
    // Whatever failed, the user is told which document was not saved.
    throw new CWriteError(path, code, QV_SOURCE_FILE, __LINE__);
}

// The preview target already carries the map extension, so SetPaths without folder layout leaves
// the page path equal to target, and that is what is returned.
std::string CSiteMap::SaveTempPreview()
{
    std::string target = CopiesFolder() + "TmpPreview" + MapExtension();
    SaveReportingTemplateErrors(m_style.get(), __LINE__, [&] { Save(target, kSaveTempPreview, 0); });
    return m_pagePath;
}

void CSiteMap::SaveTempAndShow(uint32_t callerFlags)
{
    std::string folder = CopiesFolder();
    // The counter only grows, so each copy of this process gets a new name: the first is "Map1"
    // with the document extension and a page "Map1" with the map extension.
    ++g_copyCount;
    m_mapPath = folder + "Map" + std::to_string(g_copyCount) + std::string(kDocumentExtension);
    m_pagePath = ReplaceExtension(MapExtension(), m_mapPath);

    CPageSetup& setup = GetPageSetup();
    // The extent starts over for each copy; a picture map widens it by the picture's size, so a
    // rectangle from (0,0) to (800,600) adds 800 by 600.
    setup.ResetExtent();
    if (HasPicture()) {
        Rect32 picture = GetPictureRect();
        setup.WidenExtent(picture.right - picture.left, picture.bottom - picture.top);
    }
    // Only the document's own copies of large checks skip the document: a tree-pane copy of a
    // 150-page check uses 0x177, while a copy after a crawl always uses 0x17F with kSaveDocument.
    uint32_t flags = (callerFlags & kTempCopyOfDocument) != 0 && ::GetWeb().CountPages() > kManyPages
                         ? kSaveTempCopyWithoutDocument
                         : kSaveTempCopy;
    std::string path = m_mapPath;
    SaveReportingTemplateErrors(m_style.get(), __LINE__, [&] {
        CMapSaveThread worker(path, *this, flags);
        CWorkerThread::RunThread(worker, -1);
    });
    ShowInBrowser(kShowTemporaryCopy);
}

bool CSiteMap::ShowInBrowser(uint32_t loadFlags)
{
    if (m_pagePath.empty())
        return false;
    CLink link(LinkLocalFile, m_pagePath, nullptr);
    std::error_code error;
    // Both the link's own check and a regular-file check must pass, so a folder or a missing page
    // is not loaded.
    if (!link.HasFlag(kLinkTargetExists) || !std::filesystem::is_regular_file(m_pagePath, error))
        return false;
    // Without a browser nothing is loaded, but the result is still true because the page exists.
    if (CBrowserControl* browser = GetBrowser()) {
        CPageHeaders response;
        browser->LoadUrl(response, link.GetAbsoluteUrl().view(), loadFlags);
    }
    return true;
}

bool CSiteMap::SaveSubMap(int32_t number, CPage* startPage, uint32_t flags, int depth)
{
    // Depth and stack are checked before any work; a root map saved at depth 0 gives sub-maps at
    // depth 1, and a call at depth 13 makes none.
    if (depth >= kMaxSubMapDepth || !HasStackSpace())
        return false;
    ShowProgressTextFormat(kIdsSaving, GetSubMapPath(number, false).c_str());
    if (m_style == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    // Deleted on every way out.
    std::unique_ptr<CSiteMap> subMap = CreateSiteMap(m_style->Clone());
    subMap->m_startPage = startPage;
    subMap->m_parent = this;
    subMap->Create();
    // The sub-map writes only its own pages: the document, the folder layout and the thumbnails
    // belong to the root save.
    subMap->Save(GetSubMapPath(number, true), flags & ~(kSaveDocument | kSaveFolderLayout | kSaveThumbnails),
                 depth + 1);
    return true;
}

void SaveSiteMapFile(const std::string& path, CSiteMap& map)
{
    // kSaveStandard has no kSaveTemporary bit, so thumbnails are copied and any document failure
    // throws to the waiting caller.
    CMapSaveThread worker(path, map, kSaveStandard);
    CWorkerThread::RunThread(worker, -1);
}

void CMapSaveThread::Run()
{
    m_map.Save(m_path, m_flags, m_depth);
}
