// CSiteMap: fields, record, the base behaviours of the kinds, the factory, the current map and
// the output paths.
#include "maps/SiteMap.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"
#include "foundation/StatusBridge.h"
#include "foundation/TempFiles.h"
#include "maps/ErrMap.h"
#include "maps/MapPageRecord.h"
#include "maps/XmlMap.h"
#include "maps/XmlMapStyle.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapStyle.h"
#include "maps/PageLabels.h"
#include "maps/PageSetup.h"
#include "maps/SimMap.h"
#include "maps/SimMapStyle.h"

namespace {

// The page's file name inside a map's own folder when the folder layout is used.
constexpr std::string_view kFolderPage = "map.htm";
constexpr uint32_t kWhite = 0xFFFFFF;

// Owns the current map. The listener is called after every change of it, including a change to
// none.
std::unique_ptr<CSiteMap> g_currentMap;
std::function<void()> g_currentMapListener;

// Null when there is no web, no main site or no first page.
CPage* MainFirstPage()
{
    CWeb* web = FindWeb();
    CSite* main = web != nullptr ? web->GetMainSite() : nullptr;
    return main != nullptr ? main->GetFirstPage() : nullptr;
}

} // namespace

// The start page is the main site's first page, or null when there is none yet.
CSiteMap::CSiteMap(std::unique_ptr<CMapStyle> style) : m_style(std::move(style)), m_startPage(MainFirstPage()) {}

CSiteMap::CSiteMap() = default;

CSiteMap::~CSiteMap()
{
    ForgetMapPages(*this);
}

// --- record

void CSiteMap::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CSiteMap::Read\n");
    uint16_t version = is.StoredVersion(this);
    // The web is read into a map-owned object. It is dropped when the record holds none, which
    // makes IsValid false.
    m_readWeb = std::make_unique<CWeb>();
    if (!is.ReadObjectIntoIfAny(*m_readWeb))
        m_readWeb.reset();
    m_reservedFlag = is.ReadByte();
    m_clippedFlag = is.ReadByte();
    m_style = is.TakeObject<CMapStyle>();
    // Records before version 3 carry no page setup. GetPageSetup then falls back to the root's
    // setup or makes a new one.
    m_pageSetup = version >= 3 ? is.TakeObject<CPageSetup>() : nullptr;
    m_startPage = nullptr; // set once the check is adopted
}

void CSiteMap::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CSiteMap::Write\n");
    // Writes the global web rather than m_readWeb. It also writes GetPageSetup, which can create a
    // page setup when the map has none.
    os.WriteObject(&::GetWeb());
    os.WriteByte(m_reservedFlag);
    os.WriteByte(m_clippedFlag);
    os.WriteObject(m_style.get());
    os.WriteObject(&GetPageSetup());
}

bool CSiteMap::IsValid() const
{
    // A read web and a valid style are required; a missing page setup is allowed.
    return m_readWeb != nullptr && m_style != nullptr && m_style->IsValid() &&
           (m_pageSetup == nullptr || m_pageSetup->IsValid());
}

uint32_t CSiteMap::CountObjects() const
{
    // The 1 counts the map itself, on top of the web and the page setup.
    uint32_t count = ::GetWeb().CountObjects() + GetPageSetup().CountObjects() + 1;
    return m_style != nullptr ? count + m_style->CountObjects() : count;
}

// --- base behaviours

void CSiteMap::DrawPreview(Canvas& canvas, const CanvasRect& rect)
{
    canvas.FillRect(rect, kWhite);
}

bool CSiteMap::GetHtmlText(std::string& /*text*/)
{
    return false;
}

void CSiteMap::BeginPrinting(PrintInfo& /*info*/, Canvas& /*canvas*/) {}

void CSiteMap::PreparePrinting(PrintInfo& /*info*/) {}

void CSiteMap::PreparePrintPages(PrintInfo& /*info*/, Canvas& /*canvas*/, const CanvasRect& /*printable*/) {}

