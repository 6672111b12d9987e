// The document's commands and the document's parts they use (Save As, Recheck Page, the typed
// address, the site properties).
#include "app/DocCommands.h"

#include <algorithm>
#include <filesystem>

#include "app/CommandRegistry.h"
#include "app/CoolBarDecisions.h"
#include "app/DialogDecisions.h"
#include "app/DocumentSeams.h"
#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "app/ScriptServices.h"
#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/ErrorLine.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/Utf8.h"
#include "maps/SiteMap.h"
#include "maps/XslExport.h"
#include "maps/sourceview/SourceViewUrl.h"
#include "platform/AsciiCase.h"
#include "platform/Url.h"
#include "platform/browser/BrowserEngine.h"

namespace {

// The icons ReportError is given here: the error icon for a failed Save As or Recheck Page, the
// warning icon for a failed scheduler operation, the information icon for a failed export.
constexpr unsigned kIconError = 0x10;
constexpr unsigned kIconWarning = 0x30;
constexpr unsigned kIconInformation = 0x40;
// OK and Cancel with the question icon, and with the warning icon.
constexpr unsigned kAskOkCancel = 0x21;
// Rebuild's question uses the warning pair; Publish's question about unsaved changes uses the
// question pair.
constexpr unsigned kWarnOkCancel = 0x31;
// The answer ReportError and ShowReportText give for OK; any other answer, Cancel included, counts
// as not confirmed.
constexpr int kAnswerOk = 1;
// String table ids: the Save As filter text, the status text while a rechecked map is saved, and
// Publish's question about unsaved changes.
constexpr uint32_t kIdsSaveAsFilter = 40008;
constexpr uint32_t kIdsDocSaving = 40033;
constexpr uint32_t kIdsPublishUnsaved = 40154;
// The error whose report asks before a Rebuild starts.
constexpr uint32_t kErrorRebuild = 0xE002A;
// Update and Rebuild need a map crawl's scope; Recheck Page and the known-page lookup need a
// check's scope; Saveable only needs a scope other than 0.
constexpr int32_t kScopeMapCrawl = 2;
constexpr int32_t kScopeCheck = 4;
// The site XML of Save As with the second type: the export's.
constexpr uint32_t kSaveAsXmlFlags = kSaveExport;
// The HTML export: the output page, its companions, the export and the site XML's link option;
// with the thumbnails when the map kind shows them.
constexpr uint32_t kExportHtmlFlags = 0x8403;
// Room for the extension in a file system's 255-byte names.
constexpr size_t kMaxSaveNameBytes = 200;

// Borrowed, not owned; null until SetDocUi runs, and every handler that needs the window then does
// nothing.
IDocUi* g_docUi = nullptr;
// The Export type last chosen, 1 (HTML) at start; OnExport stores the dialog's answer here even
// when the export then fails.
int g_exportTypeIndex = 1;

// Strips blanks only, not tabs or other white space: "  a b  " gives "a b", and an all-blank text
// gives an empty one.
std::string Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

bool Idle(const UiSnapshot& s)
{
    return OnUpdateIdleOnly(s.runState);
}

// Shared by Save, Save As, Export, Publish, Schedule Update and Properties, each of which adds its
// own seam or menu condition on top.
bool Saveable(const UiSnapshot& s)
{
    return s.hasMap && Idle(s) && s.currentMap && s.crawlScope != 0;
}

// Always returns a value, never nullopt, so every rule here decides the command's state itself.
std::optional<CommandState> State(bool enabled)
{
    return CommandState{enabled};
}

// Runs a scheduler operation: its error is reported with the warning icon.
void RunScheduler(const char* name, void (*operation)(IScriptScheduler&))
{
    // Without an installed scheduler the command does nothing and reports nothing.
    IScriptScheduler* scheduler = GetDocumentScheduler();
    if (scheduler == nullptr)
        return;
    // Only a thrown CError pointer is caught; the holder keeps it while the code is logged and the
    // report shown.
    try {
        operation(*scheduler);
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "%s: the scheduler failed %u\n", name, static_cast<unsigned>(held->GetCode()));
        held->ReportError(kIconWarning);
    }
}

// The first page of the main site; null before a check.
CPage* MainFirstPage()
{
    // Each step may be null: no web before a check, or a web without a main site or first page.
    CWeb* web = FindWeb();
    CSite* site = web != nullptr ? web->GetMainSite() : nullptr;
    return site != nullptr ? site->GetFirstPage() : nullptr;
}

} // namespace

