// The Options sheet's pages over the global settings: Reports, Blocks, Links, Domains and
// Advanced (the Tools page is CToolsPage). Each page copies its settings when it is made and
// writes them back only on OK; the sheet then writes what changed to the settings store.
#pragma once

#include <QString>

#include <string>

#include "app/window/PropSheetEx.h"

class CPrefs;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;

class CReportsPage final : public CPropPage {
public:
    explicit CReportsPage(CPrefs& prefs);
    void Load() override;
    std::optional<Refusal> Validate() override;
    void Save() override;

private:
    struct Field {
        QLineEdit* edit;
        int32_t min;
        int32_t max;
    };
    CPrefs& m_prefs;
    Field m_fields[4];
};

class CBlockPage final : public CPropPage {
public:
    explicit CBlockPage(CPrefs& prefs);
    void Load() override;
    void Save() override;

private:
    CPrefs& m_prefs;
    QCheckBox* m_robots;
    QCheckBox* m_cgi;
    QPlainTextEdit* m_list;
};

class CLinksPage final : public CPropPage {
public:
    explicit CLinksPage(CPrefs& prefs);
    void Load() override;
    void Save() override;

private:
    CPrefs& m_prefs;
    QCheckBox* m_areaTags;
    QCheckBox* m_paramTags;
    QCheckBox* m_javaScript;
    QCheckBox* m_upward;
};

class CSubsitePage final : public CPropPage {
public:
    explicit CSubsitePage(CPrefs& prefs);
    void Load() override;
    void Save() override;

private:
    CPrefs& m_prefs;
    QCheckBox* m_related;
    QPlainTextEdit* m_list;
};

class CRobotsPage final : public CPropPage {
public:
    explicit CRobotsPage(CPrefs& prefs);
    void Load() override;
    std::optional<Refusal> Validate() override;
    void Save() override;

private:
    void UpdateLabels();
    void UpdateDepthEdit();

    CPrefs& m_prefs;
    QSlider* m_delay;
    QSlider* m_timeout;
    QLabel* m_delayLabel;
    QLabel* m_timeoutLabel;
    QRadioButton* m_wholeSite;
    QRadioButton* m_onlyPages;
    QLineEdit* m_depth;
    QRadioButton* m_compatible;
    QRadioButton* m_trackable;
};

// The Options sheet over the global settings, opened at startPage; kDialogOk after OK (the
// settings were written to the store), else kDialogCancel.
int RunOptionsSheet(QWidget* owner, int startPage = 0);
