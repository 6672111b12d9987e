// The document: checks, updates, open, save and publish without a window.
#include "app/MapDoc.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/RecentFiles.h"
#include "app/publish/PublishCredentials.h"
#include "app/publish/PublishDialogSeam.h"
#include "crawl/BrowserControl.h"
#include "crawl/Crawler.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/ErrorLine.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/TempFiles.h"
#include "foundation/WorkerThread.h"
#include "foundation/Utf8.h"
#include "maps/MapStyle.h"
#include "maps/SiteMap.h"
#include "platform/AsciiCase.h"
#include "platform/DocumentLock.h"
#include "platform/browser/BrowserEngine.h"

namespace {

// Icon bits for the box type that ReportError and ShowReportText take.
constexpr unsigned kIconError = 0x10;
constexpr unsigned kIconWarning = 0x30;
// Ids for the string table and message table; the 0xE... values are the error codes given to
// CWarning and CMsgError.
constexpr uint32_t kIdsUntitled = 61443;
constexpr uint32_t kIdsDocOpening = 40032;
constexpr uint32_t kIdsDocSaving = 40033;
constexpr uint32_t kErrorNoPublishing = 0xE0015;
constexpr uint32_t kErrorPublishFailed = 0xE001B;
// Build cuts error texts to this many bytes with Utf8Truncate before logging them.
constexpr size_t kMaxLoggedText = 255;
constexpr uint32_t kIdsAskToSave = 61699;
constexpr uint32_t kIdsRunHoldsDocument = 40907;
// The question to save: question icon, Yes, No and Cancel; the answers.
constexpr unsigned kAskToSaveStyle = 0x23;
// Answers of the save question: Cancel makes SaveModified refuse, Yes saves, and any other answer
// goes on without saving.
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;

// Points at the most recently constructed CMapDoc; a destructor clears it only if it still points
// at that document.
CMapDoc* g_document = nullptr;
// Empty until SetPublishingService is called; Publish then reports kErrorNoPublishing and posts
// nothing.
PublishingService g_publishing;

// The upload of a publish, on its own thread; the run state's Stop reaches it through Abort.
class CPublishThread : public CWorkerThread {
public:
    // Keeps references only, so request and result must outlive the worker; Publish declares both
    // before the try block that owns the worker.
    CPublishThread(const PublishRequest& request, PublishResult& result) : m_request(request), m_result(result) {}

protected:
    // The progress callback turns bytes into percent (30 of 120 gives 25); a total of 0 reports
    // 100 and avoids dividing by zero.
    void Run() override
    {
        m_result = g_publishing(
            m_request,
            [](uint64_t done, uint64_t total) {
                SetProgress(total == 0 ? 100 : static_cast<int>(done * 100 / total));
            },
            [this] { return m_abort.load(); });
    }
    // Sets the atomic flag that the service's abort callback polls, so Abort can come while Run's
    // thread is working.
    void Abort() override { m_abort = true; }

private:
    const PublishRequest& m_request;
    PublishResult& m_result;
    std::atomic<bool> m_abort{false};
};

// Empty without a browser; Build then has no default start and IsMapShown answers false.
std::string CurrentBrowserAddress()
{
    CBrowserControl* browser = GetBrowser();
    return browser != nullptr ? browser->GetCurrentURL() : std::string();
}

// Ends an open or save: the freed memory goes back to the system and the status is idle again.
void EndDocumentStep(int modalPrevious)
{
    ::malloc_trim(0);
    SetProgress(0);
    LeaveModalState(modalPrevious);
    SetStatusTextId(kIdsDone);
    ResetProgressRange();
}

} // namespace

// The folder of the map's page, for example "/s/map/index.htm" gives "/s/map"; an empty page path
// gives "", which RefusedPublishFolder refuses.
std::string PublishFolder(const std::string& pagePath)
{
    return pagePath.empty() ? std::string() : std::filesystem::path(pagePath).parent_path().string();
}

// Returns the refusal text, or "" when publishing from folder is allowed.
std::string RefusedPublishFolder(const std::string& folder)
{
    if (folder.empty())
        return "The map has no folder to publish. Save the check first.";
    // Without a temporary folder, or with an empty one, only the empty-folder check applies.
    std::optional<std::string> temporary = FindProcessTempFolder();
    if (temporary && !temporary->empty()) {
        std::string base = *temporary;
        // Appending "" adds a trailing separator, so with base "/tmp/k/" both "/tmp/k" and
        // "/tmp/k/map" start with base and are refused.
        std::string inside = (std::filesystem::path(folder) / "").string();
        if (inside.rfind(base, 0) == 0)
            return "The check is not saved yet: its map files are only in the program's temporary folder. Save the "
                   "check first.";
    }
    return {};
}

