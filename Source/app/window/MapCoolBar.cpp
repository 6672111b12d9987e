// The cool bar: its bands, the pictures' three forms, the address box and Go, the status icon.
#include "app/window/MapCoolBar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/CoolBarDecisions.h"
#include "app/KelvorApp.h"
#include "app/MenuTable.h"
#include "app/UiGuard.h"
#include "app/UiOperationScope.h"
#include "app/UiText.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/ProfileSettings.h"
#include "foundation/RunState.h"
#include "platform/browser/BrowserEngine.h"

namespace {

constexpr uint32_t kIdsAddress = 40021;
constexpr uint32_t kCmdGo = 32864;
constexpr uint32_t kCmdAddressFocus = 32852;
constexpr uint32_t kCmdAddressList = 32848;
constexpr uint32_t kCmdCheckSite = 32827;
constexpr uint32_t kCheckMenu = 217;
constexpr int kToolImageSize = 16;
constexpr int kGoImageSize = 20;
constexpr int kIconFrameSize = 25;
constexpr int kStatusWidth = 50;
constexpr int kStatusHeight = 40;
constexpr int kGoWidth = 51;
constexpr int kGoHeight = 28;
constexpr int kAddressBandMinimum = 251;
constexpr int kExtraBandWidth = 50;
constexpr int kTipOffset = 50;

// Layout 10000: the buttons in picture order; 0 is a separator. New, Back to Map and Style are
// not shown.
struct LayoutButton {
    // shown false keeps the entry's picture slot in the strip but leaves the button off the band.
    uint32_t id;
    bool shown;
};
// Order matters: each nonzero entry, shown or not, takes the next 16-pixel picture from the strip,
// while separators take none.
constexpr LayoutButton kMainLayout[] = {
    {32771, true}, {32772, true}, {32773, true}, {32774, true}, {32775, true}, {0, true},
    {57600, false}, {32827, true}, {57601, true}, {57603, true}, {57607, true}, {0, true},
    {32789, false}, {32785, false}, {57670, true},
};

// A picture of the compiled-in bitmaps; a missing or damaged one is a CResourceError.
QImage LoadBitmap(uint32_t id, const char* failure)
{
    // Looks the id up as a PNG among the Qt resources; a null image logs the caller's failure text
    // and throws. The conversion hands every picture to the icon builders in one format with
    // alpha.
    QImage image(QStringLiteral(":/bitmaps/%1.png").arg(id));
    if (image.isNull()) {
        LogPrintf(LOG_WINDOWS, "%s", failure);
        throw new CResourceError(QV_SOURCE_FILE, __LINE__);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The three forms of a button's picture: normal, disabled grey, brighter on hover.
QIcon AlphaIcon(const QImage& picture)
{
    QIcon icon;
    // Qt uses the Disabled pixmap for a disabled action and the Active one while the button is
    // under the mouse.
    icon.addPixmap(QPixmap::fromImage(picture), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(MakeDisabled(picture)), QIcon::Disabled);
    icon.addPixmap(QPixmap::fromImage(MakeHot(picture)), QIcon::Active);
    return icon;
}

} // namespace

// --- the status icon

CStatusIcon::CStatusIcon(QWidget* parent, QPixmap frames) : QWidget(parent), m_frames(std::move(frames))
{
    setObjectName(QStringLiteral("statusIcon57671"));
    setFixedSize(kStatusWidth, kStatusHeight);
}

void CStatusIcon::SetFrame(int frame)
{
    // Repaints only when the frame changes, so a timer tick that keeps the same frame costs no
    // paint.
    if (frame == m_frame)
        return;
    m_frame = frame;
    update();
}

void CStatusIcon::paintEvent(QPaintEvent*)
{
    // The hook runs on every paint, before any drawing.
    if (m_paintHook)
        m_paintHook();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QPoint at((width() - kIconFrameSize) / 2, (height() - kIconFrameSize) / 2);
    // Frames are stacked vertically in one pixmap, 25 pixels each. For example, frame 2 is the
    // square at y 50, drawn at (12, 7) in the 50 by 40 widget.
    painter.drawPixmap(at, m_frames, QRect(0, kIconFrameSize * m_frame, kIconFrameSize, kIconFrameSize));
}

// --- the address box

CAddressBox::CAddressBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("addressBox57673"));
    setEditable(true);
    // Enter must not add the text (Go records it) and no completer may change what was typed.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(10);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lineEdit()->setMaxLength(kAddressMaxLength);
}

