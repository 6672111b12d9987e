// CSiteMap: the base of every map of a check, and the site-check document it is saved as.
//
// A map is made from a style after a crawl (CreateSiteMap) or read from a document, built once
// by Create, saved any number of times, and lives as the application's current map until
// another one replaces it. The kinds (the issue dashboard, the XSL maps, the picture maps)
// derive from it and override the virtual operations below; everything they share is here:
// the fields, the record, the document file, the output folder layout, the numbered temporary
// copies the web view shows, sub-map file names and the thumbnails folder.
//
// The document ("*.qchk") is one object stream whose root is the map; the map's record refers
// to the web (the whole check), the style and the page setup. Opening reads into a fresh map and
// a fresh web, validates what was read and only then lets the process web take the check over,
// so a damaged document never costs the open check. Saving writes a temporary file beside the
// target and renames it over the target once it is complete, so a failed save never costs the
// previous document.
//
// Threads: Open and Save run on a load or save worker while the user-interface thread waits
// (LoadSiteMapFile, SaveSiteMapFile, SaveTempAndShow); the current map and the copy counter
// are used only by the user-interface thread or by the worker it waits for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/browser/PageThumbnail.h"
#include "foundation/ObjStream.h"
#include "foundation/PersistentClassTable.h"
#include "foundation/Rect.h"
#include "foundation/WorkerThread.h"
#include "platform/gfx/Canvas.h"

class CMapStyle;
class CPage;
class CPageSetup;
class CReplacementFile;
class CWeb;
struct SiteXmlFacts;

// The extension of site-check documents.
inline constexpr std::string_view kDocumentExtension = ".qchk";

// Save flags: the bits of CSiteMap::Save's flags, combined by the callers.
inline constexpr uint32_t kSaveOutputPage = 0x1;     // the map's own page
inline constexpr uint32_t kSaveCompanions = 0x2;     // the picture of a picture map, report files
inline constexpr uint32_t kSaveDocument = 0x8;       // the site-check document
inline constexpr uint32_t kSaveFolderLayout = 0x10;  // output into a folder named after the document
inline constexpr uint32_t kSaveThumbnails = 0x20;    // copy the thumbnails beside the output
inline constexpr uint32_t kSaveTemporary = kMapSaveTemporary; // 0x100: temporary output
inline constexpr uint32_t kSavePreview = 0x200;      // the site XML leaves out pages above id 500
inline constexpr uint32_t kSaveExport = 0x400;
// Named combinations.
inline constexpr uint32_t kSaveStandard = 0x7F;
inline constexpr uint32_t kSaveTempCopy = 0x17F;
inline constexpr uint32_t kSaveTempCopyWithoutDocument = 0x177;
inline constexpr uint32_t kSaveTempPreview = 0x301;

// Who asks SaveTempAndShow for a copy: the crawler, or the document's open and save and the
// tree pane (whose copies of checks above 100 pages leave the document out).
inline constexpr uint32_t kTempCopyAfterCrawl = 0x100000;
inline constexpr uint32_t kTempCopyOfDocument = 0x200000;
// The browser's load flag for a temporary copy.
inline constexpr uint32_t kShowTemporaryCopy = 0x200;

// Sub-maps stop at this depth.
inline constexpr int kMaxSubMapDepth = 13;

// What the printing operations of a map share with the print view.
struct PrintInfo {
    int32_t currentPage = 1; // the page being printed
    int32_t minPage = 1;
    int32_t maxPage = 1; // the last page of the job; a kind sets it while preparing
    int32_t fromPage = 1;
    int32_t toPage = 1;
    bool preview = false;
};

class CSiteMap;

// A document read by ReadDocument: the map, which holds the web it was read into, and the
// objects of the file nobody took. Nothing of the process has changed yet.
struct SiteMapDocument {
    std::unique_ptr<CSiteMap> map;
    std::vector<std::unique_ptr<CPersistentObj>> untaken;
    // False when the map tree was damaged: its nodes were emptied and the tree is rebuilt once
    // the check is adopted.
    bool treeIntact = true;
};

