// CCheckWizardDlg: "New Site Check" (dialog 218). Combo 10000 lists the recent addresses with the
// start text first when it is not among them; radio buttons 10089-10091 choose which pages to
// check (the choice is kept for the next opening); "Choose &Rules..." (10233) runs the given
// action. Check (1) keeps the text and the choice for the caller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/window/DialogEx.h"

class QButtonGroup;
class QComboBox;

// The page choices, as the radio buttons give them.
inline constexpr int kCheckEntireSite = 0;
inline constexpr int kCheckSinglePage = 1;
inline constexpr int kCheckPageAndLinks = 2;

class CCheckWizardDlg : public CDialogEx {
public:
    // recent: the "Recent URL List" entries in stored order; startText: the text shown and
    // selected (WizardStartAddress); chooseRules: run modally by "Choose &Rules...", which is
    // disabled without one.
    CCheckWizardDlg(const std::vector<std::string>& recent, const std::string& startText,
                    std::function<void()> chooseRules, QWidget* parent = nullptr);

    // After Check: the start address and the page choice.
    const std::string& GetStartAddress() const { return m_startAddress; }
    int GetPageChoice() const { return m_pageChoice; }

    // The choice the next opening shows (0 at start).
    static int KeptPageChoice();

private:
    void Check();

    std::function<void()> m_chooseRules;
    QComboBox* m_combo = nullptr;
    QButtonGroup* m_choices = nullptr;
    std::string m_startAddress;
    int m_pageChoice = kCheckEntireSite;
};