// Pass nullptr to detach the window.
void SetDocUi(IDocUi* ui)
{
    g_docUi = ui;
}

IDocUi* GetDocUi()
{
    return g_docUi;
}

// --- pure decisions

std::string ApplyDefaultScheme(std::string_view text)
{
    if (text.empty() || text.size() > kMaxUrlLength)
        return std::string(text);
    if (std::optional<UrlParts> parts = CrackUrl(text, false); parts && parts->scheme != UrlScheme::Unknown)
        return std::string(text);
    if (text.front() == '/')
        return CreateFileUrl(text);
    if (StartsWithNoCase(text, "ftp."))
        return "ftp://" + std::string(text);
    return "http://" + std::string(text);
}

// Traced: with an empty path, the title "Home: a.b\t" loses the tab, then ".b" as its extension,
// then ':' becomes a blank, giving "Home  a"; with the path "/docs/site.qchk" the name is "site".
std::string DefaultSaveName(std::string_view title, std::string_view path)
{
    std::string name;
    if (path.empty()) {
        for (char c : title)
            if (static_cast<unsigned char>(c) >= 0x20)
                name += c;
        name = Trim(name);
    } else {
        // Only '/' separates folders here; a path without one is taken whole as the file name.
        const size_t slash = path.find_last_of('/');
        name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    // A dot counts as the extension's start only when no '/' or '\' follows it, so a title like
    // "v1.0/beta" keeps its text.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos)
        name.resize(dot);
    for (char& c : name)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            c = ' ';
    // Trimmed again because forbidden characters at either end have just become blanks.
    name = Trim(name);
    // The byte cut goes through Utf8Truncate, and the result is trimmed once more in case the cut
    // leaves a trailing blank.
    if (name.size() > kMaxSaveNameBytes)
        name = Trim(Utf8Truncate(name, kMaxSaveNameBytes));
    return name;
}

// Traced: {"Report.csv.xsl"} gives "HTML (*.htm)|*.htm*|Report (*.csv)|*.csv||"; a template
// without a dot, "Plain", gives "Plain (*.)|*.|". HTML is type 1 and templates[i] type i + 2, as
// OnExport expects.
std::string ExportFilter(const std::vector<std::string>& templates)
{
    std::string filter = "HTML (*.htm)|*.htm*|";
    for (const std::string& name : templates) {
        const size_t first = name.find('.');
        const std::string title = name.substr(0, first);
        std::string extension;
        if (first != std::string::npos) {
            const size_t second = name.find('.', first + 1);
            extension = name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        }
        filter += title + " (*." + extension + ")|*." + extension + "|";
    }
    return filter + "|";
}

std::optional<CommandState> RuleDocStartCheck(const UiSnapshot& s)
{
    return State(Idle(s) && s.hasLocation);
}

std::optional<CommandState> RuleDocCheckPage(const UiSnapshot& s)
{
    // Check Page and Check Page and Links are off while the map is shown, unlike New and Check
    // Entire Site.
    return State(Idle(s) && s.hasLocation && !s.mapShown);
}

std::optional<CommandState> RuleDocRecheckPage(const UiSnapshot& s)
{
    // Recheck Page needs a check's map, its source view shown, and an address bar text that
    // FillDocumentFacts found to be a known page.
    return State(s.hasMap && s.currentMap && Idle(s) && s.crawlScope == kScopeCheck && s.sourceViewShown &&
                 s.addressKnownPage);
}

std::optional<CommandState> RuleDocChooseRules(const UiSnapshot& s)
{
    return State(Idle(s) && s.rulesDialog);
}

std::optional<CommandState> RuleDocUpdate(const UiSnapshot& s)
{
    return State(s.hasMap && s.currentMap && Idle(s) && s.crawlScope == kScopeMapCrawl);
}

std::optional<CommandState> RuleDocSave(const UiSnapshot& s)
{
    return State(Saveable(s));
}

std::optional<CommandState> RuleDocPublish(const UiSnapshot& s)
{
    return State(Saveable(s) && s.showPublishMenu);
}

std::optional<CommandState> RuleDocScheduleUpdate(const UiSnapshot& s)
{
    return State(Saveable(s) && s.scheduler);
}

std::optional<CommandState> RuleDocViewSchedule(const UiSnapshot& s)
{
    return State(Idle(s) && s.scheduler);
}

std::optional<CommandState> RuleDocProperties(const UiSnapshot& s)
{
    return State(Saveable(s) && s.sitePropertiesSheet);
}

std::optional<CommandState> RuleDocFindPage(const UiSnapshot& s)
{
    return State(s.hasMap && Idle(s));
}

// --- the document's parts

std::optional<std::string> CMapDoc::ApplyTypedAddress()
{
    IDocUi* ui = GetDocUi();
    if (ui == nullptr || !ui->IsAddressModified())
        return std::nullopt;
    std::optional<std::string> typed = TypedAddress(ui->GetAddressText());
    if (!typed)
        return std::nullopt;
    std::string address = ApplyDefaultScheme(*typed);
    if (CBrowserControl* browser = GetBrowser()) {
        CPageHeaders discarded;
        try {
            // The load runs in the modal state, and its headers are not kept.
            ModalStateScope modal(true);
            browser->LoadUrl(discarded, address, 0);
        } catch (CError* e) {
            // The check that follows records what the address answers.
            CErrorHolder held(e);
            // The address is cut to 255 characters so the log line stays bounded.
            LogPrintf(LOG_ERRORS, "ApplyTypedAddress: loading %s failed %u\n",
                      std::string(Utf8Truncate(address, 255)).c_str(), static_cast<unsigned>(held->GetCode()));
        }
    }
    return address;
}

// While the program starts, the document counts as made without a crawl; a refused save prompt
// stops it; otherwise the result tells whether the empty build left a map.
bool CMapDoc::OnNewDocument()
{
    if (GetRunState() == kRunStarting)
        return true;
    if (!SaveModified())
        return false;
    Build(nullptr, 0);
    return HasMap();
}

// Returns true only for a document save (type 1); the XML type always returns false, so the
// document's path and title stay as they were.
bool CMapDoc::DoSaveAs()
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    IDocUi* ui = GetDocUi();
    if (map == nullptr || ui == nullptr)
        return false;
    // Without the filter text in the string table no dialog opens.
    const std::string filter(LoadStringTableText(kIdsSaveAsFilter));
    if (filter.empty())
        return false;
    std::string title;
    // Only an unsaved document offers the first page's title; a saved one offers its own file
    // name.
    if (m_path.empty())
        if (const CPage* first = MainFirstPage())
            title = first->GetShortTitle().str();
    CPrefs& prefs = GetGlobalPrefs();
    SaveDialogRequest request{filter, kSaveAsDocument, prefs.defaultDir.Get(), DefaultSaveName(title, m_path),
                              GetDocumentExtension()};
    std::optional<SaveDialogAnswer> answer = ui->RunSaveAs(request);
    if (!answer)
        return false;
    const std::filesystem::path chosen(answer->path);
    // The folder the user ended in is remembered; when the dialog gives none, the chosen file's
    // folder is used.
    prefs.RememberCurrentDirectory(answer->folder.empty() ? chosen.parent_path().string() : answer->folder);
    // Every type index other than 1 writes the site XML, and its error is reported with the chosen
    // path.
    if (answer->typeIndex != kSaveAsDocument) {
        try {
            ModalStateScope modal(true);
            map->SaveXml(answer->path, kSaveAsXmlFlags);
        } catch (CError* e) {
            CErrorHolder held(e);
            held->ReportError(kIconError, {answer->path});
        }
        return false;
    }
    if (!OnSaveDocument(answer->path))
        return false;
    // The current map is looked up again after the save; failing to show it is only logged, and
    // the save still counts.
    if (CSiteMap* saved = CSiteMap::GetCurrentMap()) {
        try {
            saved->ShowInBrowser(kNavNoHistory);
        } catch (CError* e) {
            CErrorHolder held(e);
            LogPrintf(LOG_ERRORS, "DoSaveAs: showing the map failed %u\n", static_cast<unsigned>(held->GetCode()));
        }
    }
    // Path and title change only after a successful save; "site.qchk" gives the title "site".
    SetPathName(answer->path);
    m_title = chosen.stem().string();
    return true;
}

