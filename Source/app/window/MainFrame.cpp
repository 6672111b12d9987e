// The main frame: creation, placement, panes, menus, the command refresh, the run-state view,
// focus cycling, drops and the first-run tips. Commands are in MainFrameCommands.cpp, the close
// path in MainFrameClose.cpp.
#include "app/window/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSessionManager>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>

#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/DocCommands.h"
#include "app/DocumentSeams.h"
#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "app/MenuTable.h"
#include "app/schedule/Scheduler.h"
#include "app/RecentFiles.h"
#include "app/ScreenSaverGuard.h"
#include "app/UiGuard.h"
#include "app/UiText.h"
#include "app/window/BalloonMsgWnd.h"
#include "app/window/BusyDlg.h"
#include "app/window/DBusScreenSaver.h"
#include "app/window/FrameDocUi.h"
#include "app/window/GuiStatusSink.h"
#include "app/window/MapCoolBar.h"
#include "app/window/MapTreeView.h"
#include "app/window/PropertyPages.h"
#include "app/window/MapWebView.h"
#include "app/window/MessageBox.h"
#include "app/window/PublishDlg.h"
#include "app/window/RulesDialog.h"
#include "app/window/ScheduleUi.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/MessagePumps.h"
#include "foundation/Prefs.h"
#include "foundation/ProfileSettings.h"
#include "foundation/StatusBridge.h"
#include "maps/SiteMap.h"
#include "platform/QtOneShotTimer.h"
#include "platform/browser/BrowserEngine.h"

namespace {

// The window's minimum size, also the floor of the default size that ReadPlacement picks when no
// saved placement is valid.
constexpr int kMinimumWidth = 660;
constexpr int kMinimumHeight = 400;
// The progress pane always keeps this width; the statistics pane's width stays between
// kStatsPaneWidth and kStatsPaneMaxWidth whatever its text.
constexpr int kProgressPaneWidth = 100;
constexpr int kStatsPaneWidth = 320;
constexpr int kStatsPaneMaxWidth = 480;
// The tip timer ticks once a second, and each tick is one step of OnTipTimer. The refresh timer
// re-reads the command state four times a second, but only while the window is visible.
constexpr int kTipTimerMs = 1000;
constexpr int kRefreshMs = 250;
// The tree pane and the web view each keep this minimum width once their column is open.
constexpr int kPaneMinimum = 50;
// The default passed to GetProfileInt for a missing placement entry. It goes in as uint32_t and
// ReadPlacementValue casts the result back to int32_t, so a missing entry reads back as exactly
// this value.
constexpr int32_t kNoPlacement = INT32_MIN;
constexpr uint32_t kIdsTip1Title = 40226;
constexpr uint32_t kIdsTip1Text = 40227;
constexpr uint32_t kIdsTip2Title = 40228;
constexpr uint32_t kIdsTip2Text = 40229;

// Reads one placement coordinate. The value is cast back to int32_t so that a coordinate stored as
// a negative number stays negative.
int32_t ReadPlacementValue(const char* entry)
{
    return static_cast<int32_t>(GetProfileInt(kMainWindowSection, entry, static_cast<uint32_t>(kNoPlacement)));
}

// A status pane from minWidth to maxWidth wide whatever its text, so that a long text never
// widens the window.
class CPaneLabel final : public QLabel {
public:
    // A message pane built with 0 and 0 always hints width 0, so it gets its width only from the
    // stretch factor it is added with.
    CPaneLabel(QWidget* parent, int minWidth, int maxWidth) : QLabel(parent), m_minWidth(minWidth), m_maxWidth(maxWidth)
    {
        // Plain text makes pane texts that contain markup characters show literally.
        setTextFormat(Qt::PlainText);
    }
    // Only the width is clamped. With the statistics limits, a 600-pixel text hints 480 and a
    // 200-pixel text hints 320; the height stays the text's own.
    QSize sizeHint() const override
    {
        const QSize text = QLabel::sizeHint();
        return {std::clamp(text.width(), m_minWidth, m_maxWidth), text.height()};
    }
    // The minimum equals the hint, so the layout cannot squeeze the pane below its clamped width.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_minWidth;
    int m_maxWidth;
};

// True when inner is outer itself or one of its descendants; a null on either side gives false.
// TakeSnapshot, MoveFocus and eventFilter use it to work out where the focus is.
bool Contains(const QWidget* outer, const QWidget* inner)
{
    return outer != nullptr && inner != nullptr && (outer == inner || outer->isAncestorOf(inner));
}

} // namespace