void SetPublishingService(PublishingService service)
{
    g_publishing = std::move(service);
}

CMapDoc* GetMapDoc()
{
    return g_document;
}

// Registers itself as the process document; the title starts as the string table's untitled text.
CMapDoc::CMapDoc() : m_title(LoadStringTableText(kIdsUntitled))
{
    g_document = this;
}

CMapDoc::~CMapDoc()
{
    if (g_document == this)
        g_document = nullptr;
}

bool CMapDoc::HasCurrentMap() const
{
    return CSiteMap::GetCurrentMap() != nullptr;
}

// m_path must be set before FollowPathWithLock, which reads it to take or keep the lock.
void CMapDoc::SetPathName(const std::string& path)
{
    m_path = path;
    m_title = std::filesystem::path(path).filename().string();
    AddToRecentFileList(path);
    FollowPathWithLock();
}

// Clearing the path makes FollowPathWithLock release any lock.
void CMapDoc::ResetDocument()
{
    m_path.clear();
    m_modified = false;
    m_title = std::string(LoadStringTableText(kIdsUntitled));
    FollowPathWithLock();
}

void CMapDoc::HoldDocumentLock(bool hold)
{
    m_holdLock = hold;
    FollowPathWithLock();
}

bool CMapDoc::HoldsDocumentLock() const
{
    // An unsaved document, with an empty path, never counts as holding a lock.
    return !m_path.empty() && HoldsLockOf(m_path);
}

bool CMapDoc::HoldsLockOf(const std::string& path) const
{
    // The lock counts only when it is taken for this very path, compared through LockPathOf(path,
    // true).
    return m_lock && m_lock->IsTaken() && m_lock->GetLockPath() == CDocumentLock::LockPathOf(path, true);
}

// Keeps the rule that m_lock is set only while locking is on, the path is not empty, and the lock
// is for m_path; a matching lock is kept, any other is replaced.
void CMapDoc::FollowPathWithLock()
{
    if (!m_holdLock || m_path.empty()) {
        m_lock.reset();
        return;
    }
    if (HoldsLockOf(m_path))
        return;
    // Released before the new Take, so after Held or Failed no lock of the previous path stays.
    m_lock.reset();
    auto lock = std::make_unique<CDocumentLock>();
    switch (lock->Take(m_path)) {
    case CDocumentLock::Result::Taken:
        m_lock = std::move(lock);
        break;
    case CDocumentLock::Result::Held:
        // Taken again before the next save, which is refused while the other run holds it.
        LogPrintf(LOG_ERRORS, "CMapDoc: another run holds %s\n", m_path.c_str());
        break;
    case CDocumentLock::Result::Failed:
        LogPrintf(LOG_ERRORS, "CMapDoc: no lock for %s (errno %d)\n", m_path.c_str(), lock->GetErrno());
        break;
    }
}

// Crawls from the given text, else the shown map's start page, else the browser's address; returns
// 1 when a crawl ran, even if the crawler reported an error, and 0 when there was no start.
int CMapDoc::Build(const char* text, int mode)
{
    int result = 0;
    ResetProgressRange();
    EnterCrawlingState();
    // SetModifiedFlag first records the restart state with the old path; only then does
    // ResetDocument clear path, title and lock.
    SetModifiedFlag(false);
    ResetDocument();
    m_crawlError = 0;
    try {
        std::string start = CurrentBrowserAddress();
        if (text != nullptr) {
            std::string_view given(text);
            // Text in the system code page is UTF-8 here.
            if (!StartsWithNoCase(given, "javascript:") && !StartsWithNoCase(given, "jscript:"))
                start = given;
        } else if (IsMapShown() && HasCurrentMap()) {
            if (const PooledString* first = GetStartPageUrl(); first != nullptr && !first->empty())
                start = first->str();
        }
        if (!start.empty()) {
            CCrawler crawler(start);
            crawler.Crawl(mode);
            m_crawlError = crawler.GetReportedError();
            result = 1;
        }
    } catch (CError* e) {
        CErrorHolder held(e);
        int shown = held->ReportError(kIconError);
        std::string own(Utf8Truncate(held->GetText(), kMaxLoggedText));
        LogPrintf(LOG_ERRORS, "CMapDoc::Build caught CError %s ret=%d\n", own.c_str(), shown);
        // The caught code is kept so that callers see in m_crawlError why the crawl ended.
        m_crawlError = held->GetCode();
    } catch (const std::exception& e) {
        CMsgError error(e, QV_SOURCE_FILE, __LINE__);
        int shown = error.ReportError(kIconError);
        std::string own(Utf8Truncate(error.GetText(), kMaxLoggedText));
        LogPrintf(LOG_ERRORS, "CMapDoc::Build  caught CException %s ret=%d\n", own.c_str(), shown);
        m_crawlError = error.GetCode();
    }
    LeaveCrawlingState();
    // Set even when the crawl failed or never started.
    m_hasMap = 1;
    ResetProgressRange();
    // Marked as modified so that SaveModified asks before closing, but not while the program is
    // exiting.
    if (GetRunState() != kRunExiting)
        SetModifiedFlag(true);
    return result;
}

