// CPropSheetEx: the base of the property sheets (Options, Site Properties, Page Properties): a
// dialog with a tab per page, OK and Cancel (no Apply, no help). OK checks every page in order;
// the first refusal shows its tab, focuses its field, says why and keeps the sheet open; else
// every page saves and the sheet closes. Cancel, Esc and the title bar's close save nothing.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/DialogEx.h"

class QLineEdit;
class QTabWidget;

// One tab of a sheet.
class CPropPage : public QWidget {
public:
    // A field the page refuses, with the reason.
    struct Refusal {
        QWidget* field = nullptr;
        std::string message;
    };

    explicit CPropPage(const QString& title, QWidget* parent = nullptr);
    const QString& Title() const { return m_title; }

    // Fills the controls (the sheet calls it once, when the page is added).
    virtual void Load() {}
    // The first field that cannot be saved; none when the page can be.
    virtual std::optional<Refusal> Validate() { return std::nullopt; }
    // Takes the controls' values (only after every page passed Validate).
    virtual void Save() {}

protected:
    // A numeric field for [min, max]: digits only, a value out of range stays typed (Validate
    // refuses it with NumberRefusal).
    QLineEdit* MakeNumberEdit(const char* name, int32_t min, int32_t max);
    // The edit's value, or the refusal "Enter a whole number from %d to %d.".
    static std::optional<Refusal> NumberRefusal(QLineEdit* edit, int32_t min, int32_t max);
    static int32_t NumberOf(const QLineEdit* edit);

private:
    QString m_title;
};

class CPropSheetEx : public CDialogEx {
public:
    CPropSheetEx(const QString& caption, QWidget* parent = nullptr);

    // The sheet owns the page; Load runs at once.
    void AddPage(CPropPage* page);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    CPropPage* Page(int index) const { return m_pages.at(static_cast<size_t>(index)); }
    QTabWidget* Tabs() const { return m_tabs; }
    // The page shown when the sheet opens, limited to the last one.
    void SetStartPage(int index);

    // Runs after every page saved (the sheets write the settings store there).
    void SetAfterSave(std::function<void()> afterSave) { m_afterSave = std::move(afterSave); }

    // OK: Validate every page, then Save every page, then close.
    void accept() override;

private:
    QTabWidget* m_tabs;
    std::vector<CPropPage*> m_pages;
    std::function<void()> m_afterSave;
};