CMainFrame::CMainFrame(Services services)
{
    LogPrintf(LOG_STARTUP, "CMainFrame::OnCreate IN\n");
    setObjectName(QStringLiteral("ZentrovaWendlescope"));
    // The desktop matches the window to quorvale.desktop, its launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvale"));
    QIcon icon(QStringLiteral(":/bitmaps/10000.png"));
    setWindowIcon(icon);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    ReadPlacement();

    // Without an injected end, the event loop ends through QCoreApplication::exit with the given
    // status.
    m_endEventLoop = services.endEventLoop ? std::move(services.endEventLoop)
                                           : std::function<void(int)>([](int status) { QCoreApplication::exit(status); });
    m_registry = std::make_unique<CCommandRegistry>(this);
    // Without an injected timer, the busy dialog gets a real Qt one-shot timer.
    if (!services.busyTimer)
        services.busyTimer = CreateQtOneShotTimer();
    m_busyDialog = new CBusyDlg(this, std::move(services.busyTimer));
    // A missing "Toolbar" entry reads as 1, so the cool bar is shown by default.
    m_toolbarWanted = GetProfileInt(kMainWindowSection, "Toolbar", 1) != 0;
    // A CError thrown while the cool bar is built is logged and thrown on, so the construction of
    // the window fails.
    try {
        m_coolBar = std::make_unique<CMapCoolBar>(*this, *m_registry, [this] { RefreshCommands(); });
    } catch (CError*) {
        LogPrintf(LOG_WINDOWS, "CMainFrame::OnCreate Failed to create coolbar\n");
        throw;
    }
    m_coolBar->SetVisible(m_toolbarWanted);
    SetAddressBox(m_coolBar->AddressEdit());
    SetTipAnchors([this](int tip) { return m_coolBar->TipAnchor(tip); });
    // The panes must exist before m_sink is built further down, because the sink takes them. A
    // missing "Status Bar" entry shows the bar.
    CreateStatusPanes(GetProfileInt(kMainWindowSection, "Status Bar", 1) != 0);
    CreateClient();
    CreateMenus();
    RegisterCommands();

    m_tipTimer = new QTimer(this);
    m_tipTimer->setObjectName(QStringLiteral("timer10000"));
    // Each tick runs through RunGuarded, like the other entry points from the event loop.
    connect(m_tipTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { OnTipTimer(); }); });
    m_tipTimer->start(kTipTimerMs);
    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            RefreshCommands();
    });
    m_refreshTimer->start(kRefreshMs);
    // The snapshot records the focus and whether the clipboard holds text, so changes to either
    // refresh the commands at once instead of waiting for the timer.
    connect(qApp, &QApplication::focusChanged, this, [this] { RefreshCommands(); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { RefreshCommands(); });
    // When OnCommitData returns true, the log-out is cancelled. The manager is released in every
    // case.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (OnCommitData(manager.allowsInteraction()))
            manager.cancel();
        manager.release();
    });
    // The filter on the whole application lets eventFilter see key presses before the focused
    // widget handles them.
    qApp->installEventFilter(this);

    // Without an injected service, the guard uses the D-Bus inhibitor; RefreshCommands feeds it
    // the run state each time.
    m_screenSaver = std::make_unique<CScreenSaverGuard>(services.screenSaver ? std::move(services.screenSaver)
                                                                             : CreateDBusScreenSaverInhibitor());
    // The sink writes to the status bar, its panes and the busy dialog. m_sinkScope makes it the
    // active sink while the scope lives, and the destructor drops the scope before the sink.
    m_sink = std::make_unique<CGuiStatusSink>(
        CGuiStatusSink::Parts{statusBar(), m_messagePane, m_statsPane, m_progressBar, m_busyDialog.data()});
    m_sinkScope = std::make_unique<CScopedStatusSink>(m_sink.get());
    // The run state reaches this window through the IRunStateView methods below until the
    // destructor clears it.
    GetTheRunState().SetView(this);
    SetMessageBoxOwner(this);
    // The rule options dialog is a page of the web engine: without one Choose Rules stays greyed.
    if (!GetBrowserEngine().IsNull())
        SetRulesDialog([this] { return RunRulesDialog(this); });
    SetPublishDialog([this] { return ShowPublishDialog(this); });
    // Only the first idle call (count 0) refreshes the commands; the handler returns false every
    // time.
    SetIdleHandler([this](long count) {
        if (count == 0)
            RefreshCommands();
        return false;
    });
    // A close asked for during an operation only sets m_closePending. When the outermost operation
    // ends, FinishClose is queued so that it runs after the call stack has unwound.
    CUiOperationScope::SetOutermostEndHook([this] {
        if (m_closePending)
            QMetaObject::invokeMethod(this, [this] { FinishClose(); }, Qt::QueuedConnection);
    });
    InstallPropertySheets(this);
    // From now on the open document is held against scheduled runs of it.
    if (CMapDoc* document = GetMapDoc())
        document->HoldDocumentLock(true);
    // RefreshCommands updates the title again; the first call sets it even before any snapshot is
    // taken.
    UpdateTitle();
    RefreshCommands();
    LogPrintf(LOG_STARTUP, "CMainFrame::OnCreate OUT\n");
}