// Crawls the current map again from its start page; returns 0 without a map or without a start
// page.
int CMapDoc::Update(int mode)
{
    if (!HasCurrentMap())
        return 0;
    int result = 0;
    m_crawlError = 0;
    ResetProgressRange();
    EnterCrawlingState();
    try {
        if (const PooledString* first = GetStartPageUrl(); first != nullptr && !first->empty()) {
            CCrawler crawler(first->str());
            crawler.Crawl(mode);
            m_crawlError = crawler.GetReportedError();
            result = 1;
        }
    } catch (CError* e) {
        // The crawler reported it already.
        CErrorHolder held(e);
        m_crawlError = held->GetCode();
        LogPrintf(LOG_ERRORS, "Crawl failed\n");
    }
    LeaveCrawlingState();
    ResetProgressRange();
    // The crawl may leave no map: the document is then unmodified and has no map, so nothing asks
    // to save it.
    if (HasCurrentMap()) {
        SetModifiedFlag(true);
    } else {
        SetModifiedFlag(false);
        m_hasMap = 0;
    }
    return result;
}

// Refused while exiting; the modal state taken here is given back by EndDocumentStep whether the
// load worked or threw.
bool CMapDoc::OnOpenDocument(const std::string& path)
{
    if (GetRunState() == kRunExiting)
        return false;
    ResetProgressRange();
    int previous = EnterModalState(true);
    SetProgress(0);
    SetStatusTextId(kIdsDocOpening);
    bool result = false;
    try {
        CSiteMap* map = LoadSiteMapFile(path);
        // When the map cannot be shown directly, a temporary copy is written and shown.
        if (!map->ShowInBrowser(0))
            map->SaveTempAndShow(kTempCopyOfDocument);
        SetProgress(100);
        SetPathName(path);
        // Cleared after SetPathName, so the freshly opened document does not count as modified.
        m_modified = false;
        m_hasMap = 1;
        SaveRestartState();
        result = true;
    } catch (CError* e) {
        CErrorHolder held(e);
        held->ReportError(kIconError, {path});
    }
    EndDocumentStep(previous);
    return result;
}

