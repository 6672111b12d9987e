// The structure tree pane in the started window over a saved check of the fixture site (made once
// by qcrawl): the placeholder and the fill, the commands, regeneration after edits, label editing,
// dragging, the search and the hover texts.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "app/window/FindPageDialog.h"
#include "app/CommandRegistry.h"
#include "app/MapDoc.h"
#include "app/window/MapTreeView.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"
#include "platform/Url.h"
#include "support/ManualTimer.h"
#include "support/TempDir.h"

namespace {

using window_test::FixtureDocument;
using window_test::ModalAnswers;
using window_test::PumpUntil;
using window_test::WindowApp;

// The window with the fixture check open and its tree filled, the pane's timer by hand.
struct OpenCheck {
    WindowApp app;
    // These stay null until Open runs, so a test that skips Open reaches the pane through
    // app.Frame().
    CMainFrame* frame = nullptr;
    CMapTreeView* tree = nullptr;
    ManualTimer* timer = nullptr;

    // Returns false when the app did not start or no fixture document exists; otherwise installs
    // the hand-driven timer before opening, so no regeneration fires on real time, and waits until
    // the pane leaves its placeholder.
    bool Open()
    {
        if (!app.started || FixtureDocument().empty())
            return false;
        frame = app.Frame();
        tree = frame->TreePane();
        // The tree takes ownership of the timer; the raw pointer kept here is valid while the pane
        // holds it.
        auto manual = std::make_unique<ManualTimer>();
        timer = manual.get();
        tree->SetRegenerationTimer(std::move(manual));
        app.App().OpenDocumentFile(FixtureDocument());
        return PumpUntil([this] { return !tree->IsPlaceholder(); });
    }
    // Dereferences the registry's result, so the id must be registered.
    QAction& Action(uint32_t id) { return *frame->Registry().Action(id); }
    // Clears the old selection first so exactly one item is selected, then refreshes the commands
    // so their enabled and checked states follow the new selection.
    void Select(QTreeWidgetItem* item)
    {
        tree->clearSelection();
        tree->setCurrentItem(item);
        item->setSelected(true);
        frame->RefreshCommands();
    }
    // The first item whose page matches.
    QTreeWidgetItem* Item(const std::function<bool(const CPage&, const QTreeWidgetItem&)>& match)
    {
        // Walks every item depth-first in display order and skips items for which PageOf gives
        // null.
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
            if (const CPage* page = CMapTreeView::PageOf(*it); page != nullptr && match(*page, **it))
                return *it;
        return nullptr;
    }
    QTreeWidgetItem* ItemOf(const std::string& end)
    {
        // Matches by the end of the page's address, so "missing.html" finds the first page whose
        // URL ends that way.
        return Item([&](const CPage& page, const QTreeWidgetItem&) { return page.GetUrl().view().ends_with(end); });
    }
};

// A page counts only if it has its own link and that link is followable; the pane is expected to
// show exactly these pages.
bool Followable(const CPage& page)
{
    const CLink* own = page.FindOwnLink();
    return own != nullptr && own->IsFollowable();
}

TEST(TreePane, PlaceholderFillAndRefill)
{
    // Not opened yet, so the pane still shows its state before any check.
    OpenCheck check;
    ASSERT_TRUE(check.app.started);
    CMapTreeView& tree = *check.app.Frame()->TreePane();
    // Before any check: the placeholder, disabled; the column shut but the split bar usable.
    EXPECT_TRUE(tree.IsPlaceholder());
    EXPECT_FALSE(tree.isEnabled());
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_TRUE(tree.RootItem()->font(0).bold());
    ASSERT_EQ(tree.RootItem()->childCount(), 1);
    EXPECT_EQ(tree.RootItem()->child(0)->text(0), "Not visited yet.");
    EXPECT_EQ(check.app.Frame()->Splitter()->sizes().value(0), 0);
    EXPECT_TRUE(check.app.Frame()->Splitter()->handle(1)->isEnabled());
    EXPECT_FALSE(tree.horizontalScrollBar()->isVisible());

    ASSERT_TRUE(check.Open()) << "the fixture check: " << FixtureDocument();
    check.frame->RefreshCommands();
    EXPECT_TRUE(tree.isEnabled());
    QTreeWidgetItem* root = tree.RootItem();
    EXPECT_EQ(root->text(0).toStdString(), GetMapDoc()->GetTitle());
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_TRUE(root->child(0)->isExpanded());
    // The items are the map tree's followable pages in its order.
    std::vector<int32_t> expected;
    // Builds the expected order by a depth-first walk of the map tree with an explicit stack;
    // children are pushed in reverse so the first child is popped first, giving the same pre-order
    // as QTreeWidgetItemIterator.
    std::vector<std::pair<CTreePageStruct*, bool>> pending{{GetRootPageNode(GetWeb()), true}};
    while (!pending.empty()) {
        auto [node, first] = pending.back();
        pending.pop_back();
        // A page that is not followable is dropped together with its whole subtree, because its
        // children are never pushed.
        if (!Followable(*node->GetPage()))
            continue;
        expected.push_back(node->GetPage()->GetPageId());
        std::vector<CTreePageStruct*> children;
        for (CTreePageStruct* child = node->GetFirstChild(); child != nullptr; child = child->GetNext())
            children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back({*it, false});
    }
    std::vector<int32_t> shown;
    // Only items of the Page kind are compared, so items without a page do not count.
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it)
        if (CMapTreeView::KindOf(*it) == TreeItemKind::Page)
            shown.push_back((*it)->data(0, CMapTreeView::kPageIdRole).toInt());
    EXPECT_EQ(shown, expected);
    // More than ten items guards against a fixture so small that the order check proves little.
    EXPECT_GT(shown.size(), 10u);
    size_t pages = 0;
    GetWeb().ForEachPage([&](CPage&) { ++pages; });
    EXPECT_LT(shown.size(), pages) << "pages without a followable own link are left out";