CMainFrame::~CMainFrame()
{
    // Everything that reaches this window from outside goes first: the base classes' ends still
    // change the focus.
    disconnect(qApp, nullptr, this, nullptr);
    // Clipboard changes would otherwise still call RefreshCommands on a window that is half torn
    // down.
    disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
    // Releases the lock that the constructor took on the open document.
    if (CMapDoc* document = GetMapDoc())
        document->HoldDocumentLock(false);
    // The script interface goes before the web view is deleted at the end.
    RemoveScriptInterface();
    RemovePropertySheets();
    // The global document UI is cleared only when it is still this window's, so one set by someone
    // else is left alone.
    if (GetDocUi() == m_docUi.get())
        SetDocUi(nullptr);
    // The document's commands leave the registry before m_docCommands and m_docUi, which they
    // refer to, are destroyed.
    m_registry->Unregister(CommandOwner::Document);
    m_docCommands.reset();
    m_docUi.reset();
    // The listener captured the tree pane, so it is removed before the pane is deleted.
    CSiteMap::SetCurrentMapListener(nullptr);
    m_coolBar.reset();
    // The pane drops its commands from the registry, which goes before the widgets.
    delete m_treePane;
    m_treePane = nullptr;
    // Stopped timers can no longer call OnTipTimer or RefreshCommands while the members go.
    m_tipTimer->stop();
    m_refreshTimer->stop();
    qApp->removeEventFilter(this);
    // Each global hook set in the constructor captures this, so each one is reset here.
    CUiOperationScope::SetOutermostEndHook(nullptr);
    SetIdleHandler(nullptr);
    SetPublishDialog(nullptr);
    SetMessageBoxOwner(nullptr);
    SetRulesDialog(nullptr);
    GetTheRunState().SetView(nullptr);
    // The scope refers to the sink, so it goes first.
    m_sinkScope.reset();
    m_sink.reset();
    m_screenSaver.reset();
    // Every BeginWaitCursor still open gets its restore: with two pending, the loop restores
    // twice.
    while (m_waitCursors > 0) {
        QApplication::restoreOverrideCursor();
        --m_waitCursors;
    }
    // The view before its widget's parents, and never after the engine.
    delete m_webView;
    // Clearing the pointer makes the m_webView checks in lambdas that are still reachable see no
    // view.
    m_webView = nullptr;
}

