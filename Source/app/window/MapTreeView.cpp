// The structure tree pane: fill, commands, label editing, dragging, search and regeneration.
#include "app/window/MapTreeView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "app/CommandRegistry.h"
#include "app/IssueTree.h"
#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "app/MenuTable.h"
#include "app/PageSheets.h"
#include "app/UiGuard.h"
#include "app/UiOperationScope.h"
#include "app/UiText.h"
#include "crawl/BrowserControl.h"
#include "crawl/HttpStatus.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/PageHeaders.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/RunTool.h"
#include "foundation/StatusBridge.h"
#include "maps/MapStyle.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"
#include "platform/QtOneShotTimer.h"
#include "platform/Url.h"
#include "platform/browser/BrowserEngine.h"

namespace {

// Resource and command ids, passed on as they stand: the placeholder's text, the two context menus
// and the commands this view registers.
constexpr uint32_t kIdsNotVisited = 40009;
constexpr uint32_t kPageMenu = 153;
constexpr uint32_t kOtherMenu = 155;
constexpr uint32_t kCmdTreeOpen = 32794;
constexpr uint32_t kCmdTreeEdit = 32812;
constexpr uint32_t kCmdTreeViewSource = 32816;
constexpr uint32_t kCmdTreeRename = 32836;
constexpr uint32_t kCmdTreeNewPage = 32838;
constexpr uint32_t kCmdTreeShowOnMap = 32791;
constexpr uint32_t kCmdTreeShowChildren = 32890;
constexpr uint32_t kCmdTreeMarkChanged = 32818;
constexpr uint32_t kCmdTreeAutomaticRefresh = 32830;
constexpr uint32_t kCmdTreeManualRefresh = 32831;
constexpr uint32_t kCmdTreeProperties = 32792;
constexpr uint32_t kCmdTreePageIssues = 32840;
// Shown with kIconWarning when MovePage refuses to drop a page inside its own subtree.
constexpr uint32_t kErrorDragIntoSubPage = 0xE0013;
constexpr unsigned kIconWarning = 0x30;
// Every picture is square at this size: LoadStrip cuts strips into it, and the delegate centres
// state pictures on half of it.
constexpr int kPictureSize = 16;
// Start-drag distance in pixels, set application-wide while a tree view exists.
constexpr int kDragDistance = 4;
constexpr int kMenuInset = 5;
// Used twice: the label editor's maximum length and the cut that ApplyRename makes.
constexpr int kTitleLimit = 255;
// The drag payload is the page id as decimal text under this type; DraggedItem accepts nothing
// else.
constexpr const char* kDragMimeType = "application/x-quorvale-tree-page";

// Cuts a horizontal strip into 16 x 16 pictures from left to right and drops a right-hand rest
// narrower than 16. Example: a 100 px strip gives 6 pictures (x = 0, 16, …, 80) and its last 4
// columns go unused. An image that does not load has width 0, so the result is empty.
std::vector<QPixmap> LoadStrip(uint32_t id)
{
    const QImage strip(QStringLiteral(":/bitmaps/%1.png").arg(id));
    std::vector<QPixmap> pictures;
    for (int x = 0; x + kPictureSize <= strip.width(); x += kPictureSize)
        pictures.push_back(QPixmap::fromImage(strip.copy(x, 0, kPictureSize, kPictureSize)));
    return pictures;
}

int32_t TreeViewTextMode()
{
    // Mode 2 is used when no global preferences exist.
    return HasGlobalPrefs() ? static_cast<int32_t>(GetGlobalPrefs().treeViewText) : 2;
}

// Whether node lies in the subtree of top (top itself included).
bool IsInSubtree(const CTreePageStruct* node, const CTreePageStruct& top)
{
    // Walks parent links up from node until null. node is tested first, so top counts as part of
    // its own subtree.
    for (; node != nullptr; node = node->GetParent())
        if (node == &top)
            return true;
    return false;
}

} // namespace

// Paints the shown-on-map picture in the check indicator's place (where Qt's clicks and Space
// toggle it) and the outside-scope overlay; edits labels as short titles.
class CTreeDelegate final : public QStyledItemDelegate {
public:
    // Parented to the view, so Qt deletes the delegate with it.
    explicit CTreeDelegate(CMapTreeView& view) : QStyledItemDelegate(&view), m_view(view) {}

    // Exposes the protected initStyleOption so that DropTargetAt measures the label with the same
    // options that paint uses.
    void Prepare(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Both facts are read before checkState is overwritten below.
        const bool hasState = opt.features & QStyleOptionViewItem::HasCheckIndicator;
        const bool shown = opt.checkState == Qt::Checked;
        QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
        // The indicator and decoration rects are measured while the indicator feature is still
        // set, so they match Qt's own layout for a checkable row.
        const QRect stateRect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
        const QRect iconRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget);
        // Qt's own indicator is left out; its space stays.
        opt.checkState = Qt::Unchecked;
        // base drops the indicator feature and begins just right of where the indicator would be,
        // so the icon and text keep the place Qt gave them.
        QStyleOptionViewItem base = opt;
        base.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        base.rect = opt.rect;
        if (hasState)
            base.rect.setLeft(stateRect.right() + 1);
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, opt.widget);
        if (hasState) {
            // Reads the caller's option, not opt, to choose the expanded or collapsed form of the
            // state picture.
            const bool expanded = (option.state & QStyle::State_Open) != 0;
            const QPixmap& picture = m_view.StatePicture(TreeStateImage(shown, expanded));
            // Offsets the 16 px picture by 7 px up and left of the indicator's centre. Example: a
            // centre of (10, 10) draws the picture at (3, 3).
            painter->drawPixmap(stateRect.center() - QPoint(kPictureSize / 2 - 1, kPictureSize / 2 - 1), picture);
        }
        // The overlay goes on the decoration rect measured from base. If that rect is invalid, the
        // rect from the full option is used.
        if (index.data(CMapTreeView::kOverlayRole).toBool()) {
            const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &base, opt.widget);
            painter->drawPixmap(icon.isValid() ? icon.topLeft() : iconRect.topLeft(),
                                m_view.ItemPicture(kTreeImageOutsideOverlay));
        }
    }

    // The editor takes at most kTitleLimit characters. Its object name lets it be found by name.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("labelEditor"));
        editor->setMaxLength(kTitleLimit);
        return editor;
    }

    // The editor starts from the page's short title, not from the shown text, which depends on the
    // text mode. It is empty when the page is gone.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* edit = static_cast<QLineEdit*>(editor);
        CPage* page = m_view.PageOf(m_view.itemFromIndex(index));
        edit->setText(page != nullptr ? QString::fromStdString(page->GetShortTitle().str()) : QString());
        edit->selectAll();
    }

    // Nothing is written into the model. ApplyRename changes the page and re-renders the item.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        QTreeWidgetItem* item = m_view.itemFromIndex(index);
        RunGuarded([&] { m_view.ApplyRename(item, text); });
    }