    // No current map: the placeholder. An open fills it again.
    CSiteMap::SetCurrentMap(nullptr);
    EXPECT_TRUE(tree.IsPlaceholder());
    EXPECT_FALSE(tree.isEnabled());
    check.app.App().OpenDocumentFile(FixtureDocument());
    ASSERT_TRUE(PumpUntil([&] { return !tree.IsPlaceholder(); }));
    // A check starting from idle: the placeholder.
    EnterCrawlingState();
    check.frame->RefreshCommands();
    EXPECT_TRUE(tree.IsPlaceholder());
    LeaveCrawlingState();
}

TEST(TreePane, EditsRegenerateOnce)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMapTreeView& tree = *check.tree;
    // A page below the first level that has children, so expansion and selection have something to
    // lose if the pane were refilled.
    QTreeWidgetItem* parent = check.Item([](const CPage& page, const QTreeWidgetItem& item) {
        return page.GetDepth() > 1 && item.childCount() > 0;
    });
    ASSERT_NE(parent, nullptr);
    parent->setExpanded(true);
    check.Select(parent);
    // Only the pointer is compared later; it is never dereferenced after the regeneration replaces
    // the map.
    const CSiteMap* before = CSiteMap::GetCurrentMap();
    // Five edits, 200 ms apart: one regeneration, 900 ms after the last.
    for (int edit = 0; edit < 5; ++edit) {
        // The command the PageCommands test shows marking a page for refetch; here it serves as an
        // edit that schedules regeneration.
        check.Action(32818).trigger();
        check.timer->Advance(200);
    }
    EXPECT_EQ(tree.RegenerationCount(), 0);
    // After the loop the last edit lies 200 ms back; 699 ms more make 899 ms, one short of the
    // delay, and the next 1 ms reaches 900 and runs it. Each edit restarted the wait, so five
    // edits give one regeneration.
    check.timer->Advance(699);
    EXPECT_EQ(tree.RegenerationCount(), 0);
    check.timer->Advance(1);
    EXPECT_EQ(tree.RegenerationCount(), 1);
    EXPECT_NE(CSiteMap::GetCurrentMap(), before) << "a new map";
    EXPECT_TRUE(GetMapDoc()->IsModified());
    // Not refilled: the same items, still expanded and selected.
    EXPECT_TRUE(parent->isExpanded());
    EXPECT_TRUE(parent->isSelected());
    EXPECT_EQ(tree.RootItem()->child(0)->parent(), tree.RootItem());

    // Manual refresh: edits wait for RegenerateMap.
    check.Action(32831).trigger();
    check.frame->RefreshCommands();
    EXPECT_TRUE(check.Action(32831).isChecked());
    EXPECT_FALSE(check.Action(32830).isChecked());
    check.Action(32818).trigger();
    // Even 5000 ms on the timer does not regenerate in manual mode; the edit only sets the pending
    // flag, which RegenerateMap clears.
    check.timer->Advance(5000);
    EXPECT_EQ(tree.RegenerationCount(), 1);
    EXPECT_TRUE(tree.IsRefreshPending());
    tree.RegenerateMap();
    EXPECT_FALSE(tree.IsRefreshPending());
    EXPECT_EQ(tree.RegenerationCount(), 2);
    EXPECT_EQ(GetRunState(), kRunIdle);
}