// Returns 0 when there is no page or map, and 1 once the recheck has run, even if an error was
// reported.
int CMapDoc::RecheckPage(CPage* page)
{
    if (page == nullptr || CSiteMap::GetCurrentMap() == nullptr)
        return 0;
    ResetProgressRange();
    EnterCrawlingState();
    // The crawl's end also when something other than a CError leaves (reported by the guard).
    struct CrawlEnd {
        ~CrawlEnd()
        {
            SetProgress(0);
            LeaveCrawlingState();
            SetStatusText(" ", kStatusPaneStats);
            ResetProgressRange();
            SetStatusTextId(kIdsDone);
        }
    } end;
    try {
        // The page is marked for fetching again before the web rechecks it.
        page->SetFlag(kPageRefetch, true);
        GetWeb().RecheckPage(*page);
        if (IDocUi* ui = GetDocUi())
            ui->ViewSource(page->GetPageId(), 0, 0);
        SetStatusTextId(kIdsDocSaving);
        // Only a map that already has a file is saved; an unsaved map keeps the recheck in memory
        // only.
        if (CSiteMap* map = CSiteMap::GetCurrentMap(); map != nullptr && !map->GetMapPath().empty())
            SaveSiteMapFile(map->GetMapPath(), *map);
    } catch (CError* e) {
        CErrorHolder held(e);
        CSiteMap* map = CSiteMap::GetCurrentMap();
        held->ReportError(kIconError, {map != nullptr ? map->GetMapPath() : std::string()});
    }
    return 1;
}

