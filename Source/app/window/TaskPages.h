// The task sheet's tabs: Schedule (the trigger: its kind, start time and date, the days of the
// week or the day of the month, and its text as the user edits) and Publish (the site the
// scheduled run publishes to). Each edits a copy and writes it back only on OK.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/publish/PublishSites.h"
#include "app/schedule/TaskStore.h"
#include "app/window/PropSheetEx.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QSpinBox;
class QTimeEdit;

class CTriggerPage final : public CPropPage {
public:
    // trigger: what the page shows and, on OK, receives. now: the present moment (a trigger that
    // runs once must start after it).
    explicit CTriggerPage(TaskTrigger& trigger, std::function<std::time_t()> now = {});
    void Load() override;
    std::optional<Refusal> Validate() override;
    void Save() override;

    // The trigger as the controls show it.
    TaskTrigger Edited() const;

private:
    void ShowKindFields();
    void UpdateText();

    TaskTrigger& m_trigger;
    std::function<std::time_t()> m_now;
    QComboBox* m_kind;
    QTimeEdit* m_time;
    QDateEdit* m_date;
    QLabel* m_weekdaysLabel;
    QWidget* m_weekdaysRow;
    QCheckBox* m_days[7]; // Sunday first, as the trigger's bits
    QLabel* m_dayOfMonthLabel;
    QSpinBox* m_dayOfMonth;
    QLabel* m_text;
};

// The Publish tab (page 198).
class CSchedulePage final : public CPropPage {
public:
    // site: the task's site ("" for none), written back on OK.
    CSchedulePage(std::vector<PublishSite> sites, std::string& site);
    void Load() override;
    void Save() override;

private:
    void UpdateAddress();

    std::vector<PublishSite> m_sites;
    std::string& m_site;
    QComboBox* m_list;
    QLabel* m_note;
    QLabel* m_address;
};