TEST(TreePane, PageCommands)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMapTreeView& tree = *check.tree;
    // Key clicks and the focus need an active window, so the test waits for activation first.
    check.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(check.frame));
    // Gives the pane enough width that the rows and their state pictures are on screen for the
    // mouse click.
    check.frame->Splitter()->setSizes({300, 700});
    QTreeWidgetItem* item = check.Item([](const CPage& page, const QTreeWidgetItem& item) {
        return page.GetDepth() > 1 && item.childCount() > 0;
    });
    ASSERT_NE(item, nullptr);
    CPage* page = CMapTreeView::PageOf(item);
    check.Select(item);
    tree.setFocus();

    // Show on Map: Space, and a click on the state picture.
    const bool shown = page->HasFlag(kPageOnMap);
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_EQ(page->HasFlag(kPageOnMap), !shown);
    // The item's check mark follows IsShown of the page's map node.
    EXPECT_EQ(item->checkState(0) == Qt::Checked, CTreePageStruct::IsShown(*GetPageNode(*page)));
    // A style option for the item's rect with a check indicator lets the style report where the
    // indicator lies; the click goes to its center.
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = tree.visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect state = tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, state.center());
    EXPECT_EQ(page->HasFlag(kPageOnMap), shown);

    // Show Children: every descendant takes the opposite of the first child's flag.
    check.frame->RefreshCommands();
    CPage* first = CMapTreeView::PageOf(item->child(0));
    ASSERT_NE(first, nullptr);
    // Read before the command, because the command changes the first child too.
    const bool firstShown = first->HasFlag(kPageOnMap);
    check.Action(32890).trigger();
    // Walks every descendant with a stack, not only the direct children, since the command applies
    // to the whole subtree.
    std::vector<QTreeWidgetItem*> below{item};
    while (!below.empty()) {
        QTreeWidgetItem* current = below.back();
        below.pop_back();
        for (int i = 0; i < current->childCount(); ++i) {
            below.push_back(current->child(i));
            EXPECT_EQ(CMapTreeView::PageOf(current->child(i))->HasFlag(kPageOnMap), !firstShown);
        }
    }

    // Mark as Changed: flag 8, ticked, image 2.
    check.Action(32818).trigger();
    check.frame->RefreshCommands();
    EXPECT_TRUE(page->HasFlag(kPageRefetch));
    EXPECT_TRUE(check.Action(32818).isChecked());
    // The icon is compared as a 16-pixel image with the pane's changed picture, so any other
    // picture for that state fails here.
    EXPECT_EQ(item->icon(0).pixmap(16).toImage(), tree.ItemPicture(kTreeImageChanged).toImage());

    // Rename: 300 characters typed keep 255.
    check.Action(32836).trigger();
    auto* editor = tree.findChild<QLineEdit*>(QStringLiteral("labelEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), page->GetShortTitle().str());
    editor->selectAll();
    // Typed after selecting all, so the 300 characters replace the title; only the first 255 are
    // kept.
    QTest::keyClicks(editor, QString(300, u'r'));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on a queued call.
    ASSERT_TRUE(PumpUntil([&] { return page->GetShortTitle().str() == std::string(255, 'r'); }))
        << page->GetShortTitle().str();
    GetGlobalPrefs().treeViewText = 0;
    // The closed editor goes on a later event; the next rename makes a new one.
    ASSERT_TRUE(PumpUntil([&] { return tree.findChild<QLineEdit*>(QStringLiteral("labelEditor")) == nullptr; }));
    tree.RenameSelected();
    editor = tree.findChild<QLineEdit*>(QStringLiteral("labelEditor"));
    ASSERT_NE(editor, nullptr);
    // The name holds a bidirectional control character; the item must show it exactly as typed.
    editor->setText(QStringLiteral("Neu \u202Ename"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return item->text(0) == QStringLiteral("Neu \u202Ename"); }));
    // Esc cancels.
    // The closed editor goes on a later event; the next rename makes a new one.
    ASSERT_TRUE(PumpUntil([&] { return tree.findChild<QLineEdit*>(QStringLiteral("labelEditor")) == nullptr; }));
    tree.RenameSelected();
    editor = tree.findChild<QLineEdit*>(QStringLiteral("labelEditor"));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("dropped"));
    QTest::keyClick(editor, Qt::Key_Escape);
    // Events are processed so a queued commit would have run before the title is checked.
    window_test::ProcessEvents();
    EXPECT_EQ(page->GetShortTitle().str(), "Neu \u202Ename");

    // Open: a page goes to the browser's page load (its server is gone: the load's error); the
    // root to the map's page.
    {
        ModalAnswers answers;
        answers.AnswerBox(QMessageBox::Ok);
        const size_t before = check.app.View()->navigations.size();
        check.Action(32794).trigger();
        // Either outcome is accepted, because whether the load navigates or reports its error
        // depends on the browser; when a box appears its text is the file-not-found message.
        const bool navigated = check.app.View()->navigations.size() > before;
        EXPECT_TRUE(navigated || answers.Boxes().size() == 1u);
        if (!answers.Boxes().empty()) {
            EXPECT_EQ(answers.Boxes()[0].text, "The file cannot be found.\n");
        } else if (navigated) {
            EXPECT_EQ(check.app.View()->navigations.back().first, page->GetUrl().str());
        }
    }
    check.Select(tree.RootItem());
    check.Action(32794).trigger();
    // The root opens the current map's page file as a file URL.
    EXPECT_EQ(check.app.View()->navigations.back().first, CreateFileUrl(CSiteMap::GetCurrentMap()->GetPagePath()));

    // Edit and View Source need their tools.
    check.Select(item);
    // With no tool paths set the tool command is disabled; one tool enables 32812 while 32816
    // stays disabled.
    EXPECT_FALSE(check.Action(32812).isEnabled());
    GetGlobalPrefs().toolPaths.SetItems({"/bin/true"});
    check.frame->RefreshCommands();
    EXPECT_TRUE(check.Action(32812).isEnabled());
    EXPECT_FALSE(check.Action(32816).isEnabled());

    // Left on an item without children selects its parent.
    QTreeWidgetItem* leaf = check.Item([](const CPage&, const QTreeWidgetItem& i) { return i.childCount() == 0; });
    ASSERT_NE(leaf, nullptr);
    check.Select(leaf);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Left);
    EXPECT_EQ(tree.currentItem(), leaf->parent());

    // An item whose page is gone: every command does nothing.
    check.Select(item);
    // Pointing the item at a page id the fixture is taken not to use makes it lose its page while
    // the page itself still exists, so its flags and title can show that nothing changed.
    item->setData(0, CMapTreeView::kPageIdRole, 999999);
    const uint32_t flags = page->GetFlags();
    const std::string title = page->GetShortTitle().str();
    check.frame->RefreshCommands();
    // Each of these commands is disabled for the orphaned item; the direct calls below then show
    // that going past the enabled state also does nothing.
    for (uint32_t id : {32791u, 32890u, 32818u, 32836u, 32794u, 32812u})
        EXPECT_FALSE(check.Action(id).isEnabled()) << id;
    tree.ToggleShownOnMap();
    tree.ToggleChildrenOnMap();
    tree.ToggleChanged();
    tree.RenameSelected();
    tree.OpenSelected();
    tree.RunToolOnSelected(0);
    tree.ApplyRename(item, QStringLiteral("x"));
    EXPECT_EQ(page->GetFlags(), flags);
    EXPECT_EQ(page->GetShortTitle().str(), title);
}