private:
    CMapTreeView& m_view;
};

CMapTreeView::CMapTreeView(QWidget* parent, CCommandRegistry& registry, std::function<void()> refreshCommands)
    : QTreeWidget(parent), m_registry(registry), m_refreshCommands(std::move(refreshCommands)),
      m_regenerationTimer(CreateQtOneShotTimer())
{
    setObjectName(QStringLiteral("treePane"));
    // Strip 150 holds the item pictures and strip 151 the state pictures. StatePicture and
    // ItemPicture index into them.
    m_itemPictures = LoadStrip(150);
    m_statePictures = LoadStrip(151);
    setColumnCount(1);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setUniformRowHeights(true);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRootIsDecorated(true);
    setIconSize(QSize(kPictureSize, kPictureSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only from the platform's edit key or from editItem. Plain Enter is routed to
    // the rename command in keyPressEvent.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt's drop indicator is off. ShowDropMark marks the target with a picture and a highlight
    // instead.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoScroll(true);
    setItemDelegate(new CTreeDelegate(*this));
    // The drag starts after 4 px in this program only; the previous distance comes back.
    m_previousDragDistance = QApplication::startDragDistance();
    QApplication::setStartDragDistance(kDragDistance);
    // itemEntered fires on hover without a pressed button only because mouse tracking is on.
    connect(this, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item) { OnItemEntered(item); });
    connect(this, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { RunGuarded([&] { OnItemChanged(item, column); }); });
    // The row is repainted because the delegate's state picture depends on whether the item is
    // open.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { update(visualItemRect(item)); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { update(visualItemRect(item)); });
    // The view starts as the disabled placeholder until Refill finds a current map and a root
    // node.
    RegisterCommands();
    ShowPlaceholder();
}

CMapTreeView::~CMapTreeView()
{
    // The timer is cancelled first, because its callback captures this.
    m_regenerationTimer->Cancel();
    // Drops every command registered under the ActiveView owner.
    m_registry.Unregister(CommandOwner::ActiveView);
    QApplication::setStartDragDistance(m_previousDragDistance);
}

// The old timer's pending callback is cancelled before it is replaced. The new timer must not be
// null, because ScheduleRegeneration calls it without a check.
void CMapTreeView::SetRegenerationTimer(std::unique_ptr<IOneShotTimer> timer)
{
    m_regenerationTimer->Cancel();
    m_regenerationTimer = std::move(timer);
}

const QPixmap& CMapTreeView::StatePicture(int image) const
{
    static const QPixmap none;
    // An index out of range, including a negative one or any index into an empty strip, gets a
    // static null pixmap, so the returned reference is always valid.
    return image >= 0 && static_cast<size_t>(image) < m_statePictures.size() ? m_statePictures[image] : none;
}

const QPixmap& CMapTreeView::ItemPicture(int image) const
{
    static const QPixmap none;
    return image >= 0 && static_cast<size_t>(image) < m_itemPictures.size() ? m_itemPictures[image] : none;
}

// --- fill

QTreeWidgetItem* CMapTreeView::MakeRootItem()
{
    // The root shows the document's title, or is empty without a document. It is selectable and
    // accepts drops, but it is not editable, checkable or draggable.
    CMapDoc* document = GetMapDoc();
    auto* root = new QTreeWidgetItem;
    root->setText(0, QString::fromStdString(document != nullptr ? document->GetTitle() : std::string()));
    root->setToolTip(0, root->text(0));
    QFont bold = font();
    bold.setBold(true);
    root->setFont(0, bold);
    root->setIcon(0, ItemPicture(kTreeImageSite));
    root->setData(0, kKindRole, static_cast<int>(TreeItemKind::Root));
    root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    return root;
}

void CMapTreeView::ShowPlaceholder()
{
    // m_updating makes OnItemChanged ignore the signals that building the items raises.
    m_updating = true;
    clear();
    QTreeWidgetItem* root = MakeRootItem();
    auto* child = new QTreeWidgetItem(root);
    child->setText(0, UiText(kIdsNotVisited));
    child->setToolTip(0, child->text(0));
    child->setData(0, kKindRole, static_cast<int>(TreeItemKind::Placeholder));
    child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    addTopLevelItem(root);
    root->setExpanded(true);
    m_updating = false;
    m_placeholder = true;
    // clear() deleted the items these pointers referred to.
    m_markedItem = nullptr;
    m_highlighted = nullptr;
    // While disabled, the placeholder takes no clicks, drags or key commands.
    setEnabled(false);
}

void CMapTreeView::Refill()
{
    CWeb* web = FindWeb();
    CTreePageStruct* top = web != nullptr ? GetRootPageNode(*web) : nullptr;
    // Without a current map or a root page node, the placeholder is shown instead of pages.
    if (CSiteMap::GetCurrentMap() == nullptr || top == nullptr) {
        ShowPlaceholder();
        return;
    }
    m_updating = true;
    clear();
    QTreeWidgetItem* root = MakeRootItem();
    // BuildSubtree returns null when the top page's own link is not followable. The root then has
    // no children.
    if (QTreeWidgetItem* pages = BuildSubtree(*top))
        root->addChild(pages);
    addTopLevelItem(root);
    root->setExpanded(true);
    // Opens the root's direct children, that is, the top page item, so the second page level shows
    // too.
    for (int i = 0; i < root->childCount(); ++i)
        root->child(i)->setExpanded(true);
    m_updating = false;
    m_placeholder = false;
    m_markedItem = nullptr;
    m_highlighted = nullptr;
    setEnabled(true);
}

void CMapTreeView::OnCurrentMapChanged()
{
    // RegenerateMap sets m_regenerating around SetCurrentMap. Skipping Refill then keeps the
    // items, the selection and the expansion.
    if (m_regenerating)
        return;
    Refill();
}

void CMapTreeView::UpdateItem(QTreeWidgetItem& item, CPage& page) const
{
    const QString text = QString::fromStdString(TreeItemText(page, TreeViewTextMode()));
    item.setText(0, text);
    item.setToolTip(0, text);
    item.setIcon(0, ItemPicture(TreeItemImage(page.GetStatus(), page.GetFlags())));
    const CLink* own = page.FindOwnLink();
    // Read by the delegate to draw the outside-scope overlay.
    item.setData(0, kOverlayRole, own != nullptr && TreeItemHasOverlay(own->GetRelation()));
    const CTreePageStruct* node = GetPageNode(page);
    // The check box mirrors whether the page's node is shown on the map. A page without a node
    // shows unchecked.
    const bool shown = node != nullptr ? CTreePageStruct::IsShown(*node) : false;
    item.setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
    // Only pages deeper than depth 1 get a user-checkable box. Without one, the delegate draws no
    // state picture.
    if (page.GetDepth() > 1)
        flags |= Qt::ItemIsUserCheckable;
    // CanDrag reads the item's parent, so the item must already be attached.
    if (CanDrag(&item))
        flags |= Qt::ItemIsDragEnabled;
    item.setFlags(flags);
}

// Built detached and iteratively: the whole subtree is attached by the caller at once.
QTreeWidgetItem* CMapTreeView::BuildSubtree(CTreePageStruct& top) const
{
    // Only a node whose page has its own followable link qualifies. A node that fails is skipped
    // with its whole subtree.
    auto qualifies = [](const CTreePageStruct& node) {
        const CPage* page = node.GetPage();
        const CLink* own = page != nullptr ? page->FindOwnLink() : nullptr;
        return own != nullptr && own->IsFollowable();
    };
    if (!qualifies(top))
        return nullptr;
    // Items keep page ids, not pointers. PageOf looks a page up again each time it is needed.
    auto make = [this](CTreePageStruct& node) {
        auto* item = new QTreeWidgetItem;
        item->setData(0, kKindRole, static_cast<int>(TreeItemKind::Page));
        item->setData(0, kPageIdRole, node.GetPage()->GetPageId());
        return item;
    };
    QTreeWidgetItem* topItem = make(top);
    struct Level {
        CTreePageStruct* node;
        QTreeWidgetItem* item;
        int depth;
    };
    // The explicit stack avoids deep recursion. Depth counts the top as 1.
    std::vector<Level> pending{{&top, topItem, 1}};
    std::vector<std::pair<QTreeWidgetItem*, CPage*>> made{{topItem, top.GetPage()}};
    while (!pending.empty()) {
        const Level level = pending.back();
        pending.pop_back();
        // An item at depth kMaxDepth or deeper gets no children, so at most kMaxDepth page levels
        // are built.
        if (level.depth >= kMaxDepth)
            continue;
        QList<QTreeWidgetItem*> children;
        // Siblings are collected in structure order and added in one call, so each parent's
        // children keep their order, although the stack visits levels depth-first.
        for (CTreePageStruct* child = level.node->GetFirstChild(); child != nullptr; child = child->GetNext()) {
            if (!qualifies(*child))
                continue;
            QTreeWidgetItem* item = make(*child);
            children.push_back(item);
            made.emplace_back(item, child->GetPage());
            pending.push_back({child, item, level.depth + 1});
        }
        level.item->addChildren(children);
    }
    // Texts and flags once the items have their parents (the drag rule looks at them).
    for (auto& [item, page] : made)
        UpdateItem(*item, *page);
    return topItem;
}

void CMapTreeView::UpdateForState(int runState)
{
    // A check starts from idle; its pages may take the ids of the pages shown.
    if (runState == kRunChecking && m_lastRunState == kRunIdle && !m_placeholder)
        ShowPlaceholder();
    m_lastRunState = runState;
    // The document's title shows at once (an open names the document after the map is current).
    if (QTreeWidgetItem* root = RootItem()) {
            CMapDoc* document = GetMapDoc();
            const QString title = QString::fromStdString(document != nullptr ? document->GetTitle() : std::string());
        // The text is set only when it differs, with m_updating raised so the change does not
        // reach OnItemChanged.
        if (root->text(0) != title) {
            m_updating = true;
            root->setText(0, title);
            root->setToolTip(0, title);
            m_updating = false;
        }
    }
}

TreeItemKind CMapTreeView::KindOf(const QTreeWidgetItem* item)
{
    // A null item is None. Any other item is judged by the int stored under kKindRole.
    return item == nullptr ? TreeItemKind::None : static_cast<TreeItemKind>(item->data(0, kKindRole).toInt());
}

CPage* CMapTreeView::PageOf(const QTreeWidgetItem* item)
{
    // Looks the page up by id in the current web on each call. An item whose page is gone, or a
    // web that is missing, gives null rather than a stale pointer.
    if (KindOf(item) != TreeItemKind::Page)
        return nullptr;
    CWeb* web = FindWeb();
    return web != nullptr ? web->FindPageById(item->data(0, kPageIdRole).toInt()) : nullptr;
}

QTreeWidgetItem* CMapTreeView::ItemOfPage(int32_t pageId) const
{
    // A linear walk over all items; the first page item with a matching id wins.
    for (QTreeWidgetItemIterator it(const_cast<CMapTreeView*>(this)); *it != nullptr; ++it)
        if (KindOf(*it) == TreeItemKind::Page && (*it)->data(0, kPageIdRole).toInt() == pageId)
            return *it;
    return nullptr;
}

QTreeWidgetItem* CMapTreeView::SelectedItem() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // The selection mode is single, so the first selected item is the only one.
    return selected.isEmpty() ? nullptr : selected.front();
}