class CSiteMap : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CSiteMap").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CSiteMap").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CSiteMap").standalone;

    ~CSiteMap() override;
    CSiteMap(const CSiteMap&) = delete;
    CSiteMap& operator=(const CSiteMap&) = delete;

    // The record: the web (a reference to the process web when written; read into a fresh web
    // the map holds until the check is adopted), the two option bytes, the style and, from
    // version 3, the page setup. The kinds log their own names and then run these.
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    // A read web, a valid style, and a valid page setup when there is one.
    bool IsValid() const override;
    // The web's objects, the page setup's, the map and the style's.
    uint32_t CountObjects() const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    // Builds the map from the model: once right after it was made and after it was read.
    virtual void Create() = 0;
    // The base writes what every kind shares: with kSaveDocument the document (a temporary file
    // beside path that replaces path only once complete), the paths (SetPaths, in folder layout
    // with kSaveFolderLayout), the thumbnails with kSaveThumbnails (not with kSaveTemporary).
    // Every failure is a CError (a CWriteError naming path for the document) and leaves the
    // previous document and no temporary file; with kSaveTemporary a document that fails is left
    // out and the rest goes on. The kinds run this first, then write their own pages. depth: the
    // sub-map depth (0 for a map of its own).
    virtual void Save(const std::string& path, uint32_t flags, int depth);
    // Whether the last Save replaced the document: then a failure of that save came after the
    // document was saved (its pages or report failed).
    bool SavedDocument() const { return m_savedDocument; }
    // Writes a preview into the temporary folder's "Wendlescope/TmpPreview" + "MapExtension" and
    // returns the page path. A bad HTML template is reported and becomes a CSilentError.
    virtual std::string SaveTempPreview();
    // Draws the map small (the base fills the rectangle white).
    virtual void DrawPreview(Canvas& canvas, const CanvasRect& rect);
    // The map's page rendered to HTML text; false when the kind has none.
    virtual bool GetHtmlText(std::string& text);
    virtual bool HasHtmlText() const { return false; }
    virtual void Redraw() {}
    virtual bool CanPrint() const { return true; }
    // Writes the site XML of the check (the one XML description every report reads) with the
    // site XML options of flags (maps/SiteXml.h). A failure is a CWriteError naming path; the
    // incomplete file stays and must not be transformed. With facts: what the file holds (the
    // page count and the pages with issues) as it was written.
    virtual void SaveXml(const std::string& path, uint32_t flags, SiteXmlFacts* facts = nullptr);
    // Printing, called by the print view on the root map. printable: the printable rectangle.
    virtual void BeginPrinting(PrintInfo& info, Canvas& canvas);
    virtual void PreparePrinting(PrintInfo& info);
    virtual void PreparePrintPages(PrintInfo& info, Canvas& canvas, const CanvasRect& printable);
    // The base draws the preview over the printable rectangle.
    virtual void PrintPage(int32_t page, Canvas& canvas, const CanvasRect& printable);
    virtual void EndPrinting(PrintInfo& info, Canvas& canvas);
    // The first of the option answers each map kind gives (true for the dashboard); kept for
    // the kinds' operation table, nothing reads it yet.
    virtual bool FirstReservedFlag() const { return false; }
    // Whether saving with thumbnails makes sense (the export then adds kSaveThumbnails).
    virtual bool HasThumbnails() const { return false; }
    // Whether the map's page is markup the program wrote itself (true); a kind whose page is a
    // template's output says false, and such a page gets no script bridge in the web view.
    virtual bool WritesOwnMarkup() const { return true; }
    // The map picture's rectangle; empty without a picture.
    virtual Rect32 GetPictureRect() const { return {}; }
    virtual bool HasPicture() const { return false; }

    // The map at the top of the parent chain (this map when it has no parent).
    CSiteMap* GetRootMap();
    // The map's own page setup, else the root map's, else a default one made once and kept.
    CPageSetup& GetPageSetup() const;
    // The map's own page setup; null when it has none.
    CPageSetup* FindOwnPageSetup() const { return m_pageSetup.get(); }

    CMapStyle* GetStyle() const { return m_style.get(); }
    CPage* GetStartPage() const { return m_startPage; }
    void SetStartPage(CPage* page) { m_startPage = page; }
    CSiteMap* GetParentMap() const { return m_parent; }
    void SetParentMap(CSiteMap* parent) { m_parent = parent; }
    uint8_t GetReservedFlag() const { return m_reservedFlag; }
    uint8_t GetClippedFlag() const { return m_clippedFlag; }
    void SetClippedFlag(uint8_t flag) { m_clippedFlag = flag; }
    // The last sub-map page number given out (on the root map; not stored, 0 when made).
    int32_t GetSubMapCounter() const { return m_subMapCounter; }
    void SetSubMapCounter(int32_t value) { m_subMapCounter = value; }

    // The document path and the main output page; both empty in a new map.
    const std::string& GetMapPath() const { return m_mapPath; }
    const std::string& GetPagePath() const { return m_pagePath; }
    // Map path := path with the document extension. In folder layout the page is "map.htm" in
    // the map folder (GetMapFolderPath), which is made when missing (a failure is a CWriteError
    // of the folder); otherwise the page is path with the "MapExtension" setting.
    void SetPaths(const std::string& path, bool folderLayout);
    // Puts the map path and the page path back at the end of a scope: a save elsewhere (an
    // export) leaves the map the document's.
    class ScopedPaths {
    public:
        explicit ScopedPaths(CSiteMap& map) : m_map(map), m_mapPath(map.m_mapPath), m_pagePath(map.m_pagePath) {}
        ~ScopedPaths()
        {
            m_map.m_mapPath = std::move(m_mapPath);
            m_map.m_pagePath = std::move(m_pagePath);
        }
        ScopedPaths(const ScopedPaths&) = delete;
        ScopedPaths& operator=(const ScopedPaths&) = delete;

    private:
        CSiteMap& m_map;
        std::string m_mapPath;
        std::string m_pagePath;
    };

    // The address text and the label of a page in the map's style; "" without a style.
    std::string GetPageUri(const CPage* page) const;
    std::string GetPageLabel(const CPage* page) const;

    // The thumbnails folder of the map (with its trailing "/"; empty in a new map).
    const std::string& GetThumbnailFolder() const { return m_thumbnailFolder; }
    void SetThumbnailFolder(std::string folder) { m_thumbnailFolder = std::move(folder); }
    // The address a map page uses for a page's thumbnail: the working folder's file while a
    // newer one lies there, with kSaveTemporary the file in the map's folder as an absolute
    // path, else "thumbnails/" + name. The absolute forms are file paths (the page loader reads
    // them): a page that puts one into an address makes it a file address (CreateFileUrl) first.
    std::string GetThumbnailPath(const CPage& page, uint32_t flags) const;
    // Moves or copies the thumbnails for a save to path (called by Save with kSaveThumbnails
    // and without kSaveTemporary). A failed copy throws the CWriteError of the target folder;
    // the map's folder changes only after the copies succeeded.
    void SaveThumbnails(const std::string& path, uint32_t flags);
    // After an open: the thumbnails of the map's folder, made when missing.
    void CheckThumbnails();

    // Writes a numbered copy of the map into the temporary folder ("Wendlescope/Map<N>") and
    // shows it; callerFlags is kTempCopyAfterCrawl or kTempCopyOfDocument.
    void SaveTempAndShow(uint32_t callerFlags);
    // Loads the map's page into the browser when the file exists; returns whether it did.
    bool ShowInBrowser(uint32_t loadFlags);
    // The root map's page path with number appended to its name (none for -1) and the
    // "MapExtension" extension; the folder only when asked.
    std::string GetSubMapPath(int32_t number, bool withFolder);
    // Makes, builds and saves a map of the same kind from startPage under this one and returns
    // true; nothing (false) at kMaxSubMapDepth or when the stack runs short. A failed save is a
    // CError thrown on.
    bool SaveSubMap(int32_t number, CPage* startPage, uint32_t flags, int depth);

    // Opens a document: read, validated, adopted by the process web and made current. Every
    // failure is a CReadError naming the path; before the adoption it leaves the check, the rule
    // set and the current map as they were, after it the web is empty and no map is current.
    static CSiteMap* Open(const std::string& path);
    // Reads a document from an open stream into a fresh map and web and validates it; the
    // process is left as it was. Damage is a CError (CReadError when fileName is given).
    static SiteMapDocument ReadDocument(FILE* file, std::string_view fileName = {},
                                        ObjStreamProgress progress = {});
    // The process web takes the read check over (rule set merged, index rebuilt), what nobody
    // took is freed, the tree is rebuilt when it was damaged or missing, and the map starts at
    // the main site's first page. The map stays the document's.
    static void AdoptDocument(SiteMapDocument& document);

    // The application's current map: the previous one is deleted when it is another.
    static void SetCurrentMap(std::unique_ptr<CSiteMap> map);
    static CSiteMap* GetCurrentMap();
    // Called after every change of the current map, also to none, on the thread that made it
    // (the user-interface thread or the worker it waits for); null: nobody.
    static void SetCurrentMapListener(std::function<void()> listener);

