// CMapDoc: the one document of the program. The check itself lives in the process web and the
// current site map; the document knows whether a map exists, owns the title, the file path and
// the modified flag, and starts checks and updates, opens and saves site-check documents and
// publishes the map folder. This is the part that runs without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/publish/PublishRequest.h"

class CDocumentLock;
class CPage;

// What the automatic run needs of the document; tests give their own.
class IAutomaticRunDocument {
public:
    virtual ~IAutomaticRunDocument() = default;
    // Whether a current site map exists.
    virtual bool HasCurrentMap() const = 0;
    // Re-crawls from the main site's first page; 1 when a crawl ran.
    virtual int Update(int mode) = 0;
    // The code of the error the last crawl reported; 0 when none.
    virtual uint32_t GetCrawlError() const = 0;
    // Saves the check as the document at path; false after a reported failure.
    virtual bool OnSaveDocument(const std::string& path) = 0;
    // Whether the last save that saved the document also wrote its map's pages (its report);
    // false when the document was saved and the pages then failed (reported; the previous pages
    // stay).
    virtual bool SavedReport() const = 0;
    // Publishes the map folder to the named site; false after a reported failure.
    virtual bool Publish(const std::string& site) = 0;
};

// The publishing service: posts the map folder to the request's site, on a worker thread
// (progress and stop are called there). The program installs CPublishService at start-up;
// without one publishing is not available.
using PublishingService =
    std::function<PublishResult(const PublishRequest& request, const PublishProgress& progress, const PublishStop& stop)>;
void SetPublishingService(PublishingService service);

class CMapDoc : public IAutomaticRunDocument {
public:
    CMapDoc();
    ~CMapDoc() override;
    CMapDoc(const CMapDoc&) = delete;
    CMapDoc& operator=(const CMapDoc&) = delete;

    // Starts a new check or map from text (null: the shown address); 1 when a crawl ran. A
    // "javascript:" or "jscript:" text never becomes the start.
    int Build(const char* text, int mode);
    int Update(int mode) override;
    uint32_t GetCrawlError() const override { return m_crawlError; }
    bool HasCurrentMap() const override;

    // Opens a site-check document; false after the failure was reported with the path (the
    // previous map stays).
    bool OnOpenDocument(const std::string& path);
    // True when the document was saved, also when its map's pages then failed (SavedReport).
    bool OnSaveDocument(const std::string& path) override;
    bool SavedReport() const override { return m_savedReport; }
    // Publishes the map folder to the named site of "Publish Sites"; without a name (not in an
    // automatic run) the Publish dialog chooses it. True only when every file arrived; a
    // failure is reported (a stop is only logged), Cancel reports nothing.
    bool Publish(const std::string& site) override;

    // Records the restart state, then sets the flag.
    void SetModifiedFlag(bool modified = true);
    bool IsModified() const { return m_modified; }
    // The three restart settings; nothing in an automatic run (a scheduled run leaves the
    // user's restart state alone).
    void SaveRestartState();
    // Opens what the restart settings name; after a failed open the document stays untitled,
    // without path or map. Then, unless exiting, the visible view goes to "RestartUrl".
    void RestoreRestartState();
    // Before the check is replaced or the program ends: when the document is modified, a crawl
    // has happened and a current map exists, asks (string 61699 with the title; Yes, No,
    // Cancel). Cancel: false; Yes: DoFileSave's result; otherwise true. An automatic run is
    // never asked (No).
    bool SaveModified();
    // Saves the document where it was opened or last saved (without a path: DoSaveAs); false
    // after a reported failure or when nothing was saved as the document.
    bool DoFileSave();
    // Whether the visible browser shows the current map's page; false without a visible view.
    static bool IsMapShown();

    // The commands' parts (DocCommands.cpp).
    // A new document: true at once while starting; otherwise, once SaveModified allowed it, a new
    // map from the browser's page (Build mode 0) and the has-map flag; false when refused.
    bool OnNewDocument();
    // Asks for a name and a type (IDocUi) and saves there: true only after a save as a site-check
    // document, which becomes the document's path and title; the site XML type writes the XML
    // and gives false. False without a current map or a window.
    bool DoSaveAs();
    // Collects the page again, shows its annotated source and saves the map to its own map path,
    // all as a crawl; 1, or 0 without a page or a current map.
    int RecheckPage(CPage* page);
    // After the user edited the address bar: its text with the scheme the system guesses, loaded
    // into the visible browser and returned; none when it was not edited or is refused.
    std::optional<std::string> ApplyTypedAddress();
    // The site-properties sheet at startPage (0 the site, 1 its crawl problems); nothing without
    // one installed.
    void ShowSiteProperties(int startPage);

    bool HasMap() const { return m_hasMap != 0; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetPathName() const { return m_path; }
    void SetPathName(const std::string& path);

    // The window holds the open document's lock (the one an automatic run takes) from open to
    // close, so that a scheduled run of the same check ends at once instead of being overwritten
    // later by a save from the window; a save onto a document another run holds is refused.
    void HoldDocumentLock(bool hold);
    // Whether the lock of the document's path is held (tests).
    bool HoldsDocumentLock() const;

private:
    // Makes the held lock follow the path: the new path's lock, none without a path.
    void FollowPathWithLock();
    bool HoldsLockOf(const std::string& path) const;
    void ResetDocument();
    void OpenRestartDocument(const std::string& stateFile, const std::string& siteFile);

    int32_t m_hasMap = 0;
    bool m_modified = false;
    std::string m_title;
    std::string m_path;
    uint32_t m_crawlError = 0;
    bool m_savedReport = true;
    bool m_holdLock = false;
    std::unique_ptr<CDocumentLock> m_lock;
};

// The folder that publishing posts: the folder of the map's page path.
std::string PublishFolder(const std::string& pagePath);
// Why the folder cannot be published (none, or the private temporary folder of an unsaved
// check); empty when it can.
std::string RefusedPublishFolder(const std::string& folder);

// The one document (null before start-up made it and after the end).
CMapDoc* GetMapDoc();