CPage* CMapTreeView::SelectedPage() const
{
    return PageOf(SelectedItem());
}

void CMapTreeView::FillSnapshot(UiSnapshot& snapshot) const
{
    snapshot.automaticRefresh = m_automaticRefresh;
    snapshot.tools[0] = HasTool(0);
    snapshot.tools[1] = HasTool(1);
    QTreeWidgetItem* item = SelectedItem();
    TreeSelection& tree = snapshot.tree;
    // The selection part is reset each time, so fields left unset stay at their defaults.
    tree = {};
    tree.kind = KindOf(item);
    if (tree.kind != TreeItemKind::Page)
        return;
    CPage* page = PageOf(item);
    if (page == nullptr) {
        // Its page is gone: nothing to act on.
        tree.kind = TreeItemKind::None;
        return;
    }
    tree.depth = page->GetDepth();
    tree.status = page->GetStatus();
    tree.changed = page->HasFlag(kPageRefetch);
    const CTreePageStruct* node = GetPageNode(*page);
    tree.shown = node != nullptr && CTreePageStruct::IsShown(*node);
    // firstChildShown comes from the first child item, the same one ToggleChildrenOnMap reads to
    // choose its new value.
    tree.hasChildren = item->childCount() > 0;
    if (tree.hasChildren)
        if (CPage* first = PageOf(item->child(0)))
            if (const CTreePageStruct* firstNode = GetPageNode(*first))
                tree.firstChildShown = CTreePageStruct::IsShown(*firstNode);
}

