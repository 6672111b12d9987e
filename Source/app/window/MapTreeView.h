// CMapTreeView: the structure tree pane, column 0 of the main window's splitter. It shows the
// current map's pages as the map tree (filled whenever a map becomes current) and lets the user
// edit that tree: rename, show or hide pages on the map, mark them changed, drag a page under
// another, open a page and run the configured tools. Edits regenerate the map 900 ms after the
// last one (or when asked, with manual refresh). Items keep page ids, resolved when used, so an
// item whose page went resolves to nothing and its commands do nothing.
#pragma once

#include <QPixmap>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TreeDecisions.h"
#include "app/UiSnapshot.h"

class CCommandRegistry;
class IPageSheets;
class CPage;
class CTreePageStruct;
class IOneShotTimer;

class CMapTreeView final : public QTreeWidget {
    Q_OBJECT

public:
    // Item data roles.
    static constexpr int kPageIdRole = Qt::UserRole;
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kOverlayRole = Qt::UserRole + 2;
    // Levels below this depth are left out of the pane.
    static constexpr int kMaxDepth = 1000;
    static constexpr int kRegenerationDelayMs = 900;

    // refreshCommands brings the commands' states up to date (before a menu shows).
    CMapTreeView(QWidget* parent, CCommandRegistry& registry, std::function<void()> refreshCommands);
    ~CMapTreeView() override;

    // How the web view shows the current map (the root item's and the tree's own items' way).
    void SetShowCurrentMap(std::function<void()> show) { m_showCurrentMap = std::move(show); }

    // The property sheets of the pane's items (Properties and Page Issues stay greyed without).
    void SetPageSheets(std::unique_ptr<IPageSheets> sheets);

    // The pane's timer for regenerations (tests hand in a manual one).
    void SetRegenerationTimer(std::unique_ptr<IOneShotTimer> timer);

    // The placeholder (disabled), or the current map's pages (enabled); a current map change
    // outside the pane's own regeneration calls Refill.
    void ShowPlaceholder();
    void Refill();
    // The listener of the current map: refills, except during the pane's own regeneration.
    void OnCurrentMapChanged();
    bool IsPlaceholder() const { return m_placeholder; }
    // Run-state changes: the start of a check shows the placeholder.
    void UpdateForState(int runState);
    void FillSnapshot(UiSnapshot& snapshot) const;

    static TreeItemKind KindOf(const QTreeWidgetItem* item);
    // The page of an item, looked up by its id; null for the root, the placeholder and a page gone.
    static CPage* PageOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* RootItem() const { return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr; }
    QTreeWidgetItem* ItemOfPage(int32_t pageId) const;

    // The commands.
    void OpenSelected();
    void RunToolOnSelected(int tool);
    void RenameSelected();
    // A page the user makes under the selected page, through the "New Page" sheet: on OK it joins
    // the check and the map tree as the selected page's last child, its item follows, the
    // document is modified and a regeneration scheduled; Cancel leaves everything as it was.
    // The new page, or null.
    CPage* NewPageUnderSelected();
    void ToggleShownOnMap();
    void ToggleChildrenOnMap();
    void ToggleChanged();
    void SetAutomaticRefresh(bool automatic);
    // The site's or the selected page's sheet, opened on the general (0) or the issues page (1).
    void ShowProperties(int startPage);
    bool IsAutomaticRefresh() const { return m_automaticRefresh; }

    // Regeneration after edits.
    void ScheduleRegeneration();
    bool IsRefreshPending() const { return m_refreshPending; }
    void RegenerateMap();
    int RegenerationCount() const { return m_regenerations; }

    // Moves the dragged item's page as a drop at place with target would; false (after the
    // warning) when target lies inside the dragged page's subtree.
    bool MovePage(QTreeWidgetItem* dragged, QTreeWidgetItem* target, DropPlace place);
    // Where a drop at pos (viewport point) would go; null target when none.
    struct DropTarget {
        QTreeWidgetItem* item = nullptr;
        DropPlace place = DropPlace::After;
    };
    DropTarget DropTargetAt(const QPoint& pos, const QTreeWidgetItem* dragged) const;
    bool CanDrag(const QTreeWidgetItem* item) const;

    // The next page whose addresses or title hold text, from the selection on; selected and shown.
    CPage* FindInTree(const std::string& text, bool backwards);

    // The confirmed text of the label editor.
    void ApplyRename(QTreeWidgetItem* item, const QString& text);
    // The shown flag of an item's page changed through its state picture.
    void ApplyShown(QTreeWidgetItem* item, bool shown);

    const QPixmap& StatePicture(int image) const;
    const QPixmap& ItemPicture(int image) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTreeWidgetItem* MakeRootItem();
    QTreeWidgetItem* BuildSubtree(CTreePageStruct& top) const;
    void UpdateItem(QTreeWidgetItem& item, CPage& page) const;
    // A flag of the item's page set, its item shown anew and a regeneration scheduled.
    void SetPageFlag(QTreeWidgetItem* item, uint32_t flag, bool on);
    CPage* SelectedPage() const;
    QTreeWidgetItem* SelectedItem() const;
    void RegisterCommands();
    void ShowMenuAt(const QPoint& globalPos, QTreeWidgetItem* item);
    void OnItemEntered(QTreeWidgetItem* item);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void ShowDropMark(const DropTarget& target);
    void ClearDropMark();
    QTreeWidgetItem* DraggedItem(const QMimeData* data) const;

    friend class CTreeDelegate;

    CCommandRegistry& m_registry;
    std::function<void()> m_refreshCommands;
    std::function<void()> m_showCurrentMap;
    std::unique_ptr<IOneShotTimer> m_regenerationTimer;
    std::unique_ptr<IPageSheets> m_pageSheets;
    std::vector<QPixmap> m_itemPictures;
    std::vector<QPixmap> m_statePictures;
    int m_previousDragDistance = 0;
    bool m_placeholder = true;
    bool m_automaticRefresh = true;
    bool m_refreshPending = false;
    bool m_regenerating = false;
    bool m_updating = false;
    int m_regenerations = 0;
    int m_lastRunState = 0;
    QTreeWidgetItem* m_markedItem = nullptr;
    QTreeWidgetItem* m_highlighted = nullptr;
};
