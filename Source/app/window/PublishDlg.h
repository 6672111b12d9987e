// CPublishDlg: "Publish to Web": the sites of "Publish Sites" (name, address) with "Add...",
// "Edit...", "Remove", "Publish" and "Cancel". Every change of the list is stored at once. A site
// with a user and no password in publish.netrc asks for one on Publish; that password lives for
// this publish only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/publish/PublishDialogSeam.h"
#include "app/publish/PublishSites.h"
#include "app/window/DialogEx.h"

class QPushButton;
class QTreeWidget;
class SettingsStore;

class CPublishDlg : public CDialogEx {
public:
    // store: the settings (the process-wide store when null); netrcPath: publish.netrc's path
    // (the default one when empty).
    explicit CPublishDlg(QWidget* parent = nullptr, SettingsStore* store = nullptr, std::string netrcPath = {});

    // The site chosen with Publish and the password prompted for it.
    const std::optional<PublishChoice>& GetChoice() const { return m_choice; }
    // Selects the site of that row (tests and pictures).
    void SelectRow(int row);

private:
    void Fill(int selectRow);
    void UpdateButtons();
    int SelectedRow() const;
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnPublish();
    // Runs the site dialog; true when the list changed and was stored.
    bool EditSite(const PublishSite& site, size_t self);
    bool Store(const std::vector<PublishSite>& sites);
    bool PasswordStored(const PublishSite& site) const;

    SettingsStore* m_store;
    std::string m_netrcPath;
    std::vector<PublishSite> m_sites;
    std::optional<PublishChoice> m_choice;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_publish = nullptr;
};

// The dialog over parent; nullopt for Cancel. What the main window installs with SetPublishDialog.
std::optional<PublishChoice> ShowPublishDialog(QWidget* parent);
