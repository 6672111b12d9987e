// CFindPageDialog: "Find Page" (dialog 222). Next (1) and Prev (3) ask the finder for the next or
// previous page whose title or address holds the text of edit 10000; a found page's address
// shows in 10229 and its title in 10230. The text is kept for the next opening.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class CMapTreeView;
class QLabel;
class QLineEdit;

// What the finder found: the page's address and title.
struct FoundPage {
    std::string address;
    std::string title;
};
// The finder: the text and whether to search backwards; none when no page matches.
using PageFinder = std::function<std::optional<FoundPage>(const std::string& text, bool backwards)>;

// The live finder: the tree pane's FindInTree, which selects, scrolls to and shows the page it
// finds; none once the pane is gone.
PageFinder TreePaneFinder(CMapTreeView& tree);

class CFindPageDialog : public QDialog {
public:
    explicit CFindPageDialog(PageFinder finder, QWidget* parent = nullptr);

    // kDialogCancel at once in an automatic run; else the modal loop (it ends only with Cancel).
    int DoModal();
    // Searches for the edit's text (nothing for an empty one) under a wait cursor.
    void Find(bool backwards);

    // The text kept between openings (empty at start).
    static const std::string& KeptText();
    static void SetKeptText(std::string text);

private:
    PageFinder m_finder;
    QLineEdit* m_edit = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_address = nullptr;
};
