// The document's commands: starting checks (New, the check commands, the typed address), Rebuild
// and the updates, Recheck Page, Save As, Export, the Publish command's save, Find Page, the site
// properties, the rule options and the scheduler. The enable rules are pure functions of the
// UiSnapshot; the handlers reach the window only through IDocUi, which the main window implements
// and tests fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/UiSnapshot.h"

class CCommandRegistry;
class CPage;

// The document's command ids.
enum DocCommandId : uint32_t {
    kDocCmdNew = 57600,
    kDocCmdCheckSite = 32827,
    kDocCmdCheckPage = 32889,
    kDocCmdCheckPageAndLinks = 32905,
    kDocCmdRecheckPage = 32888,
    kDocCmdChooseRules = 32904,
    kDocCmdRebuild = 32790,
    kDocCmdUpdate = 32815,
    kDocCmdUpdateThumbs = 32884,
    kDocCmdStyle = 32785,
    kDocCmdSave = 57603,
    kDocCmdSaveAs = 57604,
    kDocCmdExport = 32833,
    kDocCmdPublish = 32837,
    kDocCmdScheduleUpdate = 32841,
    kDocCmdViewSchedule = 32879,
    kDocCmdProperties = 32819,
    kDocCmdCrawlingProblems = 32839,
    kDocCmdFindPage = 32902,
    kDocCmdTreeFindPage = 32903,
};

// The check modes the commands start.
inline constexpr int kModeUpdateChanged = 2;
inline constexpr int kModeRebuild = 3;
inline constexpr int kModeEntireSite = 4;
inline constexpr int kModeSinglePage = 5;
inline constexpr int kModePageAndLinks = 6;
inline constexpr int kModeUpdateThumbs = 8;

// What a save dialog is opened with and what it answers.
struct SaveDialogRequest {
    std::string filter;    // "desc|pattern|...||"
    int typeIndex = 1;     // from 1
    std::string folder;    // the folder shown first; empty: the dialog's own
    std::string name;      // the file name offered
    std::string extension; // the default extension with its dot
};
struct SaveDialogAnswer {
    std::string path;
    int typeIndex = 1;
    std::string folder; // the folder the user ended in
};

// The answers of the check wizard.
struct WizardAnswer {
    enum class Result { Ok, Cancel, Failed } result = Result::Cancel; // Failed: reported already
    std::string address;
    int choice = 0; // 0 entire site, 1 single page, 2 page and links
};

// The window as the document's commands see it.
class IDocUi {
public:
    virtual ~IDocUi() = default;
    // The embedded browser's current location; empty when it shows nothing.
    virtual std::string GetLocation() const = 0;
    // The cool bar's address text and whether the user edited it since it was last set.
    virtual std::string GetAddressText() const = 0;
    virtual bool IsAddressModified() const = 0;
    virtual void RepaintNow() = 0;
    // The web view opens an address (UTF-8).
    virtual void Navigate(const std::string& address) = 0;
    // The web view shows a page's annotated source with the marker at (line, column).
    virtual void ViewSource(int32_t pageId, int32_t line, int32_t column) = 0;
    // The dialogs, modal. The wizard's Choose Rules runs the rules seam.
    virtual WizardAnswer RunCheckWizard(const std::string& startText) = 0;
    virtual std::optional<SaveDialogAnswer> RunSaveAs(const SaveDialogRequest& request) = 0;
    virtual std::optional<SaveDialogAnswer> RunExport(const SaveDialogRequest& request) = 0;
    virtual void RunFindPage() = 0;
};

// The window of the document's commands (borrowed; null: none, the commands that need it do
// nothing).
void SetDocUi(IDocUi* ui);
IDocUi* GetDocUi();

// --- pure decisions

// The scheme the system guesses for a typed address: a scheme CrackUrl knows stays; an absolute
// path becomes its file address; "www." gets "http://", "ftp." "ftp://", anything else "http://".
// An empty text, and one longer than an address may be, stays as typed.
std::string ApplyDefaultScheme(std::string_view text);

// The file name Save As offers: the title (without a path) or the path's file name, without
// control characters, extension and the characters " * / : < > ? \ | (each a blank), trimmed and
// cut to a length every file system takes.
std::string DefaultSaveName(std::string_view title, std::string_view path);

// The Export dialog's filter: the HTML type, then one type per "name.extension.xsl" template.
std::string ExportFilter(const std::vector<std::string>& templates);

// The enable rules.
std::optional<CommandState> RuleDocStartCheck(const UiSnapshot& s);   // New, Check Entire Site
std::optional<CommandState> RuleDocCheckPage(const UiSnapshot& s);    // Check Page (and Links)
std::optional<CommandState> RuleDocRecheckPage(const UiSnapshot& s);
std::optional<CommandState> RuleDocChooseRules(const UiSnapshot& s);
std::optional<CommandState> RuleDocUpdate(const UiSnapshot& s);       // Rebuild, Update, Thumbs, Style
std::optional<CommandState> RuleDocSave(const UiSnapshot& s);         // Save, Save As, Export
std::optional<CommandState> RuleDocPublish(const UiSnapshot& s);
std::optional<CommandState> RuleDocScheduleUpdate(const UiSnapshot& s);
std::optional<CommandState> RuleDocViewSchedule(const UiSnapshot& s);
std::optional<CommandState> RuleDocProperties(const UiSnapshot& s);   // Properties, Crawling Problems
std::optional<CommandState> RuleDocFindPage(const UiSnapshot& s);

// --- the handlers

class CDocCommands {
public:
    CDocCommands() = default;
    virtual ~CDocCommands() = default;
    CDocCommands(const CDocCommands&) = delete;
    CDocCommands& operator=(const CDocCommands&) = delete;

    // Registers every command with the document as owner.
    void Register(CCommandRegistry& registry);

    void OnNew();
    // Check Entire Site, Check Page, Check Page and Links: the save prompt first.
    void OnCheck(int mode);
    void OnRecheckPage();
    void OnRebuild();
    void OnUpdate(int mode);
    void OnSave();
    void OnSaveAs();
    void OnExport();
    void OnPublish();
    void OnScheduleUpdate();
    void OnViewSchedule();
    void OnSiteProperties(int startPage);
    void OnChooseRules();
    void OnFindPage();

    // The filter index the Export dialog offers next (1 at start, kept for the process).
    static int ExportTypeIndex();

protected:
    // The document's crawls; tests record them.
    virtual int Build(const char* text, int mode);
    virtual int Update(int mode);
};

// The document commands' facts of the snapshot: whether the browser shows an address, whether it
// is a source view, whether the address bar's text is a known link with a page (looked up only
// for a source view after a check), and which seams are installed.
void FillDocumentFacts(UiSnapshot& snapshot, const std::string& location, const std::string& addressText);