// Returns false without a map. When the lock of path cannot be taken for another reason than Held,
// the save goes on without a lock.
bool CMapDoc::OnSaveDocument(const std::string& path)
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    if (map == nullptr)
        return false;
    // The window writes a document only under its lock: never over a scheduled run's result.
    std::unique_ptr<CDocumentLock> saveLock;
    if (m_holdLock && !HoldsLockOf(path)) {
        saveLock = std::make_unique<CDocumentLock>();
        const CDocumentLock::Result taken = saveLock->Take(path, true);
        if (taken == CDocumentLock::Result::Held) {
            ShowReportText(FormatStringTableText(kIdsRunHoldsDocument, path.c_str()), kIconWarning);
            return false;
        }
        if (taken != CDocumentLock::Result::Taken)
            saveLock.reset();
    }
    ResetProgressRange();
    int previous = EnterModalState(true);
    SetProgress(0);
    SetStatusTextId(kIdsDocSaving);
    bool result = false;
    try {
        // A document opened through a symbolic link is saved where the link points; the link
        // stays.
        std::string target = path;
        std::error_code ec;
        // Without an error, canonical follows the link; otherwise target stays path. SetPathName
        // still gets path, so the title and the recent list show the link.
        if (std::filesystem::is_symlink(path, ec)) {
            std::filesystem::path resolved = std::filesystem::canonical(path, ec);
            if (!ec)
                target = resolved.string();
        }
        // Set first and cleared only when the document was written but its report pages failed.
        m_savedReport = true;
        SaveSiteMapFile(target, *map);
        result = true;
    } catch (CError* e) {
        CErrorHolder held(e);
        // A template error names the style's template, which caused it; any other error names the
        // document.
        if (dynamic_cast<CTemplateError*>(held.get()) != nullptr && map->GetStyle() != nullptr)
            held->ReportError(kIconError, {map->GetStyle()->GetTemplatePath()});
        else
            held->ReportError(kIconError, {path});
        // The document was replaced before its pages failed: it is saved, its report is not.
        if (map->SavedDocument()) {
            m_savedReport = false;
            result = true;
        }
    }
    if (result) {
        SetProgress(100);
        // Moved in before SetPathName, so FollowPathWithLock finds the lock for path and keeps it
        // instead of taking it again. After a failed save the old lock stays.
        if (saveLock)
            m_lock = std::move(saveLock);
        SetPathName(path);
        m_modified = false;
        SaveRestartState();
    }
    EndDocumentStep(previous);
    return result;
}

// With no site given, the dialog supplies site and password; a cancelled dialog returns false
// without a message. The folder comes from the map's page path and must pass RefusedPublishFolder.
bool CMapDoc::Publish(const std::string& site)
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    if (map == nullptr)
        return false;
    PublishRequest request;
    request.site = site;
    if (site.empty()) {
        // The automatic run never asks for a site: without a name nothing is posted.
        const PublishDialog& dialog = GetPublishDialog();
        if (IsAutomaticRun() || !dialog) {
            CWarning(kErrorPublishFailed, QV_SOURCE_FILE, __LINE__).ReportError(kIconWarning, {site});
            return false;
        }
        std::optional<PublishChoice> choice = dialog();
        if (!choice)
            return false;
        request.site = choice->site;
        request.password = choice->password;
    }
    if (!g_publishing) {
        CWarning(kErrorNoPublishing, QV_SOURCE_FILE, __LINE__).ReportError(kIconWarning, {request.site});
        return false;
    }
    request.folder = PublishFolder(map->GetPagePath());
    if (std::string refusal = RefusedPublishFolder(request.folder); !refusal.empty()) {
        CMsgError(refusal, kErrorPublishFailed, QV_SOURCE_FILE, __LINE__).ReportError(kIconWarning, {request.site});
        return false;
    }

    PublishResult result;
    try {
        ResetProgressRange();
        ModalStateScope modal;
        SetProgress(0);
        CPublishThread worker(request, result);
        // The worker ends with the try block, while request and result, declared outside it, stay
        // valid for it.
        CWorkerThread::RunThread(worker, -1);
        SetProgress(0);
    } catch (CError* e) {
        // The worker could not run, or the service failed outside its own reporting.
        CErrorHolder held(e);
        held->ReportError(kIconWarning, {request.site});
        return false;
    }
    if (result.ok)
        return true;
    // The password is masked in the text so that it shows in neither the log nor the message.
    const std::string text = MaskPassword(result.text, request.password);
    // A stopped upload is only logged, since the stop was asked for.
    if (result.stopped) {
        LogPrintf(LOG_ERRORS, "CMapDoc::Publish: stopped after %llu files\n", static_cast<unsigned long long>(result.files));
        return false;
    }
    if (result.unavailable) {
        LogPrintf(LOG_ERRORS, "CMapDoc::Publish: %s\n", text.c_str());
        CWarning(kErrorNoPublishing, QV_SOURCE_FILE, __LINE__).ReportError(kIconWarning, {request.site});
        return false;
    }
    CMsgError error(text, kErrorPublishFailed, QV_SOURCE_FILE, __LINE__);
    error.ReportError(kIconWarning, {request.site});
    return false;
}

// SaveRestartState clears m_modified when a map exists, so the requested value is assigned after
// it.
void CMapDoc::SetModifiedFlag(bool modified)
{
    SaveRestartState();
    m_modified = modified;
}