protected:
    // A new map owning style, starting at the main site's first page.
    explicit CSiteMap(std::unique_ptr<CMapStyle> style);
    // A map for reading: no style until the record is read.
    CSiteMap();

    void SetMapPath(std::string path) { m_mapPath = std::move(path); }
    void SetPagePath(std::string path) { m_pagePath = std::move(path); }

private:
    // Writes the document into document, a new temporary file beside path; true when it is
    // complete. A failure removes the file and, without kSaveTemporary, throws a CWriteError
    // naming path; with it the document is left out (false).
    bool WriteDocument(const std::string& path, uint32_t flags, CReplacementFile& document);
    // The folder layout's paths during an open: a folder that cannot be made is only logged.
    void SetPathsQuietly(const std::string& path);
    void SetFolderLayoutPaths(bool throwOnFailure);

    uint8_t m_reservedFlag = 0;
    uint8_t m_clippedFlag = 0;
    bool m_savedDocument = false;
    int32_t m_subMapCounter = 0;
    std::string m_mapPath;
    std::string m_pagePath;
    std::string m_thumbnailFolder;
    std::unique_ptr<CMapStyle> m_style;
    CPage* m_startPage = nullptr;
    CSiteMap* m_parent = nullptr;
    mutable std::unique_ptr<CPageSetup> m_pageSetup;
    // The web a document is read into, until the process web adopts it.
    std::unique_ptr<CWeb> m_readWeb;
};

