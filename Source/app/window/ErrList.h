// CErrList: the list of a page's or the whole check's problems (the Page Issues tabs and the
// crawl-problems dialog) as a tree of plain texts with the pictures of resources/bitmaps/50028.png.
// Items keep page ids, looked up when a command runs; a page gone meanwhile makes it do nothing.
// A right-click selects the item and opens menu 180 (Open, Edit, View Source); a double-click
// opens the page.
#pragma once

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

#include "app/IssueTree.h"

class CPage;
class CWeb;

class CErrList final : public QTreeWidget {
public:
    static constexpr int kPageIdRole = Qt::UserRole;

    explicit CErrList(QWidget* parent = nullptr);

    void Fill(const std::vector<IssueTreeNode>& nodes);
    void FillForPage(const CPage& page);
    void FillForCheck(const CWeb& web);

    // The page of an item; null for none or a page gone.
    static CPage* PageOf(const QTreeWidgetItem* item);
    IssueMenuState MenuStateOf(const QTreeWidgetItem* item) const;

    // The commands on an item.
    void OpenItem(const QTreeWidgetItem* item);
    void RunToolOnItem(const QTreeWidgetItem* item, int tool);
    // Menu 180 for the item at a global position (the item becomes selected).
    void ShowMenu(QTreeWidgetItem* item, const QPoint& globalPos);
    // The menu while it is shown (tests); null otherwise.
    QMenu* ShownMenu() const { return m_menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::vector<QPixmap> m_pictures;
    QPointer<QMenu> m_menu;
};