// --- commands

void CMapTreeView::RegisterCommands()
{
    using Owner = CommandOwner;
    // Each command is registered with a handler and a rule that judges its state from a
    // UiSnapshot.
    m_registry.Register(Owner::ActiveView, kCmdTreeOpen, [this] { OpenSelected(); }, RuleTreeOpen);
    m_registry.Register(Owner::ActiveView, kCmdTreeEdit, [this] { RunToolOnSelected(0); },
                        [](const UiSnapshot& s) { return RuleTreeTool(s, 0); });
    m_registry.Register(Owner::ActiveView, kCmdTreeViewSource, [this] { RunToolOnSelected(1); },
                        [](const UiSnapshot& s) { return RuleTreeTool(s, 1); });
    m_registry.Register(Owner::ActiveView, kCmdTreeRename, [this] { RenameSelected(); }, RuleTreeRename);
    m_registry.Register(Owner::ActiveView, kCmdTreeNewPage, [this] { NewPageUnderSelected(); },
                        [this](const UiSnapshot& s) {
                            // Without page sheets the rule is not consulted, and a
                            // default-constructed CommandState is returned.
                            return m_pageSheets ? RuleTreeNewPage(s) : std::optional<CommandState>(CommandState{});
                        });
    m_registry.Register(Owner::ActiveView, kCmdTreeShowOnMap, [this] { ToggleShownOnMap(); }, RuleTreeShowOnMap);
    m_registry.Register(Owner::ActiveView, kCmdTreeShowChildren, [this] { ToggleChildrenOnMap(); },
                        RuleTreeShowChildren);
    m_registry.Register(Owner::ActiveView, kCmdTreeMarkChanged, [this] { ToggleChanged(); }, RuleTreeMarkChanged);
    m_registry.Register(Owner::ActiveView, kCmdTreeAutomaticRefresh, [this] { SetAutomaticRefresh(true); },
                        [](const UiSnapshot& s) { return RuleTreeRefreshMode(s, true); });
    m_registry.Register(Owner::ActiveView, kCmdTreeManualRefresh, [this] { SetAutomaticRefresh(false); },
                        [](const UiSnapshot& s) { return RuleTreeRefreshMode(s, false); });
    m_registry.Register(Owner::ActiveView, kCmdTreeProperties, [this] { ShowProperties(0); }, [this](const UiSnapshot& s) {
        return m_pageSheets ? RuleTreeProperties(s, false) : std::optional<CommandState>(CommandState{});
    });
    m_registry.Register(Owner::ActiveView, kCmdTreePageIssues, [this] { ShowProperties(1); }, [this](const UiSnapshot& s) {
        return m_pageSheets ? RuleTreeProperties(s, true) : std::optional<CommandState>(CommandState{});
    });
    // These five commands show as check marks in menus.
    for (uint32_t id : {kCmdTreeShowOnMap, kCmdTreeShowChildren, kCmdTreeMarkChanged, kCmdTreeAutomaticRefresh,
                        kCmdTreeManualRefresh})
        if (QAction* action = m_registry.Action(id))
            action->setCheckable(true);
}

void CMapTreeView::OpenSelected()
{
    QTreeWidgetItem* item = SelectedItem();
    const TreeItemKind kind = KindOf(item);
    // A page item opens its page in the browser. When the page is gone, nothing happens.
    if (kind == TreeItemKind::Page) {
        if (CPage* page = PageOf(item))
            LoadPageInBrowser(*page);
        return;
    }
    // The root or the placeholder brings back the current map, unless the program is exiting.
    if (kind == TreeItemKind::None || GetRunState() == kRunExiting)
        return;
    if (m_showCurrentMap)
        m_showCurrentMap();
}