// A new map of the style's kind that owns the style. A null style or a kind without a map
// class is a CInternalError; no memory is the shared CMemFullError.
std::unique_ptr<CSiteMap> CreateSiteMap(std::unique_ptr<CMapStyle> style);

// Opens a document on a load worker (no time limit) and returns the map, now current.
CSiteMap* LoadSiteMapFile(const std::string& path);
// Saves the map with kSaveStandard on a save worker (no time limit).
void SaveSiteMapFile(const std::string& path, CSiteMap& map);

// The object stream's progress: done * 100 / total to ReportProgress.
void ReportStreamProgress(uint32_t done, uint32_t total);
// The "MapExtension" setting (".htm" without settings): the extension of every map page.
std::string MapExtension();
// Registers a generated file for deletion at exit unless it lies in the process's temporary
// folder (which goes as a whole).
void AddTempFileOutsideTempFolder(const std::string& path);

// The folder of a map in folder layout: the path's folder and its file name without extension,
// every "#" and "%" of the name made "_" ("/d/a#b%c.qchk" gives "/d/a_b_c"); without the name,
// the folder without its final "/".
std::string GetMapFolderPath(std::string_view path, bool withName);
// Where a map saved to path keeps its thumbnails, with a trailing "/": "thumbnails/" in the map
// folder (folder layout) or beside the document.
std::string GetThumbnailsFolderPath(std::string_view path, bool folderLayout);
// The check's working thumbnails folder (the settings' thumbnails folder, with its "/").
std::string GetCheckThumbnailFolder();

// The workers of the document's open and save; their Abort does nothing.
class CMapLoadThread : public CWorkerThread {
public:
    explicit CMapLoadThread(std::string path) : m_path(std::move(path)) {}
    // After the run: the map it loaded (the current map).
    CSiteMap* GetMap() const { return m_map; }

protected:
    void Run() override;
    void Abort() override {}

private:
    std::string m_path;
    CSiteMap* m_map = nullptr;
};

class CMapSaveThread : public CWorkerThread {
public:
    CMapSaveThread(std::string path, CSiteMap& map, uint32_t flags, int depth = 0)
        : m_path(std::move(path)), m_map(map), m_flags(flags), m_depth(depth)
    {}

protected:
    void Run() override;
    void Abort() override {}

private:
    std::string m_path;
    CSiteMap& m_map;
    uint32_t m_flags;
    int m_depth;
};