void CMainFrame::ReadPlacement()
{
    m_placement = {ReadPlacementValue("Left"), ReadPlacementValue("Top"), ReadPlacementValue("Right"),
                   ReadPlacementValue("Bottom")};
    // This size is used when there is no primary screen.
    QSize screen(1024, 768);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->availableSize();
    m_placementValid = ValidPlacement(m_placement, screen.width(), screen.height());
    // A missing "State" entry reads as 1, which StartsMaximised decides on; Show uses the result.
    m_startMaximised = StartsMaximised(GetProfileInt(kMainWindowSection, "State", 1));
    if (m_placementValid) {
        // The saved rectangle holds edges, so width and height are right minus left and bottom
        // minus top.
        setGeometry(m_placement.left, m_placement.top, m_placement.right - m_placement.left,
                    m_placement.bottom - m_placement.top);
    } else {
        // The default: most of the screen, centred.
        QSize size(std::max(kMinimumWidth, screen.width() * 4 / 5), std::max(kMinimumHeight, screen.height() * 4 / 5));
        // On a 1920x1080 screen this gives 1536x864 at (192,108). On 600x400 it gives
        // max(660,480)=660 by max(400,320)=400, bounded to 600x400, then expanded back to 660x400;
        // the position is max(0,-30)=0 by 0.
        size = size.boundedTo(screen).expandedTo(QSize(kMinimumWidth, kMinimumHeight));
        resize(size);
        move(std::max(0, (screen.width() - size.width()) / 2), std::max(0, (screen.height() - size.height()) / 2));
    }
}

void CMainFrame::CreateStatusPanes(bool visible)
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusbar59393"));
    m_messagePane = new CPaneLabel(bar, 0, 0);
    m_messagePane->setObjectName(QStringLiteral("pane0"));
    // The message pane hints width 0, so stretch 1 gives it all the space the permanent panes
    // leave.
    bar->addWidget(m_messagePane, 1);
    auto* progressPane = new QWidget(bar);
    progressPane->setObjectName(QStringLiteral("pane9100"));
    progressPane->setFixedWidth(kProgressPaneWidth);
    auto* layout = new QHBoxLayout(progressPane);
    layout->setContentsMargins(2, 1, 2, 1);
    m_progressBar = new QProgressBar(progressPane);
    m_progressBar->setObjectName(QStringLiteral("progress9100"));
    // The bar shows a percentage from 0 to 100 and stays hidden until progress is shown;
    // HideProgressBar hides it again.
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    m_progressBar->setVisible(false);
    layout->addWidget(m_progressBar);
    // Permanent widgets sit at the right of the bar, and a temporary status message does not cover
    // them.
    bar->addPermanentWidget(progressPane);
    m_statsPane = new CPaneLabel(bar, kStatsPaneWidth, kStatsPaneMaxWidth);
    m_statsPane->setObjectName(QStringLiteral("pane9101"));
    bar->addPermanentWidget(m_statsPane);
    bar->setVisible(visible);
}

void CMainFrame::CreateClient()
{
    // Column 0 holds the tree pane and column 1 the web view.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter59648"));
    m_splitter->setChildrenCollapsible(true);
    m_treePane = new CMapTreeView(m_splitter, *m_registry, [this] { RefreshCommands(); });
    m_treePane->SetPageSheets(std::make_unique<CPageSheets>(this));
    // The pane is filled whenever a map becomes current (a worker's change arrives queued).
    CSiteMap::SetCurrentMapListener([pane = QPointer<CMapTreeView>(m_treePane)] {
        if (pane)
            QMetaObject::invokeMethod(pane.data(), [pane] {
                if (pane)
                    pane->OnCurrentMapChanged();
            }, Qt::AutoConnection);
    });
    m_webView = new CMapWebView(nullptr, *this);
    // A non-zero result from OnCreate means the view failed. The view is deleted and a silent
    // error is thrown, so the window is never built without a web view.
    if (m_webView->OnCreate() != 0) {
        delete m_webView;
        m_webView = nullptr;
        throw new CSilentError(QV_SOURCE_FILE, __LINE__);
    }
    // Drops go to the window, which opens the first local file; the view would load it.
    if (QWidget* viewWidget = m_webView->Browser().Widget())
        viewWidget->setAcceptDrops(false);
    m_splitter->addWidget(m_webView);
    m_treePane->SetShowCurrentMap([this] {
        if (m_webView)
            m_webView->ShowCurrentMap();
    });
    SetPrintPreviewHooks([this] { return m_webView != nullptr && m_webView->IsPrintPreviewOpen(); },
                         [this] {
                             if (m_webView)
                                 m_webView->ClosePrintPreview();
                         });
    // Extra width on a resize goes to the web view.
    m_splitter->setStretchFactor(1, 1);
    // The tree column starts shut; dragging the split bar opens it to at least its minimum.
    m_treePane->setMinimumWidth(kPaneMinimum);
    m_webView->setMinimumWidth(kPaneMinimum);
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, false);
    // Width 0 keeps the collapsible tree column shut, and the web view takes the whole width.
    m_splitter->setSizes({0, width()});
    setCentralWidget(m_splitter);
    // This comes after the web view exists; the destructor removes it before deleting the view.
    InstallScriptInterface();
}