void CMapTreeView::SetPageSheets(std::unique_ptr<IPageSheets> sheets)
{
    m_pageSheets = std::move(sheets);
}

void CMapTreeView::ShowProperties(int startPage)
{
    // Without page sheets, nothing opens.
    if (!m_pageSheets)
        return;
    QTreeWidgetItem* item = SelectedItem();
    const TreeItemKind kind = KindOf(item);
    // The root item opens the site's sheet. Any other kind needs a living page.
    if (kind == TreeItemKind::Root) {
        m_pageSheets->SiteProperties(startPage);
        return;
    }
    CPage* page = PageOf(item);
    if (page == nullptr)
        return;
    const int32_t pageId = page->GetPageId();
    const PageSheetResult result = m_pageSheets->PageProperties(*page, startPage);
    // The sheet's problem list may have opened a page in the web view: the map comes back.
    if (m_showCurrentMap && GetRunState() != kRunExiting)
        m_showCurrentMap();
    // The page is looked up again: the sheet ran a modal loop.
    item = ItemOfPage(pageId);
    page = PageOf(item);
    if (!result.accepted || page == nullptr)
        return;
    // The stock image is written only when the sheet changed it.
    if (result.stockImage != page->GetStockImage())
        page->SetStockImage(result.stockImage);
    UpdateItem(*item, *page);
    // Accepted changes re-render the item and schedule a rebuild of the map.
    ScheduleRegeneration();
}

CPage* CMapTreeView::NewPageUnderSelected()
{
    CWeb* web = FindWeb();
    CPage* parent = SelectedPage();
    // Returns null without adding anything when there are no sheets, no web or no selected page,
    // or when the parent may not take a user page.
    if (!m_pageSheets || web == nullptr || parent == nullptr || !CanAddUserPage(*web, *parent))
        return nullptr;
    // The id is kept because the modal sheet can change the tree and the web.
    const int32_t parentId = parent->GetPageId();
    UserPageDraft draft = MakeUserPageDraft(*parent);
    const PageSheetResult result = m_pageSheets->NewPage(*draft.page);
    // The sheet ran a modal loop: the parent is looked up again, and must be the same page of the
    // same check (the draft's link points at it). Otherwise the draft goes with its link.
    QTreeWidgetItem* item = ItemOfPage(parentId);
    if (!result.accepted || FindWeb() != web || PageOf(item) != parent || !CanAddUserPage(*web, *parent))
        return nullptr;
    // The pointer is taken before the draft is handed to AddUserPage.
    CPage* page = draft.page.get();
    CTreePageStruct* node = AddUserPage(*web, std::move(draft));
    if (node == nullptr)
        return nullptr;
    // With its id the page's picture has its file name.
    page->SetStockImage(result.stockImage);
    if (QTreeWidgetItem* made = BuildSubtree(*node)) {
        // The subtree is attached under m_updating, so its signals do not reach OnItemChanged.
        m_updating = true;
        item->addChild(made);
        m_updating = false;
        item->setExpanded(true);
        scrollToItem(made);
    }
    // The document is marked modified, and the map is scheduled to rebuild.
    if (CMapDoc* document = GetMapDoc())
        document->SetModifiedFlag();
    ScheduleRegeneration();
    return page;
}

void CMapTreeView::RunToolOnSelected(int tool)
{
    if (CPage* page = SelectedPage())
        RunToolOnPage(*page, tool);
}

void CMapTreeView::RenameSelected()
{
    QTreeWidgetItem* item = SelectedItem();
    // Only page items with a living page can be renamed. editItem opens the delegate's editor.
    if (PageOf(item) == nullptr)
        return;
    scrollToItem(item);
    editItem(item, 0);
}

void CMapTreeView::ApplyRename(QTreeWidgetItem* item, const QString& text)
{
    CPage* page = PageOf(item);
    if (page == nullptr)
        return;
    // The text is cut to kTitleLimit characters again. Empty text is stored as it is.
    page->SetShortTitle(text.left(kTitleLimit).toStdString());
    UpdateItem(*item, *page);
    ScheduleRegeneration();
}

void CMapTreeView::ToggleShownOnMap()
{
    QTreeWidgetItem* item = SelectedItem();
    CPage* page = PageOf(item);
    if (page == nullptr)
        return;
    // Flips the page's on-map flag itself, not the shown state that the check box reflects.
    ApplyShown(item, !page->HasFlag(kPageOnMap));
}

void CMapTreeView::ApplyShown(QTreeWidgetItem* item, bool shown)
{
    SetPageFlag(item, kPageOnMap, shown);
}

void CMapTreeView::SetPageFlag(QTreeWidgetItem* item, uint32_t flag, bool on)
{
    CPage* page = PageOf(item);
    if (page == nullptr)
        return;
    page->SetFlag(flag, on);
    // m_updating keeps the check-state change made by UpdateItem from re-entering OnItemChanged.
    m_updating = true;
    UpdateItem(*item, *page);
    m_updating = false;
    ScheduleRegeneration();
}