void CAddressBox::keyPressEvent(QKeyEvent* event)
{
    // m_arrowKey is true only while the base class handles the key, so anything the combo box
    // emits during a key press sees it set.
    m_arrowKey = true;
    QComboBox::keyPressEvent(event);
    m_arrowKey = false;
}

// --- the cool bar

CMapCoolBar::CMapCoolBar(QMainWindow& frame, CCommandRegistry& registry, std::function<void()> refreshCommands)
    : QObject(&frame), m_frame(frame), m_registry(registry), m_refreshCommands(std::move(refreshCommands))
{
    LogPrintf(LOG_TRACE, "CMapCoolBar::OnCreate IN\n");
    // A CError from building the bands is reported here. A CSilentError is then thrown in its
    // place, and the holder takes ownership of the original pointer.
    try {
        CreateBands();
    } catch (CError* e) {
        CErrorHolder held(e);
        held->ReportError(0x10);
        LogPrintf(LOG_TRACE, "CMapCoolBar::OnCreateBands OUT ret=-1\n");
        LogPrintf(LOG_TRACE, "CMapCoolBar::OnCreate OUT ret=%d\n", -1);
        throw new CSilentError(QV_SOURCE_FILE, __LINE__);
    }
    LogPrintf(LOG_TRACE, "CMapCoolBar::OnCreate OUT ret=%d\n", 0);
}

CMapCoolBar::~CMapCoolBar()
{
    // The timer stops first. The width and the row count are read from the live layout and stored
    // for CreateBands to read back.
    m_iconTimer->stop();
    WriteProfileInt(kCoolBarSection, "ToolbarWidth", m_mainBand->width());
    WriteProfileInt(kCoolBarSection, "Rows", Rows());
}

void CMapCoolBar::CreateBands()
{
    LogPrintf(LOG_TRACE, "CMapCoolBar::OnCreateBands IN\n");
    // The stored value is read as signed: 2 or more means two rows and anything else one, so 5
    // gives 2 and 0 or a negative gives 1.
    m_rows = static_cast<int32_t>(GetProfileInt(kCoolBarSection, "Rows", 2)) >= 2 ? 2 : 1;
    m_storedWidth = static_cast<int32_t>(GetProfileInt(kCoolBarSection, "ToolbarWidth", 0));
    CreateMainBand();
    CreateAddressBand();
    CreateStatusBand();
    m_frame.addToolBar(Qt::TopToolBarArea, m_mainBand);
    m_frame.addToolBar(Qt::TopToolBarArea, m_statusBand);
    // The main and status bands share the first line; the break puts the address band on a line of
    // its own only in two-row mode.
    if (m_rows >= 2)
        m_frame.addToolBarBreak(Qt::TopToolBarArea);
    m_frame.addToolBar(Qt::TopToolBarArea, m_addressBand);
    ApplyRows(m_rows);
    RegisterCommands();
    m_addressBox->setFocus();
    m_iconTimer = new QTimer(this);
    m_iconTimer->setObjectName(QStringLiteral("statusIconTimer"));
    // Single-shot: each tick restarts the timer itself with an interval chosen by the current
    // frame.
    m_iconTimer->setSingleShot(true);
    connect(m_iconTimer, &QTimer::timeout, this, [this] { OnIconTick(); });
    m_iconTimer->start(IconTickInterval(0));
    LogPrintf(LOG_TRACE, "CMapCoolBar::OnCreateBands OUT ret=0\n");
}