QWidget* CMainFrame::WebPane() const
{
    return m_webView;
}

std::string CMainFrame::BrowserStatusText() const
{
    // Without a web view the status text is empty.
    return m_webView ? m_webView->Browser().GetStatusText() : std::string();
}

IBrowserView* CMainFrame::View() const
{
    return m_webView ? m_webView->Browser().View() : nullptr;
}

void CMainFrame::SetAddressText(const std::string& text)
{
    if (m_coolBar)
        m_coolBar->SetAddress(text, false);
}

void CMainFrame::SetWindowTitleText(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}

void CMainFrame::ShowStatusText(const std::string& text)
{
    SetStatusText(text);
}

void CMainFrame::SetWatchedView(bool watch)
{
    // The cool bar gets a callback, not a number, so it reads the download count each time;
    // without a view the count is 0.
    if (m_coolBar)
        m_coolBar->SetWatchedView(watch, [this] { return m_webView ? m_webView->Browser().GetDownloadCount() : 0; });
}

bool CMainFrame::IsRefreshPending() const
{
    return m_treePane != nullptr && m_treePane->IsRefreshPending();
}

void CMainFrame::RegenerateMap()
{
    if (m_treePane)
        m_treePane->RegenerateMap();
}

void CMainFrame::CreateMenus()
{
    // The publish menu is shown only when global preferences are loaded and their flag is set.
    const bool showPublish = HasGlobalPrefs() && GetGlobalPrefs().showPublishMenu != 0;
    const MenuNode bar = MakeMainMenu(showPublish);
    // Top-level nodes that are not popups are skipped.
    for (const MenuNode& popup : bar.children) {
        if (popup.kind != MenuNode::Kind::Popup)
            continue;
        QMenu* menu = menuBar()->addMenu(QString::fromStdString(popup.text));
        AddMenuItems(*menu, popup);
    }
    // Actions in no menu take their shortcuts only once a widget holds them.
    for (QAction* action : m_registry->Actions())
        addAction(action);
}

void CMainFrame::AddMenuItems(QMenu& menu, const MenuNode& node)
{
    menu.setSeparatorsCollapsible(true);
    // Opening any menu refreshes the enabled state of its actions first.
    connect(&menu, &QMenu::aboutToShow, this, [this] { RefreshCommands(); });
    for (const MenuNode& item : node.children) {
        switch (item.kind) {
        case MenuNode::Kind::Separator:
            menu.addSeparator();
            break;
        case MenuNode::Kind::Popup: {
            QMenu* sub = menu.addMenu(QString::fromStdString(item.text));
            AddMenuItems(*sub, item);
            break;
        }
        case MenuNode::Kind::Command:
            // The recent-files entry becomes a hidden separator that serves as an anchor. This
            // second aboutToShow connection runs after the refresh connected above.
            if (item.id == kCmdRecentFile) {
                // The recent files are put here each time the menu opens.
                m_fileMenu = &menu;
                m_recentAnchor = menu.addSeparator();
                m_recentAnchor->setVisible(false);
                connect(&menu, &QMenu::aboutToShow, this, [this] { FillRecentFiles(); });
            } else if (QAction* action = m_registry->Action(item.id)) {
                menu.addAction(action);
            }
            break;
        }
    }
}

