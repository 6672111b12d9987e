// The property sheets of the check and of one page: Site Properties (the site's facts and the
// whole check's problems) and Page Properties (a page's facts, which the user may edit, and its
// problems), and the structure tree's IPageSheets over them. Both sheets are modal; Cancel
// changes nothing.
#pragma once

#include <QComboBox>

#include <memory>

#include "app/PageSheets.h"
#include "app/window/PropSheetEx.h"
#include "maps/PageTypeImages.h"

class CErrList;
class CPage;
class QCheckBox;
class QLabel;
class QLineEdit;

// The page-type choice over a QComboBox; each item keeps its key.
class CPageTypeComboAdaptor final : public IPageTypeCombo {
public:
    explicit CPageTypeComboAdaptor(QComboBox& combo) : m_combo(combo) {}
    void Clear() override;
    void AddItem(const std::string& text, const Picture& picture, std::optional<uint32_t> maskColour,
                 int key) override;
    void Select(int index) override;

private:
    QComboBox& m_combo;
};

// General (166): the check's title, folder, file size, start address and page count.
class CSitePage final : public CPropPage {
public:
    explicit CSitePage(SiteFacts facts);
    void Load() override;

private:
    SiteFacts m_facts;
};

// General (154) of one page.
class CFilePage final : public CPropPage {
public:
    explicit CFilePage(CPage& page);
    void Load() override;
    void Save() override;
    // The key of the chosen page-type picture.
    int32_t GetStockImage() const;

private:
    void ShowPictureName();

    CPage& m_page;
    QLineEdit* m_title;
    QCheckBox* m_onMap;
    QCheckBox* m_changed;
    QLineEdit* m_shortTitle;
    QLineEdit* m_address;
    QComboBox* m_pictures;
    QLabel* m_pictureName;
    // What the edits showed: a text the user left alone is not written back (a title that is no
    // valid UTF-8 would come back changed).
    QString m_shownTitle;
    QString m_shownShortTitle;
    std::string m_shownAddress;
};

// Page Issues (156): the problems of one page, or of the whole check when page is null.
class CErrPage final : public CPropPage {
public:
    explicit CErrPage(const CPage* page);
    void Load() override;
    CErrList* List() const { return m_list; }

private:
    const CPage* m_page;
    CErrList* m_list;
};

// The Site Properties sheet over the document and the web, opened at startPage.
int ShowSiteProperties(QWidget* owner, int startPage);

// The sheets of the structure tree, owned by the frame.
class CPageSheets final : public IPageSheets {
public:
    explicit CPageSheets(QWidget* owner) : m_owner(owner) {}
    PageSheetResult NewPage(CPage& page) override;
    PageSheetResult PageProperties(CPage& page, int startPage) override;
    void SiteProperties(int startPage) override;

private:
    QWidget* m_owner;
};

// Installs the document's site-properties sheet and the crawl-problems dialog's issue tree over
// owner (the main window); RemovePropertySheets takes both away again.
void InstallPropertySheets(QWidget* owner);
void RemovePropertySheets();