void CMapTreeView::ToggleChildrenOnMap()
{
    QTreeWidgetItem* item = SelectedItem();
    // Acts only on a page item with a living first child.
    CPage* first = item != nullptr && item->childCount() > 0 ? PageOf(item->child(0)) : nullptr;
    if (PageOf(item) == nullptr || first == nullptr)
        return;
    // The new value is the inverse of the first child's flag and is applied to every descendant,
    // but not to the item itself. Example: a first child on the map turns the whole subtree off.
    const bool shown = !first->HasFlag(kPageOnMap);
    m_updating = true;
    std::vector<QTreeWidgetItem*> pending;
    for (int i = 0; i < item->childCount(); ++i)
        pending.push_back(item->child(i));
    while (!pending.empty()) {
        QTreeWidgetItem* current = pending.back();
        pending.pop_back();
        if (CPage* page = PageOf(current)) {
            page->SetFlag(kPageOnMap, shown);
            UpdateItem(*current, *page);
        }
        for (int i = 0; i < current->childCount(); ++i)
            pending.push_back(current->child(i));
    }
    m_updating = false;
    ScheduleRegeneration();
}

void CMapTreeView::ToggleChanged()
{
    QTreeWidgetItem* item = SelectedItem();
    CPage* page = PageOf(item);
    if (page != nullptr)
        SetPageFlag(item, kPageRefetch, !page->HasFlag(kPageRefetch));
}

void CMapTreeView::SetAutomaticRefresh(bool automatic)
{
    // Only the mode changes. A refresh already pending is not run here.
    m_automaticRefresh = automatic;
}

void CMapTreeView::OnItemChanged(QTreeWidgetItem* item, int)
{
    // Changes made by the code itself are ignored. Only a user's click on the box passes.
    if (m_updating)
        return;
    CPage* page = PageOf(item);
    if (page == nullptr)
        return;
    const bool wanted = item->checkState(0) == Qt::Checked;
    const CTreePageStruct* node = GetPageNode(*page);
    const bool shown = node != nullptr && CTreePageStruct::IsShown(*node);
    // Nothing to do when the box already agrees with the node's shown state.
    if (wanted == shown)
        return;
    // Outside the idle state, the user's click is undone by setting the box back.
    if (!OnUpdateIdleOnly()) {
        m_updating = true;
        item->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
        m_updating = false;
        return;
    }
    ApplyShown(item, wanted);
}

void CMapTreeView::OnItemEntered(QTreeWidgetItem* item)
{
    // Hover text is set only when idle.
    if (!OnUpdateIdleOnly() || item == nullptr)
        return;
    CMapDoc* document = GetMapDoc();
    const std::string path = document != nullptr ? document->GetPathName() : std::string();
    CPage* page = PageOf(item);
    // A page item whose page is gone leaves the status text as it was. The root and the
    // placeholder pass a null page.
    if (page == nullptr && KindOf(item) == TreeItemKind::Page)
        return;
    SetStatusText(TreeHoverText(page, path));
}

// --- regeneration

void CMapTreeView::ScheduleRegeneration()
{
    // In manual mode, changes only set m_refreshPending.
    if (!m_automaticRefresh) {
        m_refreshPending = true;
        return;
    }
    // The rebuild runs later from the one-shot timer, guarded and inside a CUiOperationScope.
    m_regenerationTimer->Start(kRegenerationDelayMs, [this] {
        RunGuarded([this] {
            CUiOperationScope scope;
            RegenerateMap();
        });
    });
}

void CMapTreeView::RegenerateMap()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_refreshPending = false;
    ++m_regenerations;
    // The value returned here is handed back to LeaveModalState below, restoring the earlier
    // state.
    const int previous = EnterModalState(true);
    if (CMapDoc* document = GetMapDoc())
        document->SetModifiedFlag();
    try {
        // Progress runs from 0 to 50 while the new map is created, then from 50 to 100 while it is
        // saved and shown.
        SetProgressRange(0, 50);
        CSiteMap* current = CSiteMap::GetCurrentMap();
        if (current != nullptr && current->GetStyle() != nullptr) {
            // The new map is built from a clone of the current map's style and takes over its
            // thumbnail folder. Without a current map or style, nothing is rebuilt.
            std::unique_ptr<CSiteMap> map = CreateSiteMap(current->GetStyle()->Clone());
            map->Create();
            SetProgressRange(50, 100);
            map->SetThumbnailFolder(current->GetThumbnailFolder());
            map->SaveTempAndShow(kTempCopyOfDocument);
            // m_regenerating makes OnCurrentMapChanged skip the Refill that SetCurrentMap would
            // otherwise cause.
            m_regenerating = true;
            CSiteMap::SetCurrentMap(std::move(map));
            m_regenerating = false;
        }
    } catch (CError* e) {
        // CErrorHolder takes the caught error. The failure is only logged, and the current map
        // stays as it was.
        CErrorHolder held(e);
        m_regenerating = false;
        LogPrintf(LOG_ERRORS, "CMapTreeView::RegenerateMap caught error\n");
    } catch (const std::bad_alloc&) {
        m_regenerating = false;
        LogPrintf(LOG_ERRORS, "CMapTreeView::RegenerateMap caught error\n");
    }
    // The progress, the modal state and the cursor are reset after both success and a caught
    // failure.
    ResetProgressRange();
    SetProgress(0);
    LeaveModalState(previous);
    QApplication::restoreOverrideCursor();
}

// --- dragging

bool CMapTreeView::CanDrag(const QTreeWidgetItem* item) const
{
    if (KindOf(item) != TreeItemKind::Page)
        return false;
    // Only page items under a parent can be dragged.
    const QTreeWidgetItem* parent = item->parent();
    // The root's first child (the start page) stays where it is.
    return parent != nullptr && !(KindOf(parent) == TreeItemKind::Root && parent->indexOfChild(const_cast<QTreeWidgetItem*>(item)) == 0);
}