void CMainFrame::FillRecentFiles()
{
    // The entries from the previous opening are deleted, so the list never appears twice.
    for (QAction* action : m_recentActions)
        delete action;
    m_recentActions.clear();
    if (m_fileMenu == nullptr)
        return;
    const bool idle = OnUpdateIdleOnly();
    const std::vector<std::string> files = LoadRecentFileList();
    for (size_t i = 0; i < files.size(); ++i) {
        auto* action = new QAction(QString::fromStdString(RecentFileMenuText(i, files[i])), m_fileMenu);
        action->setStatusTip(QString::fromStdString(files[i]));
        // The recent files can be opened only while idle.
        action->setEnabled(idle);
        const std::string path = files[i];
        // The path is copied into the lambda, because the list it came from is gone when the entry
        // is triggered.
        connect(action, &QAction::triggered, this, [this, path] { RunGuarded([&] { OpenRecentFile(path); }); });
        // Each entry goes in just before the anchor, so the files keep their list order above it.
        m_fileMenu->insertAction(m_recentAnchor, action);
        m_recentActions.push_back(action);
    }
}

QLabel* CMainFrame::Pane(uint32_t paneId) const
{
    // Any id other than kStatusPaneStats gives the message pane.
    return paneId == kStatusPaneStats ? m_statsPane : m_messagePane;
}

QMenu* CMainFrame::Menu(const QString& title) const
{
    // The title is compared with the action's text, mnemonic marker included.
    for (QAction* action : menuBar()->actions())
        if (action->menu() != nullptr && action->text() == title)
            return action->menu();
    return nullptr;
}

void CMainFrame::SetAddressBox(QLineEdit* edit)
{
    m_addressBox = edit;
    // The snapshot reads the address box, so a new one refreshes the commands.
    RefreshCommands();
}

void CMainFrame::SetTipAnchors(std::function<std::optional<QPoint>(int tip)> anchors)
{
    m_tipAnchors = std::move(anchors);
}

void CMainFrame::SetPrintPreviewHooks(std::function<bool()> isOpen, std::function<void()> close)
{
    m_previewOpen = std::move(isOpen);
    m_closePreview = std::move(close);
}

UiSnapshot CMainFrame::TakeSnapshot() const
{
    UiSnapshot snapshot;
    snapshot.runState = GetRunState();
    if (CMapDoc* document = GetMapDoc()) {
        snapshot.hasMap = document->HasMap();
        snapshot.currentMap = document->HasCurrentMap();
    }
    if (CWeb* web = FindWeb())
        snapshot.crawlScope = web->GetCrawlScope();
    snapshot.automaticRun = IsAutomaticRun();
    QWidget* focus = QApplication::focusWidget();
    // The address box is checked before the web view, so a focus inside the address box counts as
    // AddressBox.
    if (focus == nullptr)
        snapshot.focus = UiFocus::None;
    else if (Contains(m_addressBox.data(), focus))
        snapshot.focus = UiFocus::AddressBox;
    else if (Contains(m_webView, focus))
        snapshot.focus = UiFocus::WebView;
    else
        snapshot.focus = UiFocus::Other;
    if (m_addressBox) {
        snapshot.addressBox = true;
        snapshot.addressHasSelection = m_addressBox->hasSelectedText();
        snapshot.addressCanUndo = m_addressBox->isUndoAvailable();
    }
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
        snapshot.clipboardHasText = data->hasText() && !data->text().isEmpty();
    if (HasGlobalPrefs()) {
        snapshot.tipFlags = GetGlobalPrefs().tipFlags;
        snapshot.showPublishMenu = GetGlobalPrefs().showPublishMenu != 0;
    }
    snapshot.toolbar = m_coolBar != nullptr;
    snapshot.toolbarVisible = m_coolBar && m_coolBar->IsVisible();
    // The tree pane and the web view add their own facts to the same snapshot.
    if (m_treePane != nullptr)
        m_treePane->FillSnapshot(snapshot);
    snapshot.statusBarVisible = !statusBar()->isHidden();
    if (m_webView != nullptr)
        m_webView->FillSnapshot(snapshot);
    IBrowserView* view = View();
    // The view's current URL and the cool bar's address are empty strings when there is no view or
    // no cool bar.
    FillDocumentFacts(snapshot, view != nullptr ? view->CurrentUrl() : std::string(),
                      m_coolBar ? m_coolBar->GetAddress() : std::string());
    return snapshot;
}

