// CToolsPage: the Options sheet's Tools tab: the programs run by Edit and View Source ("Tool
// Paths" entries 0 and 1) in a two-column list. Browse (the button, a double-click or the list's
// pop-up menu 179) chooses a program; a chosen program becomes the entry at once, also when the
// sheet is then cancelled.
#pragma once

#include <string>

#include "app/window/PropSheetEx.h"

class CPrefs;
class QPushButton;
class QTreeWidget;

class CToolsPage final : public CPropPage {
public:
    static constexpr int kToolCount = 2;

    explicit CToolsPage(CPrefs& prefs);
    void Load() override;

    QTreeWidget* List() const { return m_list; }
    // The chosen file for the selected row: refused with a warning unless it is a program the
    // user may run; else stored (and written to the store) at once. Whether it was taken.
    bool ChooseTool(const std::string& path);
    // The file dialog for the selected row, then ChooseTool.
    void Browse();

private:
    void FillRows();
    void FitColumns();

    CPrefs& m_prefs;
    QTreeWidget* m_list;
    QPushButton* m_browse;
};