TEST(TreePane, Dragging)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMapTreeView& tree = *check.tree;
    QTreeWidgetItem* top = tree.RootItem()->child(0);
    // Neither the root nor the top-level page can be dragged.
    EXPECT_FALSE(tree.CanDrag(tree.RootItem()));
    EXPECT_FALSE(tree.CanDrag(top));
    // A page with children, and one of its descendants.
    QTreeWidgetItem* dragged = check.Item([&](const CPage&, const QTreeWidgetItem& i) {
        return i.parent() == top && i.childCount() > 0;
    });
    ASSERT_NE(dragged, nullptr);
    QTreeWidgetItem* inside = dragged->child(0);
    CPage* page = CMapTreeView::PageOf(dragged);
    CTreePageStruct* node = GetPageNode(*page);
    CTreePageStruct* oldParent = node->GetParent();
    const int children = dragged->childCount();

    ModalAnswers answers;
    answers.AnswerBox(QMessageBox::Ok);
    // A move into its own descendant is refused with a warning box and leaves both the map node
    // and the item where they were.
    EXPECT_FALSE(tree.MovePage(dragged, inside, DropPlace::FirstChild));
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(answers.Boxes()[0].text, "You can't drag this page into one its sub-pages.\n");
    EXPECT_EQ(answers.Boxes()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(node->GetParent(), oldParent);
    EXPECT_EQ(dragged->parent(), top);

    // Onto another page: the first child, the subtree moved with it.
    QTreeWidgetItem* target = check.Item([&](const CPage&, const QTreeWidgetItem& i) {
        return i.parent() == top && &i != dragged;
    });
    ASSERT_NE(target, nullptr);
    // Cleared so the modified state afterwards shows that the move itself set it.
    GetMapDoc()->SetModifiedFlag(false);
    // A FirstChild move puts the item at index 0 under the target with its subtree intact, relinks
    // the map node as the target node's first child, and starts the regeneration timer.
    ASSERT_TRUE(tree.MovePage(dragged, target, DropPlace::FirstChild));
    EXPECT_EQ(target->child(0), dragged);
    EXPECT_EQ(dragged->childCount(), children);
    EXPECT_TRUE(dragged->isSelected());
    EXPECT_EQ(node->GetParent(), GetPageNode(*CMapTreeView::PageOf(target)));
    EXPECT_EQ(node->GetParent()->GetFirstChild(), node);
    EXPECT_TRUE(GetMapDoc()->IsModified());
    EXPECT_TRUE(check.timer->IsRunning()) << "a regeneration scheduled";

    // Beside a page: after it under its parent.
    ASSERT_TRUE(tree.MovePage(dragged, target, DropPlace::After));
    EXPECT_EQ(dragged->parent(), top);
    EXPECT_EQ(top->indexOfChild(dragged), top->indexOfChild(target) + 1);
    EXPECT_EQ(node->GetPrevious(), GetPageNode(*CMapTreeView::PageOf(target)));
    EXPECT_EQ(node->GetParent(), GetPageNode(*CMapTreeView::PageOf(top)));
    // The items follow the map tree after the moves.
    std::vector<CPage*> items;
    for (int i = 0; i < top->childCount(); ++i)
        items.push_back(CMapTreeView::PageOf(top->child(i)));
    std::vector<CPage*> nodes;
    for (CTreePageStruct* child = GetPageNode(*CMapTreeView::PageOf(top))->GetFirstChild(); child != nullptr;
         child = child->GetNext())
        if (Followable(*child->GetPage()))
            nodes.push_back(child->GetPage());
    EXPECT_EQ(items, nodes);

    // Where a drop goes: on the text, the first child; on the picture beside it, after it.
    check.frame->Splitter()->setSizes({400, 600});
    // The new width arrives through the event loop, so the test waits until the pane is at least
    // 300 pixels wide before measuring rows.
    ASSERT_TRUE(PumpUntil([&] { return tree.width() >= 300; }));
    // Scrolling the target into view makes its visualItemRect a visible row.
    tree.scrollToItem(target);
    const QRect row = tree.visualItemRect(target);
    // 5 pixels in from the row's right edge lies on the text and gives FirstChild; 2 pixels in
    // from its left edge lies on the picture and gives After.
    const QPoint onText(row.right() - 5, row.center().y());
    EXPECT_EQ(tree.DropTargetAt(onText, dragged).item, target);
    EXPECT_EQ(tree.DropTargetAt(onText, dragged).place, DropPlace::FirstChild);
    const QPoint beside(row.left() + 2, row.center().y());
    EXPECT_EQ(tree.DropTargetAt(beside, dragged).place, DropPlace::After);
    EXPECT_EQ(tree.DropTargetAt(tree.visualItemRect(dragged).center(), dragged).item, nullptr) << "itself";
    EXPECT_EQ(tree.DropTargetAt(tree.visualItemRect(tree.RootItem()).center(), dragged).item, nullptr) << "the root";
    const QRect topRow = tree.visualItemRect(top);
    // On the top page the same left-edge point still gives FirstChild, so a drop beside it does
    // not place the page next to it.
    EXPECT_EQ(tree.DropTargetAt(QPoint(topRow.left() + 2, topRow.center().y()), dragged).place, DropPlace::FirstChild)
        << "the root's first child takes it as a child";
}