void CMainFrame::RefreshCommands()
{
    // A single snapshot feeds the registry, the cool bar, the tree pane, the busy dialog and the
    // screen-saver guard, so all of them see the same state.
    const UiSnapshot snapshot = TakeSnapshot();
    m_registry->Refresh(snapshot);
    if (m_coolBar)
        m_coolBar->UpdateControls(snapshot);
    if (m_treePane != nullptr)
        m_treePane->UpdateForState(snapshot.runState);
    if (m_busyDialog)
        m_busyDialog->UpdateControls(snapshot.runState);
    if (m_screenSaver)
        m_screenSaver->Update(snapshot.runState);
    UpdateTitle();
}

void CMainFrame::UpdateTitle()
{
    // Set when the document's title changed, so that a title the web view sets stays meanwhile.
    CMapDoc* document = GetMapDoc();
    std::string title = document != nullptr ? document->GetTitle() : std::string();
    // An unchanged document title leaves the window title alone, so a title set through
    // SetWindowTitleText stays until the document title changes. An empty window title is always
    // rewritten.
    if (title == m_shownTitle && !windowTitle().isEmpty())
        return;
    m_shownTitle = title;
    QString product = UiText(kIdsProductName);
    // A document titled "site.map" shows "site.map - " plus the product name; with no title, only
    // the product name shows.
    setWindowTitle(title.empty() ? product : QString::fromStdString(title) + QStringLiteral(" - ") + product);
}

void CMainFrame::Show()
{
    if (m_startMaximised)
        showMaximized();
    else
        show();
    RefreshCommands();
}

void CMainFrame::AcceptDrops()
{
    setAcceptDrops(true);
}

void CMainFrame::StartTestTimer(int ms)
{
    // The timer does nothing but keeps an event pending for ms milliseconds.
    QTimer::singleShot(ms, this, [] {});
}

// The run-state view.

void CMainFrame::RefreshToolBar()
{
    RefreshCommands();
}

void CMainFrame::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each call is counted, so the destructor can restore every override cursor still set.
    ++m_waitCursors;
}

void CMainFrame::EndWaitCursor()
{
    // An End without a matching Begin is ignored, and no cursor that someone else set is restored.
    if (m_waitCursors == 0)
        return;
    --m_waitCursors;
    QApplication::restoreOverrideCursor();
}

void CMainFrame::SetBusyText(uint32_t stringId)
{
    m_busyDialog->SetText(stringId);
}

void CMainFrame::ShowBusyDialog(int delayMs)
{
    // A delay of zero or less shows the dialog at once.
    if (delayMs <= 0)
        m_busyDialog->ShowNow();
    else
        m_busyDialog->ShowAfter(delayMs);
}

void CMainFrame::HideBusyDialog()
{
    m_busyDialog->HideNow();
}

void CMainFrame::ShowPaneText(uint32_t paneId, std::string_view text)
{
    m_sink->ShowStatusText(paneId, text);
}

void CMainFrame::HideProgressBar()
{
    m_progressBar->setVisible(false);
}

void CMainFrame::RepaintNow()
{
    // Repaints synchronously, and only when the window is visible.
    if (isVisible())
        repaint();
}

// Focus cycling: F6, Ctrl+Tab and a Tab outside the web view move between the address box and
// the web view while the window is usable.

