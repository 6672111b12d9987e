// The main frame's commands and the application's (Open, About, the recent files, Exit).
#include "app/window/MainFrame.h"
#include "app/window/MapWebView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QStatusBar>

#include <sys/stat.h>

#include <filesystem>

#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/DebugDump.h"
#include "app/DocCommands.h"
#include "app/KelvorApp.h"
#include "app/RecentFiles.h"
#include "app/UiText.h"
#include "app/window/AboutDlg.h"
#include "app/window/FrameDocUi.h"
#include "app/window/LocationDlg.h"
#include "app/window/MapCoolBar.h"
#include "app/window/OptionsPages.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/StatusBridge.h"
#include "platform/Url.h"
#include "platform/browser/BrowserEngine.h"

namespace {

constexpr unsigned kIconWarning = 0x30;
constexpr uint32_t kErrorNoHelp = 0xE0002;
constexpr uint32_t kIdsOpenFilter = 40007;
constexpr uint32_t kIdsLoggingOn = 40960;
constexpr uint32_t kIdsLoggingOff = 40961;
constexpr uint32_t kIdsPerformanceOn = 40962;
constexpr uint32_t kIdsPerformanceOff = 40963;
constexpr uint32_t kIdsDumping = 40964;
constexpr uint32_t kIdsDumpComplete = 40965;

// True only when stat succeeds and the entry is a regular file, so a missing path and a directory
// both count as absent.
bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// Binds each command id to a handler and an enable rule in the frame's registry. The web view's
// commands are registered first, and the document UI is created and installed with SetDocUi before
// the document commands register. Frame-owned and application-owned commands are told apart by the
// owner tag.
void CMainFrame::RegisterCommands()
{
    CCommandRegistry& registry = *m_registry;
    using Owner = CommandOwner;
    if (m_webView)
        m_webView->RegisterCommands(registry);
    m_docUi = std::make_unique<CFrameDocUi>(*this);
    SetDocUi(m_docUi.get());
    m_docCommands = std::make_unique<CDocCommands>();
    m_docCommands->Register(registry);
    // The edit commands act on the cool bar's address box; without it they stay greyed.
    registry.Register(Owner::Frame, kCmdCopy, [this] { if (m_addressBox) m_addressBox->copy(); }, RuleCopyCut);
    registry.Register(Owner::Frame, kCmdCut, [this] { if (m_addressBox) m_addressBox->cut(); }, RuleCopyCut);
    registry.Register(Owner::Frame, kCmdPaste, [this] { if (m_addressBox) m_addressBox->paste(); }, RulePaste);
    registry.Register(Owner::Frame, kCmdUndo, [this] { if (m_addressBox) m_addressBox->undo(); }, RuleUndo);
    registry.Register(Owner::Frame, kCmdOptions, [this] { RunOptionsSheet(this); }, RuleIdleOnly);
    registry.Register(Owner::Frame, kCmdHelpTopics, [this] { OnHelpTopics(); }, RuleIdleOnly);
    // Tips are switched by writing the whole flag word: 0 clears every bit, and -1 sets every bit.
    registry.Register(Owner::Frame, kCmdNoTips, [] { GetGlobalPrefs().tipFlags = 0; }, RuleNoTips);
    registry.Register(Owner::Frame, kCmdShowTips, [] { GetGlobalPrefs().tipFlags = -1; }, RuleShowTips);
    registry.Register(Owner::Frame, kCmdDebugDump, [this] { OnDebugDump(); }, RuleAlways);
    registry.Register(Owner::Frame, kCmdLogging, [this] { OnLogging(LOG_ALL, kIdsLoggingOn, kIdsLoggingOff); },
                      RuleAlways);
    registry.Register(Owner::Frame, kCmdPerformanceLogging,
                      [this] { OnLogging(LOG_TIMINGS, kIdsPerformanceOn, kIdsPerformanceOff); }, RuleAlways);
    // Debug Command and Debug Save are registered with empty handlers, so they exist in the
    // registry and are always enabled, but running them does nothing.
    registry.Register(Owner::Frame, kCmdDebugCommand, [] {}, RuleAlways);
    registry.Register(Owner::Frame, kCmdDebugSave, [] {}, RuleAlways);
    registry.Register(Owner::Frame, kCmdToolbar, [this] {
        if (m_coolBar)
            m_coolBar->SetVisible(!m_coolBar->IsVisible());
    }, RuleToolbar);
    // Toggles by passing the current hidden state: a hidden bar is shown, and a shown bar is
    // hidden.
    registry.Register(Owner::Frame, kCmdStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
                      RuleStatusBar);
    registry.Register(Owner::Application, kCmdOpen, [this] { OnFileOpen(); }, RuleIdleOnly);
    registry.Register(Owner::Application, kCmdAbout, [this] { OnAbout(); }, RuleIdleOnly);
    registry.Register(Owner::Application, kCmdOpenLocation, [this] { OnOpenLocation(); }, RuleIdleOnly);
    // The framework's Exit asks the window to close.
    registry.Register(Owner::Application, kCmdExit, [this] { close(); }, RuleAlways);
    // The rule updates are not offered: greyed, with "Off" marked as the choice in force.
    if (QAction* off = registry.Action(kCmdRuleUpdatesOff)) {
        // ExclusiveOptional lets the group's single checked action be unchecked again. The group
        // is parented to the frame, so Qt frees it with the frame.
        auto* group = new QActionGroup(this);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        off->setCheckable(true);
        off->setChecked(true);
        group->addAction(off);
    }
}

void CMainFrame::OnFileOpen()
{
    CPrefs& prefs = GetGlobalPrefs();
    QFileDialog dialog(this, QString(), QString::fromStdString(prefs.defaultDir.Get()));
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = UiText(kIdsOpenFilter).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    // The filters come from one UI string split at ";;". The saved index is reused only while it
    // still falls inside this list; for example, a stored 3 with two filters selects nothing.
    if (m_openFilterIndex >= 0 && m_openFilterIndex < filters.size())
        dialog.selectNameFilter(filters[m_openFilterIndex]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // indexOf gives -1 when the chosen filter is not in the list, and the range check above then
    // ignores it on the next open.
    m_openFilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    prefs.RememberCurrentDirectory(dialog.directory().absolutePath().toStdString());
    // Only the first selected file is opened. The directory is remembered before the open is
    // attempted.
    if (CKelvorApp* app = GetTheApp())
        app->OpenDocumentFile(dialog.selectedFiles().front().toStdString());
}

void CMainFrame::OnAbout()
{
    RunDialogModal<CAboutDlg>(this);
}

void CMainFrame::OnOpenLocation()
{
    // The dialog edits the recent URL list and calls back with the chosen address. Without a web
    // view the choice is dropped.
    RunDialogModal<CLocationDlg>(GetGlobalPrefs().recentUrlList, [this](const std::string& address) {
        if (m_webView != nullptr)
            m_webView->Browser().NavigateUtf8(address);
    }, this);
}

// An entry counts as opened when the app returns a document, or when the path is not a document
// file name at all. Only an entry that was neither opened nor refused by the app is removed from
// the list.
void CMainFrame::OpenRecentFile(const std::string& path)
{
    CKelvorApp* app = GetTheApp();
    if (app == nullptr)
        return;
    bool refused = false;
    bool opened = false;
    try {
        opened = app->OpenDocumentFile(path, &refused) != nullptr || !IsDocumentFileName(path);
    } catch (CError*) {
        // Reported by the guard; an entry that cannot be opened leaves the list.
        RemoveFromRecentFileList(path);
        // The same error pointer goes on up after the list is updated.
        throw;
    }
    if (!opened && !refused)
        RemoveFromRecentFileList(path);
}

// Help needs the configured help file to be a regular file. Otherwise a warning names the path and
// nothing is navigated; when the file exists it is shown as a file URL in the current view, if
// there is one.
void CMainFrame::OnHelpTopics()
{
    const std::string& path = GetGlobalPrefs().helpFile;
    if (!IsRegularFile(path)) {
        ShowMessageCode(kIconWarning, kErrorNoHelp, {path});
        return;
    }
    if (IBrowserView* view = View())
        view->NavigateUrl(CreateFileUrl(path), 0);
}

// Toggles on the current global mask rather than on mask: any logging already on is switched off
// entirely. For example, Performance Logging while full logging runs turns all logging off and
// shows the performance-off text.
void CMainFrame::OnLogging(uint32_t mask, uint32_t startText, uint32_t endText)
{
    QApplication::beep();
    if (GetLogMask() != 0) {
        DisableLogging();
        SetStatusTextId(endText);
    } else {
        EnableLogging(mask);
        SetStatusTextId(startText);
    }
}

// Turns on full logging for the dump and reports its percentages through SetProgress. A CError is
// logged and freed by its holder, and the normal ending still runs. Any other exception restores
// the cursor before propagating.
void CMainFrame::OnDebugDump()
{
    EnableLogging(LOG_ALL);
    BeginWaitCursor();
    try {
        SetStatusTextId(kIdsDumping);
        WriteDebugDump([](int percent) { SetProgress(percent); });
        SetStatusTextId(kIdsDumpComplete);
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "OnDebugDump: caught error\n");
    } catch (...) {
        EndWaitCursor();
        throw;
    }
    EndWaitCursor();
    // Logging ends switched off here whatever mask was in force before the dump, and the progress
    // is reset to 0.
    DisableLogging();
    SetProgress(0);
}
