// The list of problems of a page or of the whole check.
#include "app/window/ErrList.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>

#include "app/CommandTable.h"
#include "app/MenuTable.h"
#include "app/UiGuard.h"
#include "app/UiText.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/MiscUtil.h"

namespace {

// These are the menu resource and the command ids that the ShowMenu loop matches its entries
// against; each entry's enabled state comes from IssueMenuState.
constexpr uint32_t kIssueMenu = 180;
constexpr uint32_t kCmdOpenPage = 32794;
constexpr uint32_t kCmdEdit = 32812;
constexpr uint32_t kCmdViewSource = 32816;
constexpr int kPictureSize = 16;

// Builds the items depth-first under parent, storing each node's page id under kPageIdRole so
// commands can look the page up later.
void AddChildren(QTreeWidgetItem* parent, const std::vector<IssueTreeNode>& nodes,
                 const std::vector<QPixmap>& pictures)
{
    for (const IssueTreeNode& node : nodes) {
        auto* item = new QTreeWidgetItem(parent);
        item->setText(0, PlainUiText(node.text, true));
        // A negative index, or one past the end of the picture strip, leaves the item without a
        // picture; with a strip 64 px wide the valid indices are 0 to 3.
        if (node.image >= 0 && static_cast<size_t>(node.image) < pictures.size())
            item->setIcon(0, pictures[static_cast<size_t>(node.image)]);
        item->setData(0, CErrList::kPageIdRole, node.pageId);
        if (node.bold) {
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
        }
        // Pages hold two levels at most: no deeper recursion than the tree's own shape.
        AddChildren(item, node.children, pictures);
        // The expanded state is set after the node's children have been added under it.
        item->setExpanded(node.expanded);
    }
}

} // namespace

CErrList::CErrList(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ctl10038"));
    setHeaderHidden(true);
    setColumnCount(1);
    // The column is as wide as its longest text in view: a long issue text or address scrolls
    // sideways rather than being cut short.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kPictureSize, kPictureSize));
    const QImage strip(QStringLiteral(":/bitmaps/50028.png"));
    // The strip is cut left to right into 16×16 squares, and a remainder narrower than 16 px is
    // dropped: a 72 px strip gives 4 pictures. A resource that fails to load has width 0 and gives
    // none.
    for (int x = 0; x + kPictureSize <= strip.width(); x += kPictureSize)
        m_pictures.push_back(QPixmap::fromImage(strip.copy(x, 0, kPictureSize, kPictureSize)));
}

void CErrList::Fill(const std::vector<IssueTreeNode>& nodes)
{
    // Painting is off while the tree is cleared and refilled, so the view repaints once at the end
    // rather than for each item.
    setUpdatesEnabled(false);
    clear();
    AddChildren(invisibleRootItem(), nodes, m_pictures);
    setUpdatesEnabled(true);
}

void CErrList::FillForPage(const CPage& page)
{
    Fill(BuildIssueTree({DescribeIssuePage(page)}, IssueTreeScope::OnePage));
}

void CErrList::FillForCheck(const CWeb& web)
{
    Fill(BuildIssueTree(CollectIssuePages(web), IssueTreeScope::WholeCheck));
}

CPage* CErrList::PageOf(const QTreeWidgetItem* item)
{
    if (item == nullptr)
        return nullptr;
    // Id 0 means the item has no page.
    const int32_t id = item->data(0, kPageIdRole).toInt();
    CWeb* web = FindWeb();
    // The page is looked up in the current web each time, so a page removed since Fill, or a
    // missing web, gives null.
    return id != 0 && web != nullptr ? web->FindPageById(id) : nullptr;
}

IssueMenuState CErrList::MenuStateOf(const QTreeWidgetItem* item) const
{
    // Tool 0 is the editor and tool 1 the source viewer, matching RunToolOnItem.
    return IssueItemMenuState(PageOf(item), HasTool(0), HasTool(1));
}

void CErrList::OpenItem(const QTreeWidgetItem* item)
{
    // The menu state is checked here as well, so a double-click obeys the same rule that enables
    // Open in the menu.
    if (!MenuStateOf(item).open)
        return;
    if (CPage* page = PageOf(item))
        LoadPageInBrowser(*page);
}

void CErrList::RunToolOnItem(const QTreeWidgetItem* item, int tool)
{
    const IssueMenuState state = MenuStateOf(item);
    // Tool 0 is governed by the edit state; any other tool value is governed by viewSource.
    if (!(tool == 0 ? state.edit : state.viewSource))
        return;
    if (const CPage* page = PageOf(item))
        RunToolOnPage(*page, tool);
}

void CErrList::ShowMenu(QTreeWidgetItem* item, const QPoint& globalPos)
{
    // Without the menu resource, or without an item under the click, nothing is shown and the
    // selection stays as it was.
    const std::optional<MenuNode> node = LoadMenuResource(kIssueMenu);
    if (item == nullptr || !node)
        return;
    // The clicked item becomes the only selected and current item before the menu appears.
    clearSelection();
    item->setSelected(true);
    setCurrentItem(item);
    const IssueMenuState state = MenuStateOf(item);
    uint32_t chosen = 0;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu180"));
    for (const MenuNode& entry : node->children) {
        if (entry.kind == MenuNode::Kind::Separator) {
            menu.addSeparator();
            continue;
        }
        if (entry.kind != MenuNode::Kind::Command)
            continue;
        QAction* action = menu.addAction(QString::fromStdString(CommandMenuText(entry.id)));
        action->setObjectName(QStringLiteral("cmd%1").arg(entry.id));
        // Any command id other than Open and Edit takes the viewSource state.
        action->setEnabled(entry.id == kCmdOpenPage ? state.open : entry.id == kCmdEdit ? state.edit : state.viewSource);
        if (entry.id == kCmdOpenPage)
            menu.setDefaultAction(action);
        // The handler only records the id; the command runs after exec returns, so the menu is
        // already closed when the page opens or the tool starts.
        connect(action, &QAction::triggered, &menu, [&chosen, id = entry.id] { chosen = id; });
    }
    // m_menu is non-null only during exec; being a QPointer, it also becomes null if the menu is
    // destroyed.
    m_menu = &menu;
    menu.exec(globalPos);
    m_menu = nullptr;
    // The page is looked up again: it may have gone while the menu was open.
    switch (chosen) {
    case kCmdOpenPage:
        OpenItem(item);
        break;
    case kCmdEdit:
        RunToolOnItem(item, 0);
        break;
    case kCmdViewSource:
        RunToolOnItem(item, 1);
        break;
    default:
        break;
    }
}

void CErrList::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item = nullptr;
    QPoint at = event->globalPos();
    // A mouse click uses the item under the pointer, which may be none. From the keyboard the
    // current item is used, and the menu opens at the centre of that item's row.
    if (event->reason() == QContextMenuEvent::Mouse) {
        item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    } else {
        item = currentItem();
        if (item != nullptr)
            at = viewport()->mapToGlobal(visualItemRect(item).center());
    }
    event->accept();
    // The menu runs inside RunGuarded, as the double-click command does.
    RunGuarded([&] { ShowMenu(item, at); });
}

void CErrList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item == nullptr) {
        // A double-click on empty space keeps the tree's own handling.
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    setCurrentItem(item);
    event->accept();
    RunGuarded([&] { OpenItem(item); });
}