TEST(TreePane, FindAndHover)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMapTreeView& tree = *check.tree;
    ModalAnswers answers;
    // Eight Ok answers are queued, enough for the boxes raised by searches that find nothing.
    for (int i = 0; i < 8; ++i)
        answers.AnswerBox(QMessageBox::Ok);
    tree.clearSelection();
    // With no current item the search starts at the top of the tree.
    tree.setCurrentItem(nullptr);
    // "PAGE1" ignoring case: page1.html and Page1.HTML, in tree order, without wrapping.
    CPage* first = tree.FindInTree("PAGE1", false);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(FindNoCase(first->GetUrl().view(), "page1"), std::nullopt);
    CPage* second = tree.FindInTree("PAGE1", false);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(tree.FindInTree("PAGE1", false), nullptr) << "no wrap";
    EXPECT_EQ(CMapTreeView::PageOf(tree.currentItem()), second) << "the selection stays";
    // Searching backward (true) from the second hit finds the first, whatever the letter case of
    // the text.
    EXPECT_EQ(tree.FindInTree("page1", true), first);
    // Backwards from the first item: nothing.
    tree.setCurrentItem(tree.RootItem());
    tree.RootItem()->setSelected(true);
    EXPECT_EQ(tree.FindInTree("page", true), nullptr);
    // By title.
    tree.clearSelection();
    CPage* titled = nullptr;
    // Takes the first page with a non-empty title that has an item in the pane, so the title
    // search has something to find.
    GetWeb().ForEachPage([&](CPage& page) {
        if (titled == nullptr && !page.GetTitle().empty() && tree.ItemOfPage(page.GetPageId()) != nullptr)
            titled = &page;
    });
    ASSERT_NE(titled, nullptr);
    tree.setCurrentItem(nullptr);
    EXPECT_NE(tree.FindInTree(titled->GetTitle().str(), false), nullptr);
    EXPECT_EQ(tree.FindInTree("no such text anywhere", false), nullptr);

    // Through Find Page: Next twice finds the second match and selects it; Prev from the first
    // match finds none and the result texts stay.
    tree.clearSelection();
    tree.setCurrentItem(nullptr);
    // The kept text is the dialog's search text; it is reset to empty at the end so later dialogs
    // do not start with it.
    CFindPageDialog::SetKeptText("PAGE1");
    CFindPageDialog find(TreePaneFinder(tree));
    find.show();
    auto* address = find.findChild<QLabel*>(QStringLiteral("ctl10229"));
    ASSERT_NE(address, nullptr);
    find.Find(false);
    find.Find(false);
    EXPECT_EQ(address->text().toStdString(), second->GetUrl().str());
    EXPECT_EQ(CMapTreeView::PageOf(tree.currentItem()), second);
    find.Find(true);
    EXPECT_EQ(address->text().toStdString(), first->GetUrl().str());
    const size_t boxes = answers.Boxes().size();
    find.Find(true);
    // The failed backward search shows one box and leaves the address label on the last page
    // found.
    EXPECT_EQ(answers.Boxes().size(), boxes + 1) << "no matching pages";
    EXPECT_EQ(address->text().toStdString(), first->GetUrl().str());
    CFindPageDialog::SetKeptText("");

    // Hover: the document's path on the root, the address of a 200 page, the status beside others.
    QLabel* pane = check.frame->Pane(0);
    // itemEntered is emitted directly, so no mouse movement is needed.
    emit tree.itemEntered(tree.RootItem(), 0);
    EXPECT_EQ(pane->text().toStdString(), GetMapDoc()->GetPathName());
    QTreeWidgetItem* ok = check.Item([](const CPage& p, const QTreeWidgetItem&) { return p.GetStatus() == 200; });
    ASSERT_NE(ok, nullptr);
    emit tree.itemEntered(ok, 0);
    EXPECT_EQ(pane->text().toStdString(), CMapTreeView::PageOf(ok)->GetUrl().str());
    QTreeWidgetItem* missing = check.ItemOf("missing.html");
    ASSERT_NE(missing, nullptr);
    emit tree.itemEntered(missing, 0);
    const CPage* gone = CMapTreeView::PageOf(missing);
    // For a page whose status is not 200 the text is its address with the status text in
    // parentheses.
    EXPECT_EQ(pane->text().toStdString(), gone->GetUrl().str() + " (" + gone->GetStatusText() + ")");
    // The hover text is capped at 256 characters, here built from a 1000-character string with no
    // item.
    EXPECT_EQ(TreeHoverText(nullptr, std::string(1000, 'p')).size(), 256u);
}

} // namespace

namespace {

TEST(TreePane, DragDistanceOfThisProgramOnly)
{
    // The program sets a drag distance of 4 while its main window exists and puts back the value
    // found before, here 11, when the window is destroyed; the test restores the original value so
    // other tests are unaffected.
    const int previous = QApplication::startDragDistance();
    QApplication::setStartDragDistance(11);
    {
        WindowApp app;
        ASSERT_TRUE(app.started);
        EXPECT_EQ(QApplication::startDragDistance(), 4);
        app.App().DestroyMainWindow();
        EXPECT_EQ(QApplication::startDragDistance(), 11);
    }
    QApplication::setStartDragDistance(previous);
}

} // namespace