CMapTreeView::DropTarget CMapTreeView::DropTargetAt(const QPoint& pos, const QTreeWidgetItem* dragged) const
{
    QTreeWidgetItem* target = itemAt(pos);
    // No target over empty space, over the dragged item itself or over the root and the
    // placeholder.
    if (target == nullptr || target == dragged || KindOf(target) != TreeItemKind::Page)
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = indexFromItem(target);
    option.rect = visualRect(index);
    // Prepares the options as paint does, so the label rect here matches what is drawn.
    static_cast<const CTreeDelegate*>(itemDelegate())->Prepare(&option, index);
    const QRect label = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const QTreeWidgetItem* parent = target->parent();
    const bool rootFirstChild = parent != nullptr && KindOf(parent) == TreeItemKind::Root && parent->indexOfChild(target) == 0;
    // DropPlacement picks the place from two facts: whether the point lies on the label, and
    // whether the target is the root's first child.
    return {target, DropPlacement(label.contains(pos), rootFirstChild)};
}

bool CMapTreeView::MovePage(QTreeWidgetItem* dragged, QTreeWidgetItem* target, DropPlace place)
{
    CPage* page = PageOf(dragged);
    CPage* targetPage = PageOf(target);
    if (page == nullptr || targetPage == nullptr || !CanDrag(dragged))
        return false;
    CTreePageStruct* node = GetPageNode(*page);
    CTreePageStruct* targetNode = GetPageNode(*targetPage);
    if (node == nullptr || targetNode == nullptr)
        return false;
    // Refuses, with a warning, a target inside the dragged page's own subtree.
    if (IsInSubtree(targetNode, *node)) {
        ShowMessageCode(kIconWarning, kErrorDragIntoSubPage);
        return false;
    }
    // FirstChild puts the page under the target. Any other place puts it after the target under
    // the target's parent.
    CTreePageStruct* newParent = place == DropPlace::FirstChild ? targetNode : targetNode->GetParent();
    QTreeWidgetItem* parentItem = place == DropPlace::FirstChild ? target : target->parent();
    if (newParent == nullptr || parentItem == nullptr)
        return false;
    // The page structure is changed first, then the items are moved to match.
    CTreePageStruct::Unlink(*node);
    CTreePageStruct::InsertAfter(*node, place == DropPlace::FirstChild ? nullptr : targetNode, *newParent);
    // The item subtree moves as it is.
    ClearDropMark();
    QTreeWidgetItem* oldParent = dragged->parent();
    oldParent->takeChild(oldParent->indexOfChild(dragged));
    // The index is taken after the dragged item was removed. Example: a sibling target at index 2
    // puts the item at 3, even when both share a parent.
    const int at = place == DropPlace::FirstChild ? 0 : parentItem->indexOfChild(target) + 1;
    parentItem->insertChild(at, dragged);
    m_updating = true;
    UpdateItem(*dragged, *page);
    // The old parent is re-rendered after losing a child. PageOf returns null for the root.
    if (oldParent->childCount() > 0 || KindOf(oldParent) == TreeItemKind::Page)
        if (CPage* oldParentPage = PageOf(oldParent))
            UpdateItem(*oldParent, *oldParentPage);
    m_updating = false;
    clearSelection();
    dragged->setSelected(true);
    setCurrentItem(dragged);
    scrollToItem(dragged);
    if (CMapDoc* document = GetMapDoc())
        document->SetModifiedFlag();
    // The document is marked modified, and the map is scheduled to rebuild.
    ScheduleRegeneration();
    return true;
}

void CMapTreeView::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* item = currentItem();
    // Drags start only for a draggable current item and only while idle.
    if (!CanDrag(item) || !OnUpdateIdleOnly())
        return;
    auto* data = new QMimeData;
    // Only the page id travels. DraggedItem finds the item again by it.
    data->setData(QString::fromLatin1(kDragMimeType), QByteArray::number(item->data(0, kPageIdRole).toInt()));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The drag picture comes from the page's status alone, with no flags. A gone page uses status
    // 0.
    drag->setPixmap(ItemPicture(TreeItemImage(PageOf(item) != nullptr ? PageOf(item)->GetStatus() : 0, 0)));
    // What moves is decided by the drop; the view never removes anything itself.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // The mark is cleared also when the drop failed or was cancelled.
    ClearDropMark();
}

QTreeWidgetItem* CMapTreeView::DraggedItem(const QMimeData* data) const
{
    // Returns null for a foreign format, an id that does not parse, or an id with no item.
    if (data == nullptr || !data->hasFormat(QString::fromLatin1(kDragMimeType)))
        return nullptr;
    bool ok = false;
    const int id = data->data(QString::fromLatin1(kDragMimeType)).toInt(&ok);
    return ok ? ItemOfPage(id) : nullptr;
}

void CMapTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags started from this same view are accepted.
    if (event->source() == this && DraggedItem(event->mimeData()) != nullptr) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CMapTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidgetItem* dragged = DraggedItem(event->mimeData());
    // The target is found before the base handler runs. The accept or ignore below then overrides
    // whatever the base handler set.
    const DropTarget target = dragged != nullptr ? DropTargetAt(event->position().toPoint(), dragged) : DropTarget{};
    // Auto-scroll near the edges is the base class's.
    QTreeWidget::dragMoveEvent(event);
    if (target.item == nullptr) {
        ClearDropMark();
        event->ignore();
        return;
    }
    ShowDropMark(target);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMapTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    ClearDropMark();
    QTreeWidget::dragLeaveEvent(event);
}

void CMapTreeView::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* dragged = DraggedItem(event->mimeData());
    const DropTarget target = dragged != nullptr ? DropTargetAt(event->position().toPoint(), dragged) : DropTarget{};
    ClearDropMark();
    // The source is checked again, since a drop can arrive without a matching enter.
    if (target.item == nullptr || event->source() != this) {
        event->ignore();
        return;
    }
    // Accepted as a copy, so that nothing of Qt's removes the dragged rows afterwards.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // MovePage decides and does the whole move. Its refusals show messages and leave the tree
    // unchanged.
    RunGuarded([&] { MovePage(dragged, target.item, target.place); });
}