void CMapCoolBar::CreateMainBand()
{
    const QImage strip = LoadBitmap(207, "CMapCoolBar::OnCreateBands Failed to create main toolbar\n");
    m_mainBand = new QToolBar(&m_frame);
    m_mainBand->setObjectName(QStringLiteral("toolbar59392"));
    m_mainBand->setMovable(false);
    m_mainBand->setFloatable(false);
    m_mainBand->setIconSize(QSize(kToolImageSize, kToolImageSize));
    int picture = 0;
    for (const LayoutButton& button : kMainLayout) {
        if (button.id == 0) {
            m_mainBand->addSeparator();
            continue;
        }
        QAction* action = m_registry.Action(button.id);
        // The picture index advances before the checks, so hidden or unregistered commands still
        // use up their slot. Later buttons keep their own pictures; for example, 32827 takes
        // picture 6.
        const QImage image = strip.copy(picture++ * kToolImageSize, 0, kToolImageSize, kToolImageSize);
        if (action == nullptr || !button.shown)
            continue;
        action->setIcon(AlphaIcon(image));
        action->setIconVisibleInMenu(false);
        m_mainBand->addAction(action);
    }
    // Check Entire Site opens menu 217 from its arrow.
    m_checkMenu = new QMenu(m_mainBand);
    m_checkMenu->setObjectName(QStringLiteral("menu217"));
    // Only command nodes with a registered action are added; other kinds of node are skipped.
    if (std::optional<MenuNode> menu = LoadMenuResource(kCheckMenu))
        for (const MenuNode& item : menu->children)
            if (item.kind == MenuNode::Kind::Command)
                if (QAction* action = m_registry.Action(item.id))
                    m_checkMenu->addAction(action);
    // Command states are refreshed just before the menu opens, so its items show current
    // enablement.
    connect(m_checkMenu, &QMenu::aboutToShow, this, [this] {
        if (m_refreshCommands)
            m_refreshCommands();
    });
    // The tool button exists only if the check action was added to the band. MenuButtonPopup keeps
    // a click on the face running the command and the arrow opening the menu.
    if (QToolButton* check = CheckButton()) {
        check->setMenu(m_checkMenu);
        check->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void CMapCoolBar::CreateAddressBand()
{
    const QImage go = LoadBitmap(209, "CMapCoolBar::OnCreateBands Failed to create Go toolbar\n");
    m_addressBand = new QToolBar(UiText(kIdsAddress), &m_frame);
    m_addressBand->setObjectName(QStringLiteral("addressBand"));
    m_addressBand->setMovable(true);
    m_addressBand->setFloatable(false);
    m_addressBand->setMinimumWidth(kAddressBandMinimum);
    auto* host = new QWidget(m_addressBand);
    host->setObjectName(QStringLiteral("addressBar57674"));
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(UiText(kIdsAddress), host);
    label->setObjectName(QStringLiteral("addressLabel"));
    layout->addWidget(label);
    m_addressBox = new CAddressBox(host);
    label->setBuddy(m_addressBox);
    layout->addWidget(m_addressBox, 1);
    m_goButton = new QToolButton(host);
    m_goButton->setObjectName(QStringLiteral("go32864"));
    // The Go picture is set only when the Go command is registered; otherwise the button has no
    // default action.
    if (QAction* action = m_registry.Action(kCmdGo)) {
        action->setIcon(AlphaIcon(go));
        action->setIconVisibleInMenu(false);
        m_goButton->setDefaultAction(action);
    }
    m_goButton->setIconSize(QSize(kGoImageSize, kGoImageSize));
    m_goButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_goButton->setAutoRaise(true);
    m_goButton->setFixedSize(kGoWidth, kGoHeight);
    layout->addWidget(m_goButton);
    m_addressBand->addWidget(host);
    FillAddressList();
    // Enter is caught before the line edit, so that it runs Go once and the box adds nothing.
    m_addressBox->lineEdit()->installEventFilter(this);
    // Activations flagged by ArrowKeyActivation are ignored; every other pick runs Go with the
    // item's text.
    ConnectGuarded(m_addressBox, &QComboBox::activated, this, [this](int index) {
        if (!m_addressBox->ArrowKeyActivation())
            Go(m_addressBox->itemText(index));
    });
    // Dragging the band to the other line changes the rows.
    m_addressBand->installEventFilter(this);
}

void CMapCoolBar::CreateStatusBand()
{
    const QImage frames = LoadBitmap(139, "CMapCoolBar::OnCreateBands Failed to load progress bitmap\n");
    // The strip must hold kStatusIconFrames frames of 25 pixels stacked vertically and be at least
    // 25 wide, or creation fails with a CResourceError.
    if (frames.height() < kIconFrameSize * kStatusIconFrames || frames.width() < kIconFrameSize) {
        LogPrintf(LOG_WINDOWS, "CMapCoolBar::OnCreateBands Failed to create status icon\n");
        throw new CResourceError(QV_SOURCE_FILE, __LINE__);
    }
    m_statusBand = new QToolBar(&m_frame);
    m_statusBand->setObjectName(QStringLiteral("statusBand"));
    m_statusBand->setMovable(false);
    m_statusBand->setFloatable(false);
    m_statusBand->setContentsMargins(0, 0, 0, 0);
    m_statusIcon = new CStatusIcon(m_statusBand, QPixmap::fromImage(frames));
    // Each paint turns watching on once a view is visible, even if SetWatchedView has not been
    // called; the hook never turns it off.
    m_statusIcon->SetPaintHook([this] {
        if (!m_watching && GetVisibleView() != nullptr)
            m_watching = true;
    });
    m_statusBand->addWidget(m_statusIcon);
}

void CMapCoolBar::RegisterCommands()
{
    m_registry.Register(CommandOwner::CoolBar, kCmdGo, [this] { Go(m_addressBox->currentText()); }, RuleIdleOnly);
    m_registry.Register(CommandOwner::CoolBar, kCmdAddressFocus, [this] {
        m_addressBox->setFocus(Qt::ShortcutFocusReason);
        m_addressBox->lineEdit()->selectAll();
    }, RuleIdleOnly);
    m_registry.Register(CommandOwner::CoolBar, kCmdAddressList, [this] {
        m_addressBox->setFocus(Qt::ShortcutFocusReason);
        m_addressBox->showPopup();
    }, RuleIdleOnly);
}

void CMapCoolBar::ApplyRows(int rows)
{
    m_rows = rows;
    // Two rows show text under the pictures and let the main band size freely. One row shows
    // pictures only, at a fixed width: the stored width if it is at least 1, otherwise the size
    // hint plus 50, so a hint of 300 gives 350.
    const Qt::ToolButtonStyle style = rows >= 2 ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    m_mainBand->setToolButtonStyle(style);
    if (rows >= 2) {
        m_mainBand->setMinimumWidth(0);
        m_mainBand->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        const int width = m_storedWidth >= 1 ? m_storedWidth : m_mainBand->sizeHint().width() + kExtraBandWidth;
        m_mainBand->setFixedWidth(width);
    }
}

void CMapCoolBar::FillAddressList()
{
    // Clears first so it can be rerun; with no global prefs the box stays empty.
    m_addressBox->clear();
    if (!HasGlobalPrefs())
        return;
    for (const std::string& entry : AddressBoxEntries(GetGlobalPrefs().recentUrlList.GetItems()))
        m_addressBox->addItem(QString::fromStdString(entry));
    // Emptied after filling so that no list entry shows as the typed text.
    m_addressBox->setEditText(QString());
}

bool CMapCoolBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_addressBox->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter runs Go only while the drop-down is closed; with it open, the key is left to the
        // combo box. Returning true keeps the key from the line edit.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_addressBox->view()->isVisible()) {
            const QString text = m_addressBox->currentText();
            RunGuarded([&] { Go(text); });
            return true;
        }
    } else if (watched == m_addressBand && event->type() == QEvent::Move && m_frame.isVisible()) {
        const int rows = Rows();
        if (rows != m_rows)
            ApplyRows(rows);
    }
    return QObject::eventFilter(watched, event);
}