void CMapDoc::ShowSiteProperties(int startPage)
{
    // Page 0 is Properties and 1 Crawling Problems, as Register passes them; any other number is
    // clamped, so 5 gives 1. Without an installed sheet nothing opens.
    if (const SitePropertiesSheet& sheet = GetSitePropertiesSheet())
        sheet(std::clamp(startPage, 0, 1));
}

// --- the handlers

int CDocCommands::ExportTypeIndex()
{
    return g_exportTypeIndex;
}

// Virtual so tests can record the crawls; without a document nothing starts and 0 is returned.
int CDocCommands::Build(const char* text, int mode)
{
    CMapDoc* document = GetMapDoc();
    return document != nullptr ? document->Build(text, mode) : 0;
}

int CDocCommands::Update(int mode)
{
    CMapDoc* document = GetMapDoc();
    return document != nullptr ? document->Update(mode) : 0;
}

// Each command gets its handler and enable rule; both Find Page commands share one handler.
void CDocCommands::Register(CCommandRegistry& registry)
{
    const CommandOwner owner = CommandOwner::Document;
    registry.Register(owner, kDocCmdNew, [this] { OnNew(); }, RuleDocStartCheck);
    registry.Register(owner, kDocCmdCheckSite, [this] { OnCheck(kModeEntireSite); }, RuleDocStartCheck);
    registry.Register(owner, kDocCmdCheckPage, [this] { OnCheck(kModeSinglePage); }, RuleDocCheckPage);
    registry.Register(owner, kDocCmdCheckPageAndLinks, [this] { OnCheck(kModePageAndLinks); }, RuleDocCheckPage);
    registry.Register(owner, kDocCmdRecheckPage, [this] { OnRecheckPage(); }, RuleDocRecheckPage);
    registry.Register(owner, kDocCmdChooseRules, [this] { OnChooseRules(); }, RuleDocChooseRules);
    registry.Register(owner, kDocCmdRebuild, [this] { OnRebuild(); }, RuleDocUpdate);
    registry.Register(owner, kDocCmdUpdate, [this] { OnUpdate(kModeUpdateChanged); }, RuleDocUpdate);
    registry.Register(owner, kDocCmdUpdateThumbs, [this] { OnUpdate(kModeUpdateThumbs); }, RuleDocUpdate);
    // The map's style has no dialog: the command is there and does nothing.
    registry.Register(owner, kDocCmdStyle, [] {}, RuleDocUpdate);
    registry.Register(owner, kDocCmdSave, [this] { OnSave(); }, RuleDocSave);
    registry.Register(owner, kDocCmdSaveAs, [this] { OnSaveAs(); }, RuleDocSave);
    registry.Register(owner, kDocCmdExport, [this] { OnExport(); }, RuleDocSave);
    registry.Register(owner, kDocCmdPublish, [this] { OnPublish(); }, RuleDocPublish);
    registry.Register(owner, kDocCmdScheduleUpdate, [this] { OnScheduleUpdate(); }, RuleDocScheduleUpdate);
    registry.Register(owner, kDocCmdViewSchedule, [this] { OnViewSchedule(); }, RuleDocViewSchedule);
    registry.Register(owner, kDocCmdProperties, [this] { OnSiteProperties(0); }, RuleDocProperties);
    registry.Register(owner, kDocCmdCrawlingProblems, [this] { OnSiteProperties(1); }, RuleDocProperties);
    registry.Register(owner, kDocCmdFindPage, [this] { OnFindPage(); }, RuleDocFindPage);
    registry.Register(owner, kDocCmdTreeFindPage, [this] { OnFindPage(); }, RuleDocFindPage);
}