void CMapTreeView::ShowDropMark(const DropTarget& target)
{
    // FirstChild highlights the target. Any other place highlights the parent under which the page
    // will land.
    QTreeWidgetItem* highlight = target.place == DropPlace::FirstChild ? target.item : target.item->parent();
    ClearDropMark();
    m_updating = true;
    m_markedItem = target.item;
    // The target's icon is swapped for a drop picture. ClearDropMark puts the page's own icon
    // back.
    m_markedItem->setIcon(0, ItemPicture(target.place == DropPlace::FirstChild ? kTreeImageDropInto : kTreeImageDropAfter));
    m_highlighted = highlight;
    if (m_highlighted != nullptr)
        m_highlighted->setBackground(0, palette().brush(QPalette::Highlight));
    if (m_highlighted != nullptr)
        m_highlighted->setForeground(0, palette().brush(QPalette::HighlightedText));
    m_updating = false;
}

void CMapTreeView::ClearDropMark()
{
    m_updating = true;
    // The icon is restored only when the marked item's page still exists.
    if (m_markedItem != nullptr)
        if (CPage* page = PageOf(m_markedItem))
            m_markedItem->setIcon(0, ItemPicture(TreeItemImage(page->GetStatus(), page->GetFlags())));
    if (m_highlighted != nullptr) {
        m_highlighted->setBackground(0, QBrush());
        m_highlighted->setForeground(0, QBrush());
    }
    m_markedItem = nullptr;
    m_highlighted = nullptr;
    m_updating = false;
}

// --- search

CPage* CMapTreeView::FindInTree(const std::string& text, bool backwards)
{
    std::vector<QTreeWidgetItem*> items;
    std::optional<size_t> selected;
    QTreeWidgetItem* current = SelectedItem();
    // Items are listed in the iterator's order, parents before children. selected is the current
    // item's position.
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        if (*it == current)
            selected = items.size();
        items.push_back(*it);
    }
    // The pages by id, looked up once for the search: one look-up per item walks the page lists
    // each time. A page gone since the fill has no entry; its item matches nothing.
    std::unordered_map<int32_t, const CPage*> pages;
    if (CWeb* web = FindWeb()) {
        pages.reserve(static_cast<size_t>(std::max(0, web->CountPages())));
        web->ForEachPage([&pages](CPage& page) { pages.emplace(page.GetPageId(), &page); });
    }
    // FindInOrder walks the list from the selected position in the given direction. Only page
    // items whose page matches the text count.
    const std::optional<size_t> found = FindInOrder(items.size(), selected, backwards, [&](size_t i) {
        if (KindOf(items[i]) != TreeItemKind::Page)
            return false;
        const auto page = pages.find(items[i]->data(0, kPageIdRole).toInt());
        return page != pages.end() && PageMatchesText(*page->second, text);
    });
    if (!found)
        return nullptr;
    QTreeWidgetItem* item = items[*found];
    // The found item is selected and scrolled into view before it is opened.
    clearSelection();
    item->setSelected(true);
    setCurrentItem(item);
    scrollToItem(item);
    // A page that cannot be shown is reported; it was found all the same.
    RunGuarded([this] { OpenSelected(); });
    // Returns the found page, or null when nothing matched.
    return PageOf(item);
}

// --- input

void CMapTreeView::ShowMenuAt(const QPoint& globalPos, QTreeWidgetItem* item)
{
    // Page items use menu 153, all other items menu 155. A menu that does not load shows nothing.
    const std::optional<MenuNode> node = LoadMenuResource(KindOf(item) == TreeItemKind::Page ? kPageMenu : kOtherMenu);
    if (!node)
        return;
    // The command states are refreshed first, so the enabled and checked marks in the menu are
    // current.
    if (m_refreshCommands)
        m_refreshCommands();
    QMenu menu(this);
    menu.setObjectName(KindOf(item) == TreeItemKind::Page ? QStringLiteral("menu153") : QStringLiteral("menu155"));
    // Only separators and commands with a registered action are added. Other entries are skipped.
    for (const MenuNode& entry : node->children) {
        if (entry.kind == MenuNode::Kind::Separator)
            menu.addSeparator();
        else if (entry.kind == MenuNode::Kind::Command)
            if (QAction* action = m_registry.Action(entry.id))
                menu.addAction(action);
    }
    // Open is the menu's default action.
    menu.setDefaultAction(m_registry.Action(kCmdTreeOpen));
    menu.exec(globalPos);
}

void CMapTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item = nullptr;
    QPoint at;
    // A mouse click selects the item under the pointer before the menu opens. Keyboard menus use
    // the current selection and open 5 px inside the view's top-left corner.
    if (event->reason() == QContextMenuEvent::Mouse) {
        item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
        if (item != nullptr) {
            clearSelection();
            item->setSelected(true);
            setCurrentItem(item);
        }
        at = event->globalPos();
    } else {
        item = SelectedItem();
        at = mapToGlobal(QPoint(kMenuInset, kMenuInset));
    }
    event->accept();
    RunGuarded([&] { ShowMenuAt(at, item); });
}

void CMapTreeView::keyPressEvent(QKeyEvent* event)
{
    // Plain Enter outside editing starts a rename when the command is enabled. It is accepted
    // either way, so the base class never sees it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState &&
        event->modifiers() == Qt::NoModifier) {
        RunGuarded([this] {
            // Uses the enabled state as last refreshed. No refresh runs here.
            if (m_registry.Action(kCmdTreeRename) != nullptr && m_registry.Action(kCmdTreeRename)->isEnabled())
                RenameSelected();
        });
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CMapTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Double-clicking empty space goes to the base class.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item == nullptr) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    // On an item, the base handler, which would expand or collapse it, is not run. States are
    // refreshed, and Open is triggered only when enabled.
    event->accept();
    if (m_refreshCommands)
        m_refreshCommands();
    if (QAction* open = m_registry.Action(kCmdTreeOpen); open != nullptr && open->isEnabled())
        open->trigger();
}