void CSiteMap::PrintPage(int32_t /*page*/, Canvas& canvas, const CanvasRect& printable)
{
    // Without a kind's own printing, a printed page shows the preview, a white fill.
    DrawPreview(canvas, printable);
}

void CSiteMap::EndPrinting(PrintInfo& /*info*/, Canvas& /*canvas*/) {}

// Follows m_parent links to the topmost map; a map without a parent is its own root.
CSiteMap* CSiteMap::GetRootMap()
{
    CSiteMap* map = this;
    while (map->m_parent != nullptr)
        map = map->m_parent;
    return map;
}

// A map with no page setup of its own uses its root's. Only the root creates one, lazily, so all
// sub-maps share a single setup.
CPageSetup& CSiteMap::GetPageSetup() const
{
    if (m_pageSetup != nullptr)
        return *m_pageSetup;
    const CSiteMap* root = this;
    while (root->m_parent != nullptr)
        root = root->m_parent;
    if (root != this)
        return root->GetPageSetup();
    try {
        m_pageSetup = std::make_unique<CPageSetup>();
    } catch (const std::bad_alloc&) {
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
    return *m_pageSetup;
}

std::string CSiteMap::GetPageUri(const CPage* page) const
{
    return ::GetPageUri(m_style.get(), page);
}

std::string CSiteMap::GetPageLabel(const CPage* page) const
{
    return ::GetPageLabel(m_style.get(), page);
}

// --- factory and current map

std::unique_ptr<CSiteMap> CreateSiteMap(std::unique_ptr<CMapStyle> style)
{
    // A null style, or a style whose kind and type do not match, ends in a thrown CInternalError
    // pointer.
    if (style == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    try {
        // The kind picks the map class, and the dynamic_cast confirms the style really has that
        // type. Ownership is released only after the cast succeeds, so a mismatch still leaves the
        // style owned here for the log line below.
        switch (style->GetKind()) {
        case kErrMapStyleKind:
            if (auto* errStyle = dynamic_cast<CErrMapStyle*>(style.get())) {
                (void)style.release();
                return std::make_unique<CErrMap>(std::unique_ptr<CErrMapStyle>(errStyle));
            }
            break;
        case kSimErrMapStyleKind:
            if (auto* simStyle = dynamic_cast<CSimErrMapStyle*>(style.get())) {
                (void)style.release();
                return std::make_unique<CSimErrMap>(std::unique_ptr<CSimErrMapStyle>(simStyle));
            }
            break;
        case kSimMapStyleKind:
            if (auto* simStyle = dynamic_cast<CSimMapStyle*>(style.get())) {
                (void)style.release();
                return std::make_unique<CSimMap>(std::unique_ptr<CSimMapStyle>(simStyle));
            }
            break;
        default:
            // Every kind at or above kXmlMapStyleKindBase belongs to an XML map.
            if (style->GetKind() >= kXmlMapStyleKindBase)
                if (auto* xmlStyle = dynamic_cast<CXmlMapStyle*>(style.get())) {
                    (void)style.release();
                    return std::make_unique<CXmlMap>(std::unique_ptr<CXmlMapStyle>(xmlStyle));
                }
            break;
        }
    } catch (const std::bad_alloc&) {
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
    LogPrintf(LOG_ERRORS, "CreateSiteMap: no map for style kind %d\n", static_cast<int>(style->GetKind()));
    throw new CInternalError(QV_SOURCE_FILE, __LINE__);
}

void CSiteMap::SetCurrentMap(std::unique_ptr<CSiteMap> map)
{
    // Passing the current map in again must not make two owners. Releasing it avoids deleting the
    // map that stays current.
    if (map != nullptr && map.get() == g_currentMap.get()) {
        (void)map.release(); // already the current map
        return;
    }
    // The old map goes after the new one is in place, so nothing sees a deleted current map.
    std::unique_ptr<CSiteMap> previous = std::exchange(g_currentMap, std::move(map));
    previous.reset();
    // The listener also runs when the map is cleared with null.
    if (g_currentMapListener)
        g_currentMapListener();
}

void CSiteMap::SetCurrentMapListener(std::function<void()> listener)
{
    g_currentMapListener = std::move(listener);
}

CSiteMap* CSiteMap::GetCurrentMap()
{
    return g_currentMap.get();
}

// --- paths

std::string MapExtension()
{
    // Without global settings the extension is ".htm".
    return HasGlobalPrefs() ? GetGlobalPrefs().mapExtension.Get() : std::string(".htm");
}

namespace {

// Makes folder (and its parents); 0 or the errno of the failure.
int MakeFolders(const std::string& folder)
{
    // A failure is ignored when the folder exists as a directory anyway.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error && !std::filesystem::is_directory(folder))
        return error.value() != 0 ? error.value() : EEXIST;
    return 0;
}

} // namespace

// Without a name, the trailing slash is dropped unless the folder is a single character such as
// "/". With a name, the file name loses its extension and '#' and '%' become '_'. For example,
// "/maps/a%b.htm" gives "/maps/a_b".
std::string GetMapFolderPath(std::string_view path, bool withName)
{
    std::string folder = ExtractFolderPath(path);
    if (!withName) {
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    std::string name = ReplaceExtension("", ExtractFileName(path));
    for (char& c : name)
        if (c == '#' || c == '%')
            c = '_';
    return folder + name;
}

std::string GetThumbnailsFolderPath(std::string_view path, bool folderLayout)
{
    // In the folder layout the thumbnails lie inside the map's folder; otherwise they lie beside
    // the map file.
    if (folderLayout)
        return GetMapFolderPath(path, true) + "/thumbnails/";
    return ExtractFolderPath(path) + "thumbnails/";
}

// The document path always gets the document extension. The page is either map.htm inside the
// map's folder, which is created and throws CWriteError on failure, or the same name with the map
// extension.
void CSiteMap::SetPaths(const std::string& path, bool folderLayout)
{
    m_mapPath = ReplaceExtension(kDocumentExtension, path);
    if (folderLayout)
        SetFolderLayoutPaths(true);
    else
        m_pagePath = ReplaceExtension(MapExtension(), path);
}

// Always the folder layout; a folder that cannot be made is only logged.
void CSiteMap::SetPathsQuietly(const std::string& path)
{
    m_mapPath = ReplaceExtension(kDocumentExtension, path);
    SetFolderLayoutPaths(false);
}

void CSiteMap::SetFolderLayoutPaths(bool throwOnFailure)
{
    std::string folder = GetMapFolderPath(m_mapPath, true);
    m_pagePath = folder + "/" + std::string(kFolderPage);
    if (int error = MakeFolders(folder)) {
        LogPrintf(LOG_ERRORS, "CSiteMap::SetPaths cannot make %s errno=%d\n", folder.c_str(), error);
        if (throwOnFailure)
            throw new CWriteError(folder, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
    }
}

// Sub-map paths follow the root's page, and -1 adds no number. For example, root page
// "/out/site.htm" with number 3 and extension ".htm" gives "/out/site3.htm", or "site3.htm"
// without the folder.
std::string CSiteMap::GetSubMapPath(int32_t number, bool withFolder)
{
    const std::string& page = GetRootMap()->GetPagePath();
    std::string name = ReplaceExtension("", ExtractFileName(page));
    if (number != -1)
        name += std::to_string(number);
    return (withFolder ? ExtractFolderPath(page) : std::string()) + name + MapExtension();
}

// --- helpers of other modules

void ReportStreamProgress(uint32_t done, uint32_t total)
{
    // A zero total reports nothing. The 64-bit product keeps done * 100 from overflowing; for
    // example, 50000000 of 100000000 reports 50.
    if (total != 0)
        ReportProgress(static_cast<int>(uint64_t{done} * 100 / total));
}

void AddTempFileOutsideTempFolder(const std::string& path)
{
    // Files inside the process's temp folder are not registered again.
    if (!IsPathInFolder(path, GetProcessTempFolder()))
        AddTempFile(path);
}