void CMapCoolBar::SetVisible(bool visible)
{
    // All three bands share one visibility, and IsVisible reads only the main band.
    for (QToolBar* band : {m_mainBand, m_statusBand, m_addressBand})
        band->setVisible(visible);
}

bool CMapCoolBar::IsVisible() const
{
    return !m_mainBand->isHidden();
}

void CMapCoolBar::SetAddress(const std::string& text, bool list)
{
    const QString shown = QString::fromStdString(text);
    // The address moves to the top of both the recent list and the box, with an exact,
    // case-sensitive duplicate removed first. The box is then trimmed from the bottom to
    // kRecentLimit entries.
    if (list) {
        if (HasGlobalPrefs())
            GetGlobalPrefs().recentUrlList.AddRecent(text);
        const int index = m_addressBox->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            m_addressBox->removeItem(index);
        m_addressBox->insertItem(0, shown);
        while (m_addressBox->count() > static_cast<int>(CPrefsOsStrList::kRecentLimit))
            m_addressBox->removeItem(m_addressBox->count() - 1);
    }
    m_addressBox->setEditText(shown);
    // Clears the modified flag, so IsAddressModified reports only edits made after this call.
    m_addressBox->lineEdit()->setModified(false);
}

std::string CMapCoolBar::GetAddress() const
{
    return m_addressBox->currentText().toStdString();
}