void CDocCommands::OnNew()
{
    CMapDoc* document = GetMapDoc();
    IDocUi* ui = GetDocUi();
    // An automatic run never opens the wizard.
    if (document == nullptr || ui == nullptr || IsAutomaticRun())
        return;
    // The typed address is applied before the location and address text are read for the wizard's
    // start text.
    document->ApplyTypedAddress();
    const bool mapOrSource = CMapDoc::IsMapShown() || IsSourceViewUrl(ui->GetLocation());
    const PooledString* startPage = GetStartPageUrl();
    const std::string start =
        WizardStartAddress(ui->GetAddressText(), document->HasMap() && document->HasCurrentMap(), mapOrSource,
                           startPage != nullptr ? startPage->view() : std::string_view());
    const WizardAnswer answer = ui->RunCheckWizard(start);
    if (answer.result != WizardAnswer::Result::Ok)
        return;
    // Asked only now: a wizard the user cancelled leaves the check alone.
    if (!document->SaveModified())
        return;
    // The wizard's text is typed as the address bar's is.
    const std::optional<std::string> typed = TypedAddress(answer.address);
    // A wizard text that TypedAddress refuses is used unchanged.
    const std::string address = typed ? ApplyDefaultScheme(*typed) : answer.address;
    // The choice picks the mode: 0 gives 4 (entire site), 1 gives 5 (single page), 2 gives 6 (page
    // and links); the clamp keeps any other choice among these three.
    Build(address.c_str(), kModeEntireSite + std::clamp(answer.choice, 0, 2));
}

void CDocCommands::OnCheck(int mode)
{
    CMapDoc* document = GetMapDoc();
    IDocUi* ui = GetDocUi();
    if (document == nullptr || ui == nullptr)
        return;
    // A refused save prompt stops the check before the typed address is loaded.
    if (!document->SaveModified())
        return;
    const std::optional<std::string> applied = document->ApplyTypedAddress();
    if (mode == kModeEntireSite) {
        // A typed address is the start even where the browser could not show it (a 404, a
        // refused connection): the check then records that, instead of checking the page shown
        // before.
        Build(applied ? applied->c_str() : nullptr, mode);
        return;
    }
    // The page checks start from the typed address when one was applied, else from the address
    // bar's text as shown.
    const std::string text = applied ? *applied : ui->GetAddressText();
    Build(text.c_str(), mode);
}

void CDocCommands::OnRecheckPage()
{
    CMapDoc* document = GetMapDoc();
    IDocUi* ui = GetDocUi();
    if (document == nullptr || ui == nullptr || FindWeb() == nullptr)
        return;
    // Only an address that is a known link with a target page is rechecked; anything else is
    // ignored.
    const CLink link(LinkNormal, ui->GetAddressText(), nullptr);
    if (const CLink* known = link.FindKnownLink(); known != nullptr && known->GetTargetPage() != nullptr)
        document->RecheckPage(known->GetTargetPage());
}

void CDocCommands::OnRebuild()
{
    // Its construction writes the error's log line.
    const CError question(kErrorRebuild, 0, QV_SOURCE_FILE, __LINE__);
    // The rebuild starts only when the user answers OK.
    if (question.ReportError(kWarnOkCancel) == kAnswerOk)
        Update(kModeRebuild);
}

void CDocCommands::OnUpdate(int mode)
{
    Update(mode);
}

void CDocCommands::OnSave()
{
    if (CMapDoc* document = GetMapDoc())
        document->DoFileSave();
}

void CDocCommands::OnSaveAs()
{
    if (IDocUi* ui = GetDocUi())
        ui->RepaintNow();
    if (CMapDoc* document = GetMapDoc())
        document->DoSaveAs();
}

