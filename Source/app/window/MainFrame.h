// CMainFrame: the program's one top-level window. It holds the menus (from the command and menu
// tables, through the command registry), a slot for the cool bar, the status bar with its
// message, progress and statistics panes, the busy dialog, and a splitter with the tree pane's
// slot and the web pane (the engine's visible view). It is the run state's view and, while it
// exists, the status sink, the message boxes' owner and the holder of the visible view; it
// restores and saves its placement, shows the first-run tips, keeps the screen saver off during
// a check and closes only as the run state allows: a close asked for inside a running operation
// (a check pumping events) ends once that operation returned.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/FrameDecisions.h"
#include "app/MainWindow.h"
#include "app/ScreenSaverGuard.h"
#include "app/window/BusyDlg.h"
#include "app/window/WebBrowserAdaptor.h"
#include "app/UiSnapshot.h"
#include "foundation/RunState.h"
#include "foundation/StatusSink.h"
#include "platform/OneShotTimer.h"

class CCommandRegistry;
class CDocCommands;
class CFrameDocUi;
class CGuiStatusSink;
class CMapCoolBar;
class CMapTreeView;
class CMapWebView;
class IMenuPresenter;
class IScriptHelp;
class IScheduleUi;
class CScheduler;
class IBrowserView;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;
struct MenuNode;

// Profile section and entries of the placement.
inline constexpr const char* kMainWindowSection = "Main Window";

class CMainFrame : public QMainWindow, public IRunStateView, public IMainWindow, public IWebViewHost {
    Q_OBJECT

public:
    // What tests replace: the busy dialog's timer, the screen-saver service and the end of the
    // event loop (null: the real ones; the end is QCoreApplication::exit).
    struct Services {
        std::unique_ptr<IOneShotTimer> busyTimer;
        std::unique_ptr<IScreenSaverInhibitor> screenSaver;
        std::function<void(int status)> endEventLoop;
    };
    explicit CMainFrame(Services services = {});
    ~CMainFrame() override;

    // IMainWindow
    void Show() override;
    void AcceptDrops() override;
    void StartTestTimer(int ms) override;
    void RequestClose(int status) override;

    // IRunStateView
    bool HasMainFrame() const override { return true; }
    void RefreshToolBar() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void SetBusyText(uint32_t stringId) override;
    void ShowBusyDialog(int delayMs) override;
    void HideBusyDialog() override;
    void ShowPaneText(uint32_t paneId, std::string_view text) override;
    void HideProgressBar() override;
    void RepaintNow() override;

    CCommandRegistry& Registry() { return *m_registry; }
    CBusyDlg& BusyDialog() { return *m_busyDialog; }
    QLabel* Pane(uint32_t paneId) const;
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QSplitter* Splitter() const { return m_splitter; }
    // The web pane: the browser's view in it, or a white page without one.
    QWidget* WebPane() const;
    CMapWebView* WebView() const { return m_webView; }
    IBrowserView* View() const;
    std::string BrowserStatusText() const override;

    // IWebViewHost
    void SetAddressText(const std::string& text) override;
    void SetWindowTitleText(const std::string& title) override;
    void ShowStatusText(const std::string& text) override;
    void SetWatchedView(bool watch) override;
    bool IsRefreshPending() const override;
    void RegenerateMap() override;
    // The top-level menu with that title ("&File"); null when none.
    QMenu* Menu(const QString& title) const;

    // The cool bar (shown or hidden by "Toolbar") and the tree pane in the splitter's column 0.
    CMapCoolBar* CoolBar() const { return m_coolBar.get(); }
    CMapTreeView* TreePane() const { return m_treePane; }
    // The cool bar's parts: its address box (a focus target and the edit commands' field) and the
    // tips' anchors (screen points; none: no tip).
    void SetAddressBox(QLineEdit* edit);
    void SetTipAnchors(std::function<std::optional<QPoint>(int tip)> anchors);

    // The state of the commands now, and their refresh from it.
    UiSnapshot TakeSnapshot() const;
    void RefreshCommands();

    // One tick of timer 10000 (the first-run tips); the timer calls it every second.
    void OnTipTimer();
    // The session ends: saves (when a person may be asked), keeps the restart state and closes
    // without questions. True when the log-out is to be cancelled.
    bool OnCommitData(bool allowsInteraction);
    // The status the close path ended the event loop with; none while the window stays.
    std::optional<int> ClosedWith() const { return m_closedWith; }
    bool IsClosePending() const { return m_closePending; }
    // The print preview's part of the close (the print view sets it).
    void SetPrintPreviewHooks(std::function<bool()> isOpen, std::function<void()> close);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReadPlacement();
    void WritePlacement();
    void CreateStatusPanes(bool visible);
    void CreateClient();
    void CreateMenus();
    void AddMenuItems(QMenu& menu, const MenuNode& node);
    void FillRecentFiles();
    void RegisterCommands();
    void UpdateTitle();
    bool MoveFocus(bool shift);
    void FinishClose();
    void OpenRecentFile(const std::string& path);
    void DropFiles(const QList<QUrl>& urls);
    // window.external of the own pages: the own-page rule, the menus and the help for the web
    // view's members; removed before the view goes.
    void InstallScriptInterface();
    void RemoveScriptInterface();

    // Handlers.
    void OnFileOpen();
    void OnAbout();
    void OnOpenLocation();
    void OnHelpTopics();
    void OnLogging(uint32_t mask, uint32_t startText, uint32_t endText);
    void OnDebugDump();

    std::unique_ptr<CCommandRegistry> m_registry;
    QPointer<CBusyDlg> m_busyDialog;
    QLabel* m_messagePane = nullptr;
    QLabel* m_statsPane = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QSplitter* m_splitter = nullptr;
    CMapWebView* m_webView = nullptr;
    std::unique_ptr<CMapCoolBar> m_coolBar;
    CMapTreeView* m_treePane = nullptr;
    QPointer<QLineEdit> m_addressBox;
    std::function<std::optional<QPoint>(int)> m_tipAnchors;
    std::function<bool()> m_previewOpen;
    std::function<void()> m_closePreview;
    QMenu* m_fileMenu = nullptr;
    QAction* m_recentAnchor = nullptr;
    std::vector<QAction*> m_recentActions;
    QTimer* m_tipTimer = nullptr;
    QTimer* m_refreshTimer = nullptr;
    std::unique_ptr<CGuiStatusSink> m_sink;
    std::unique_ptr<CScopedStatusSink> m_sinkScope;
    std::unique_ptr<CScreenSaverGuard> m_screenSaver;
    std::unique_ptr<IMenuPresenter> m_menuPresenter;
    std::unique_ptr<IScriptHelp> m_scriptHelp;
    // The scheduled checks: the window's side and the scheduler over the user's crontab.
    std::unique_ptr<IScheduleUi> m_scheduleUi;
    std::unique_ptr<CScheduler> m_scheduler;
    // The document's commands and this window as they see it.
    std::unique_ptr<CFrameDocUi> m_docUi;
    std::unique_ptr<CDocCommands> m_docCommands;
    PlacementRect m_placement;
    bool m_placementValid = false;
    bool m_startMaximised = false;
    bool m_toolbarWanted = true;
    int m_waitCursors = 0;
    int m_tipTick = 0;
    int m_openFilterIndex = 0;
    std::string m_shownTitle;
    bool m_closePending = false;
    bool m_closeWithoutQuestions = false;
    int m_closeStatus = 0;
    std::optional<int> m_closedWith;
    std::function<void(int status)> m_endEventLoop;
};
