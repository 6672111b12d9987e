// CPublishSiteDlg: one site of "Publish Sites": name, address, user name, password, "Remember
// password" (publish.netrc) and "Send the password without encryption" (http and ftp only). The
// stored password is never shown: an empty password box keeps it.
#pragma once

#include <string>
#include <vector>

#include "app/publish/PublishSites.h"
#include "app/window/DialogEx.h"

class QCheckBox;
class QLineEdit;

struct PublishSiteEdit {
    PublishSite site;
    std::string password; // as typed; empty: unchanged
    bool remember = false;
};

class CPublishSiteDlg : public CDialogEx {
public:
    // others: every site (the edited one at index self, SIZE_MAX for a new one), for the checks.
    CPublishSiteDlg(const PublishSite& site, bool passwordStored, std::vector<PublishSite> others, size_t self,
                    QWidget* parent = nullptr);

    PublishSiteEdit GetEdit() const;

    void accept() override;

private:
    void UpdatePlainPassword();

    std::vector<PublishSite> m_others;
    size_t m_self;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QCheckBox* m_plain = nullptr;
};