bool CMapCoolBar::IsAddressModified() const
{
    return m_addressBox->lineEdit()->isModified();
}

QLineEdit* CMapCoolBar::AddressEdit() const
{
    return m_addressBox->lineEdit();
}

QToolButton* CMapCoolBar::CheckButton() const
{
    QAction* check = m_registry.Action(kCmdCheckSite);
    return check != nullptr ? qobject_cast<QToolButton*>(m_mainBand->widgetForAction(check)) : nullptr;
}

void CMapCoolBar::Go(const QString& text)
{
    const std::optional<std::string> address = TypedAddress(text.toStdString());
    // Text that TypedAddress rejects does nothing.
    if (!address)
        return;
    CKelvorApp* app = GetTheApp();
    if (app == nullptr)
        return;
    bool refused = false;
    {
        // The scope closes before the address is recorded. An address the app refused is not
        // recorded; any other outcome of the open still is.
        CUiOperationScope scope;
        app->OpenDocumentFile(*address, &refused);
    }
    if (!refused)
        SetAddress(*address, true);
}

void CMapCoolBar::SetWatchedView(bool watch, std::function<int()> downloads)
{
    m_watching = watch;
    // Turning watching off also drops the download counter.
    m_downloads = watch ? std::move(downloads) : std::function<int()>();
}

void CMapCoolBar::OnIconTick()
{
    const int state = GetRunState();
    // Exiting stops the animation for good, because this return skips the restart at the end.
    if (state == kRunExiting) {
        m_iconStopped = true;
        m_iconTimer->stop();
        return;
    }
    if (IconAnimates(state)) {
        IBrowserView* view = m_watching ? GetVisibleView() : nullptr;
        // Busy means the watched, visible view is loading or has at least one download pending.
        const bool busy = view != nullptr && (view->IsBusy() || (m_downloads && m_downloads() > 0));
        m_statusIcon->SetFrame(NextIconFrame(state, view != nullptr, busy, m_statusIcon->Frame()));
    }
    // Restarted on every tick, even in states that do not animate.
    m_iconTimer->start(IconTickInterval(m_statusIcon->Frame()));
}

bool CMapCoolBar::IsIconTimerActive() const
{
    return m_iconTimer->isActive();
}

int CMapCoolBar::IconInterval() const
{
    return m_iconTimer->interval();
}

void CMapCoolBar::UpdateControls(const UiSnapshot& snapshot)
{
    // The address box is enabled only in run states where idle-only commands are allowed.
    const bool idle = OnUpdateIdleOnly(snapshot.runState);
    m_addressBox->setEnabled(idle);
}

int CMapCoolBar::Rows() const
{
    if (!m_frame.isVisible() || m_addressBand->isHidden())
        return m_rows;
    // QRect::bottom is top plus height minus 1. For example, with a 30-pixel main band at y 0, an
    // address band starting at y 30 counts as two rows (30 ≥ 29).
    return m_addressBand->geometry().top() >= m_mainBand->geometry().bottom() ? 2 : 1;
}

std::optional<QPoint> CMapCoolBar::TipAnchor(int tip) const
{
    // Tip 1 points 50 pixels into the address band at half its height, and tip 2 at the centre of
    // the Check button, both in global coordinates. Any other tip, or a hidden target, has no
    // anchor.
    if (tip == 1 && m_addressBand->isVisible())
        return m_addressBand->mapToGlobal(QPoint(kTipOffset, m_addressBand->height() / 2));
    if (tip == 2)
        if (QToolButton* check = CheckButton(); check != nullptr && check->isVisible())
            return check->mapToGlobal(check->rect().center());
    return std::nullopt;
}