// Skipped in the automatic run or without preferences. An empty m_path is stored as an empty site
// file, which OpenRestartDocument later opens as an unsaved check.
void CMapDoc::SaveRestartState()
{
    if (IsAutomaticRun() || !HasGlobalPrefs())
        return;
    CPrefs& prefs = GetGlobalPrefs();
    prefs.restartUrl = CurrentBrowserAddress();
    if (CSiteMap* map = CSiteMap::GetCurrentMap()) {
        prefs.restartSiteFile = m_path;
        prefs.restartStateFile = map->GetMapPath();
        m_modified = false;
    } else {
        prefs.restartSiteFile = "";
        prefs.restartStateFile = "";
    }
}

// All three values are read first, because OnOpenDocument calls SaveRestartState and overwrites
// them. The stored address is opened only with a visible view, when it is not empty, and when the
// program is not exiting.
void CMapDoc::RestoreRestartState()
{
    CPrefs& prefs = GetGlobalPrefs();
    std::string stateFile = prefs.restartStateFile.Get();
    std::string siteFile = prefs.restartSiteFile.Get();
    // Read first: opening the document records the address it shows.
    std::string restartUrl = prefs.restartUrl.Get();
    OpenRestartDocument(stateFile, siteFile);
    if (IBrowserView* view = GetVisibleView(); view != nullptr && !restartUrl.empty() && GetRunState() != kRunExiting)
        view->NavigateUrl(restartUrl, 0);
}

// An empty state file does nothing. With a site file the document takes that path (title, recent
// list, lock); without one it stays unsaved and modified under its earlier title, so a save asks
// for a name.
void CMapDoc::OpenRestartDocument(const std::string& stateFile, const std::string& siteFile)
{
    if (!stateFile.empty()) {
        std::string title = m_title;
        // The state file is the map's own, not a document: it is not locked.
        const bool holdLock = m_holdLock;
        m_holdLock = false;
        const bool opened = OnOpenDocument(stateFile);
        m_holdLock = holdLock;
        if (!opened) {
            // The check was not loaded: no path that a later save would write an empty check to.
            ResetDocument();
            m_hasMap = 0;
            return;
        }
        if (!siteFile.empty()) {
            SetPathName(siteFile);
        } else {
            m_modified = true;
            m_title = title;
            m_path.clear();
            FollowPathWithLock();
        }
    }
}

// True means the caller may go on. The user is asked only when a modified check with a crawl scope
// and a map exists, and never in the automatic run; Yes returns the save's result.
bool CMapDoc::SaveModified()
{
    if (IsAutomaticRun())
        return true;
    CWeb* web = FindWeb();
    if (!m_modified || web == nullptr || web->GetCrawlScope() == 0 || !HasCurrentMap())
        return true;
    std::string question = FillInserts(LoadStringTableText(kIdsAskToSave), {m_title});
    int answer = ShowReportText(question, kAskToSaveStyle);
    if (answer == kAnswerCancel)
        return false;
    if (answer == kAnswerYes)
        return DoFileSave();
    return true;
}

// An unsaved document, with an empty path, goes through DoSaveAs.
bool CMapDoc::DoFileSave()
{
    if (m_path.empty())
        return DoSaveAs();
    return OnSaveDocument(m_path);
}

// True when the browser's address contains the map page's address without its map extension (from
// the preferences, else ".htm"), ignoring ASCII case; with ".htm", ".../map.htm" becomes
// ".../map", so ".../MAP.HTM" matches too.
bool CMapDoc::IsMapShown()
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    std::string shown = CurrentBrowserAddress();
    if (map == nullptr || shown.empty() || map->GetPagePath().empty())
        return false;
    std::string pagePath = std::filesystem::absolute(map->GetPagePath()).lexically_normal().string();
    CLink page(LinkLocalFile, pagePath, nullptr);
    std::string address = page.GetAbsoluteUrl().str();
    std::string extension = HasGlobalPrefs() ? GetGlobalPrefs().mapExtension.Get() : std::string(".htm");
    // Stripped only when the address ends with the extension exactly; this comparison is
    // case-sensitive.
    if (!extension.empty() && address.size() >= extension.size() &&
        address.compare(address.size() - extension.size(), extension.size(), extension) == 0)
        address.resize(address.size() - extension.size());
    CLink shownLink(LinkNormal, shown, nullptr);
    std::string shownAddress = shownLink.GetAbsoluteUrl().str();
    return LowerAsciiCopy(shownAddress).find(LowerAsciiCopy(address)) != std::string::npos;
}
