// Opening a document: the reader over an open stream, the adoption of what it read, and the
// open with its file, paths, thumbnails and current map.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FileHandle.h"
#include "foundation/ObjIStream.h"
#include "foundation/StatusBridge.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"
#include "platform/FileContents.h"

namespace {

constexpr uint32_t kErrorCorrupt = 0xE000D;
constexpr uint32_t kErrorMemory = 0xE0003;
// The code of a file that cannot be opened when the system gives none.
constexpr uint32_t kErrorNoNumber = 38;

// The document read whole, as a stream: the reader moves from entry to entry, and in memory a
// move costs no system call. The system's number of a failure in *code.
CFileHandle OpenForReading(const std::string& path, std::string& bytes, uint32_t* code)
{
    int error = ReadFileContents(path, bytes);
    if (error == 0) {
        // A stream needs a byte of buffer even for an empty file; its size stays the file's.
        size_t size = bytes.size();
        if (size == 0)
            bytes.push_back('\0');
        if (FILE* file = ::fmemopen(bytes.data(), size, "rb"))
            return CFileHandle(file);
        error = errno;
    }
    *code = error != 0 ? ErrnoToSystemError(error) : kErrorNoNumber;
    return CFileHandle();
}

// Whether the tree must be built anew although nothing was damaged: a check with pages whose
// document held no tree.
bool LacksTree(const CWeb& web)
{
    CSite* main = web.GetMainSite();
    if (main == nullptr || main->GetFirstPage() == nullptr)
        return false;
    return web.GetTreeRoot() == nullptr || main->GetTreeNode() == nullptr ||
           GetPageNode(*main->GetFirstPage()) == nullptr;
}

} // namespace

SiteMapDocument CSiteMap::ReadDocument(FILE* file, std::string_view fileName, ObjStreamProgress progress)
{
    SiteMapDocument document;
    CObjIStream is;
    is.Open(file, kDocumentKindTag, kDocumentSecondTag, std::move(progress), fileName);
    document.map = is.TakeObject<CSiteMap>();
    if (document.map == nullptr) {
        if (!fileName.empty())
            throw new CReadError(fileName, kErrorCorrupt, QV_SOURCE_FILE, __LINE__);
        throw new CError(kErrorCorrupt, 0, QV_SOURCE_FILE, __LINE__);
    }
    document.untaken = is.ReleaseUntaken();
    document.treeIntact = ValidateMapTree(*document.map->m_readWeb);
    return document;
}

void CSiteMap::AdoptDocument(SiteMapDocument& document)
{
    CSiteMap& map = *document.map;
    CWeb& web = ::GetWeb();
    web.AdoptReadWeb(*map.m_readWeb, document.untaken);
    document.untaken.clear();
    map.m_readWeb.reset();
    if (!document.treeIntact || LacksTree(web))
        RebuildMapTree(web);
    map.m_startPage = nullptr;
    if (CSite* main = web.GetMainSite())
        map.m_startPage = main->GetFirstPage();
}

CSiteMap* CSiteMap::Open(const std::string& path)
{
    LogPrintf(LOG_TRACE, "CSiteMap::Open IN %s\n", path.c_str());
    try {
        SetProgressRange(0, 40);
        uint32_t code = 0;
        std::string bytes;
        CFileHandle file = OpenForReading(path, bytes, &code);
        if (!file)
            throw new CReadError(path, code, QV_SOURCE_FILE, __LINE__);
        SiteMapDocument document = ReadDocument(file.get(), path, ReportStreamProgress);
        file.fclose();
        std::string().swap(bytes);

        // From here on the process changes: a failure leaves an empty check and no current map,
        // never the new check under the old document's name.
        CWeb& web = ::GetWeb();
        try {
            AdoptDocument(document);
            CSiteMap* map = document.map.get();
            SetCurrentMap(std::move(document.map));
            SetProgressRange(40, 70);
            map->SetPathsQuietly(path);
            map->m_thumbnailFolder = GetThumbnailsFolderPath(path, true);
            map->CheckThumbnails();
            map->Create();
            LogPrintf(LOG_TRACE, "CSiteMap::Open OUT\n");
            return map;
        } catch (...) {
            SetCurrentMap(nullptr);
            web.Clear();
            throw;
        }
    } catch (CError* e) {
        uint32_t code = e->GetCode();
        DeleteError(e);
        LogPrintf(LOG_ERRORS, "CSiteMap::Open failed err=%d\n", static_cast<int>(code));
        throw new CReadError(path, code, QV_SOURCE_FILE, __LINE__);
    } catch (const std::bad_alloc&) {
        LogPrintf(LOG_ERRORS, "CSiteMap::Open failed err=%d\n", static_cast<int>(kErrorMemory));
        throw new CReadError(path, kErrorMemory, QV_SOURCE_FILE, __LINE__);
    }
}

CSiteMap* LoadSiteMapFile(const std::string& path)
{
    CMapLoadThread worker(path);
    CWorkerThread::RunThread(worker, -1);
    return worker.GetMap();
}

void CMapLoadThread::Run()
{
    m_map = CSiteMap::Open(m_path);
}