bool CMainFrame::MoveFocus(bool shift)
{
    // Targets: 0 is the address box and 1 is the web view. current is the index of the target that
    // holds the focus, and a target counts as enabled only when it exists, is enabled and is
    // visible.
    QWidget* targets[] = {m_addressBox.data(), m_webView};
    bool enabled[] = {false, false};
    std::optional<size_t> current;
    QWidget* focus = QApplication::focusWidget();
    for (size_t i = 0; i < 2; ++i) {
        enabled[i] = targets[i] != nullptr && targets[i]->isEnabled() && targets[i]->isVisible();
        if (!current && Contains(targets[i], focus))
            current = i;
    }
    // The focus elsewhere in the window counts as the first target.
    if (!current && focus != nullptr && focus != this)
        current = 0;
    // When NextFocusPane gives no target, nothing moves and the result is false.
    std::optional<size_t> next = NextFocusPane(enabled, current, shift);
    if (!next)
        return false;
    targets[*next]->setFocus(Qt::TabFocusReason);
    return true;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses are handled only while this window is enabled and no modal dialog is open.
    if (event->type() != QEvent::KeyPress || !isEnabled() || QApplication::activeModalWidget() != nullptr)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets inside this window take part.
    if (widget == nullptr || widget->window() != this)
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool inWebView = Contains(m_webView, QApplication::focusWidget());
    bool cycle = false;
    // The cycle keys: F6 without Alt, Ctrl+Tab or Ctrl+Backtab, and Tab or Backtab without Alt
    // when the focus is outside the web view, which keeps plain Tab for the page.
    if (key->key() == Qt::Key_F6 && !(modifiers & Qt::AltModifier))
        cycle = true;
    else if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && ctrl)
        cycle = true;
    else if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !inWebView && !(modifiers & Qt::AltModifier))
        cycle = true;
    if (!cycle)
        return QMainWindow::eventFilter(watched, event);
    // A key press passes the filter once for each object on its way: act where it starts.
    if (widget != QApplication::focusWidget() && QApplication::focusWidget() != nullptr)
        return QMainWindow::eventFilter(watched, event);
    // Backtab moves backwards like Shift; returning true keeps the key from the widget.
    MoveFocus(shift || key->key() == Qt::Key_Backtab);
    return true;
}

// Drops: while idle, the first local file that is not a folder goes to OpenDocumentFile.

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag is accepted only while idle and only when it carries URLs; dropEvent checks both
    // again.
    if (OnUpdateIdleOnly() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    if (!OnUpdateIdleOnly() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The URLs are copied before the guarded call opens the file.
    const QList<QUrl> urls = event->mimeData()->urls();
    RunGuarded([&] { DropFiles(urls); });
}

void CMainFrame::DropFiles(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // URLs that are not local files are skipped.
        if (!url.isLocalFile())
            continue;
        const std::string path = url.toLocalFile().toStdString();
        struct stat info {};
        // A path that stat cannot read is not taken for a folder, so it goes to the open.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // A regular file opens; anything else is refused by the open with its path.
        if (CKelvorApp* app = GetTheApp())
            app->OpenDocumentFile(path);
        // Only the first file that qualifies is opened; the rest of the drop is ignored.
        return;
    }
}

// The first-run tips.

void CMainFrame::OnTipTimer()
{
    const int32_t timesRun = HasGlobalPrefs() ? static_cast<int32_t>(GetGlobalPrefs().timesRun) : 0;
    // Tips show only while the window is visible and the program has run fewer than three times.
    if (!isVisible() || timesRun >= 3)
        return;
    // The tick counts only the ticks that pass this check, and TipAt decides from it which tip to
    // show, if any.
    ++m_tipTick;
    const int tip = TipAt(m_tipTick, timesRun, isVisible(), IsAutomaticRun());
    // Tip 0 means no tip; without anchors, or when the anchor for this tip is none, nothing shows.
    if (tip == 0 || !m_tipAnchors)
        return;
    std::optional<QPoint> anchor = m_tipAnchors(tip);
    if (!anchor)
        return;
    // Tip 1 shows the first title and text; any other tip shows the second.
    if (tip == 1)
        ShowBalloonTipById(kIdsTip1Title, kIdsTip1Text, *anchor);
    else
        ShowBalloonTipById(kIdsTip2Title, kIdsTip2Text, *anchor);
}