void CDocCommands::OnExport()
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    IDocUi* ui = GetDocUi();
    if (map == nullptr || ui == nullptr)
        return;
    CPrefs& prefs = GetGlobalPrefs();
    const std::vector<std::string> templates = prefs.xslExportTemplates.GetItems();
    SaveDialogRequest request{ExportFilter(templates), g_exportTypeIndex, prefs.defaultDir.Get(), "Export",
                              GetDocumentExtension()};
    std::optional<SaveDialogAnswer> answer = ui->RunExport(request);
    if (!answer)
        return;
    // The chosen type is offered again next time, whatever the export's outcome.
    g_exportTypeIndex = answer->typeIndex;
    // The path as chosen: ".." in a name is the user's ("report..csv").
    const std::string& path = answer->path;
    ResetProgressRange();
    {
        ModalStateScope modal(true);
        SetProgress(0);
        try {
            // Type 1 is the HTML export; type n from 2 uses templates[n - 2], so type 3 uses
            // templates[1], and a type past the list is reported as a missing file.
            if (answer->typeIndex <= 1) {
                // The export writes elsewhere: the map stays the document's.
                CSiteMap::ScopedPaths keep(*map);
                // The thumbnails are added to the export only when the map has them.
                map->Save(path, map->HasThumbnails() ? (kExportHtmlFlags | kSaveThumbnails) : kExportHtmlFlags, 0);
            } else {
                const size_t entry = static_cast<size_t>(answer->typeIndex) - 2;
                if (entry >= templates.size())
                    throw new CFileNotFoundError(QV_SOURCE_FILE, __LINE__);
                ExportWithXsl(path, prefs.exportReportsFolder + templates[entry]);
            }
            // While exiting, the folder is not shown; otherwise a trailing '/' is added so the
            // address names a folder: "/home/u/out/map.htm" gives "/home/u/out/".
            if (GetRunState() != kRunExiting) {
                std::string folder = std::filesystem::path(path).parent_path().string();
                if (folder.empty() || folder.back() != '/')
                    folder += '/';
                ui->Navigate(CreateFileUrl(folder));
            }
        } catch (CError* e) {
            CErrorHolder held(e);
            held->ReportError(kIconInformation, {path});
        }
        // Progress is cleared inside the modal state, and the range reset only after that state
        // ends.
        SetProgress(0);
    }
    ResetProgressRange();
}

void CDocCommands::OnPublish()
{
    CMapDoc* document = GetMapDoc();
    if (document == nullptr)
        return;
    // A modified document must be confirmed and saved first: a never-saved one through Save As,
    // any other in place. A cancel or failed save stops Publish, and so does Save As with the XML
    // type, which returns false.
    if (document->IsModified()) {
        if (ShowReportText(std::string(LoadStringTableText(kIdsPublishUnsaved)), kAskOkCancel) != kAnswerOk)
            return;
        const bool saved = document->GetPathName().empty() ? document->DoSaveAs()
                                                           : document->OnSaveDocument(document->GetPathName());
        if (!saved)
            return;
    }
    document->Publish("");
}

void CDocCommands::OnScheduleUpdate()
{
    // A scheduler error is logged under this name and reported with the warning icon.
    RunScheduler("ScheduleDocument", [](IScriptScheduler& scheduler) { scheduler.ScheduleDocument(); });
}

void CDocCommands::OnViewSchedule()
{
    RunScheduler("ShowTaskList", [](IScriptScheduler& scheduler) { scheduler.ShowTaskList(true); });
}

void CDocCommands::OnSiteProperties(int startPage)
{
    if (CMapDoc* document = GetMapDoc())
        document->ShowSiteProperties(startPage);
}

void CDocCommands::OnChooseRules()
{
    // Without an installed rules dialog the command does nothing.
    if (const RulesDialogAction& dialog = GetRulesDialog())
        dialog();
}

void CDocCommands::OnFindPage()
{
    if (IDocUi* ui = GetDocUi())
        ui->RunFindPage();
}

// Reads snapshot.currentMap and snapshot.crawlScope, so those must be filled first; the known-page
// lookup runs only under the conditions RuleDocRecheckPage also needs and with a non-empty address
// text, so addressKnownPage stays false otherwise.
void FillDocumentFacts(UiSnapshot& snapshot, const std::string& location, const std::string& addressText)
{
    snapshot.hasLocation = !location.empty();
    snapshot.sourceViewShown = IsSourceViewUrl(location);
    snapshot.addressKnownPage = false;
    if (snapshot.sourceViewShown && snapshot.currentMap && snapshot.crawlScope == kScopeCheck && FindWeb() != nullptr &&
        !addressText.empty()) {
        const CLink link(LinkNormal, addressText, nullptr);
        const CLink* known = link.FindKnownLink();
        snapshot.addressKnownPage = known != nullptr && known->GetTargetPage() != nullptr;
    }
    snapshot.sitePropertiesSheet = static_cast<bool>(GetSitePropertiesSheet());
    snapshot.rulesDialog = static_cast<bool>(GetRulesDialog());
    snapshot.scheduler = GetDocumentScheduler() != nullptr;
}
