// CLocationDlg: "Open Location" (dialog 130). Combo 10000 lists the recent addresses and takes at
// most 255 characters; Open (1), or a click on an entry of the open list, moves the text to the
// top of the recent list and opens it with the navigate action unless the program is exiting.
#pragma once

#include <functional>
#include <string>

#include "app/window/DialogEx.h"

class CPrefsOsStrList;
class QComboBox;

// Opens an address in the web view.
using NavigateAction = std::function<void(const std::string& address)>;

class CLocationDlg : public CDialogEx {
public:
    CLocationDlg(CPrefsOsStrList& recent, NavigateAction navigate, QWidget* parent = nullptr);

    // The combo's text.
    std::string GetText() const;
    // Open: stores and opens a text that is not empty, then closes with OK.
    void Open();

private:
    CPrefsOsStrList& m_recent;
    NavigateAction m_navigate;
    QComboBox* m_combo = nullptr;
    bool m_opened = false;
};
