// The Publish to Web dialog.
#include "app/window/PublishDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/publish/PublishCredentials.h"
#include "app/window/PublishSiteDlg.h"
#include "foundation/ErrorLine.h"
#include "foundation/MessageTable.h"

namespace {

constexpr unsigned kBoxWarning = 0x30;

// Copies the table text into a std::string; fromStdString then reads its bytes as UTF-8.
QString Text(uint32_t id)
{
    return QString::fromStdString(std::string(LoadStringTableText(id)));
}

} // namespace

CPublishDlg::CPublishDlg(QWidget* parent, SettingsStore* store, std::string netrcPath)
    : CDialogEx(parent), m_store(store), m_netrcPath(netrcPath.empty() ? GetPublishNetrcPath() : std::move(netrcPath))
{
    setObjectName(QStringLiteral("publish"));
    setWindowTitle(Text(41001));
    auto* label = new QLabel(Text(41002), this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("sites"));
    m_list->setHeaderLabels({Text(41003), Text(41004)});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(460, 160);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    label->setBuddy(m_list);
    auto button = [this](uint32_t text, const char* name) {
        auto* b = new QPushButton(Text(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Every button is made non-auto-default so Enter triggers only Publish, the one default
        // button, and never the button that has focus.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* add = button(41005, "add");
    m_edit = button(41006, "edit");
    m_remove = button(41007, "remove");
    m_publish = button(41008, "publishButton");
    m_publish->setDefault(true);
    QPushButton* cancel = button(41009, "cancel");
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_publish, &QPushButton::clicked, this, [this] { OnPublish(); });
    // Cancel leaves m_choice empty, which ShowPublishDialog never reaches anyway, since DoModal
    // does not return kDialogOk.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnPublish(); });

    auto* side = new QVBoxLayout;
    side->addWidget(add);
    side->addWidget(m_edit);
    side->addWidget(m_remove);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_publish);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(top);
    layout->addLayout(bottom);

    m_sites = LoadPublishSites(m_store);
    // Opens with the first site selected when there is any.
    Fill(m_sites.empty() ? -1 : 0);
}

void CPublishDlg::Fill(int selectRow)
{
    // Rows are rebuilt in m_sites order, so row i is m_sites[i], which SelectedRow and the
    // handlers rely on.
    m_list->clear();
    for (const PublishSite& site : m_sites)
        new QTreeWidgetItem(m_list, {QString::fromStdString(site.name), QString::fromStdString(site.url)});
    SelectRow(selectRow);
    // Called directly so the buttons match the new selection even when no selection signal fires.
    UpdateButtons();
}

void CPublishDlg::SelectRow(int row)
{
    // An out-of-range row, such as -1, clears the selection instead.
    if (row >= 0 && row < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(row));
    else
        m_list->clearSelection();
}

int CPublishDlg::SelectedRow() const
{
    QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

void CPublishDlg::UpdateButtons()
{
    const bool chosen = SelectedRow() >= 0;
    m_edit->setEnabled(chosen);
    m_remove->setEnabled(chosen);
    m_publish->setEnabled(chosen);
}

bool CPublishDlg::PasswordStored(const PublishSite& site) const
{
    std::string error;
    // Looks the site up by host and user; the error text is dropped, and a found entry with an
    // empty password counts as not stored.
    std::optional<PublishCredential> credential =
        LookupPublishCredential(PublishSiteHost(site.url), site.user, &error, m_netrcPath);
    return credential && !credential->password.empty();
}

bool CPublishDlg::Store(const std::vector<PublishSite>& sites)
{
    // The list is written first, and m_sites changes only after the write succeeds, so a failed
    // write leaves the dialog's list as it was.
    if (std::string why = SavePublishSites(sites, m_store); !why.empty()) {
        ShowReportText(why, kBoxWarning);
        return false;
    }
    m_sites = sites;
    return true;
}

bool CPublishDlg::EditSite(const PublishSite& site, size_t self)
{
    // Only an existing site (self in range) is checked for a stored password; for Add, self is
    // SIZE_MAX and the box starts clear.
    CPublishSiteDlg dialog(site, self < m_sites.size() && PasswordStored(site), m_sites, self, this);
    if (dialog.DoModal() != kDialogOk)
        return false;
    PublishSiteEdit edit = dialog.GetEdit();
    // Edits a copy so m_sites stays unchanged unless Store succeeds.
    std::vector<PublishSite> sites = m_sites;
    if (self < sites.size())
        sites[self] = edit.site;
    else
        sites.push_back(edit.site);
    if (!Store(sites))
        return false;
    const std::string host = PublishSiteHost(edit.site.url);
    std::string why;
    // Remember with a password stores it; not remembering stores an empty one with false; remember
    // with an empty password leaves publish.netrc as it is; an empty host touches nothing.
    if (!host.empty() && edit.remember && !edit.password.empty())
        why = StorePublishPassword(host, edit.site.user, edit.password, true, m_netrcPath);
    else if (!host.empty() && !edit.remember)
        why = StorePublishPassword(host, edit.site.user, "", false, m_netrcPath);
    if (!why.empty())
        ShowReportText(FillInserts(LoadStringTableText(41020), {why}), kBoxWarning);
    // Reselects the edited row, or after Add the last row: with 3 sites, adding gives size 4 and
    // row 3.
    Fill(static_cast<int>(self < m_sites.size() ? self : m_sites.size() - 1));
    return true;
}

void CPublishDlg::OnAdd()
{
    // SIZE_MAX is past any index, so EditSite appends the new site.
    EditSite(PublishSite(), SIZE_MAX);
}

void CPublishDlg::OnEdit()
{
    int row = SelectedRow();
    if (row >= 0)
        EditSite(m_sites[static_cast<size_t>(row)], static_cast<size_t>(row));
}

void CPublishDlg::OnRemove()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    std::vector<PublishSite> sites = m_sites;
    sites.erase(sites.begin() + row);
    if (Store(sites))
        Fill(std::min(row, static_cast<int>(m_sites.size()) - 1));
}

void CPublishDlg::OnPublish()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    const PublishSite& site = m_sites[static_cast<size_t>(row)];
    PublishChoice choice{site.name, ""};
    // Prompts only for a site with a user and no stored password; the typed password goes into
    // m_choice alone and is never stored.
    if (!site.user.empty() && !PasswordStored(site)) {
        QInputDialog prompt(this);
        prompt.setObjectName(QStringLiteral("passwordPrompt"));
        prompt.setWindowTitle(Text(41018));
        prompt.setLabelText(QString::fromStdString(
            FillInserts(LoadStringTableText(41019), {site.user, PublishSiteHost(site.url)})));
        prompt.setTextEchoMode(QLineEdit::Password);
        // Cancelling the prompt keeps the dialog open with nothing chosen.
        if (RunModalUnlessAutomatic(prompt) != kDialogOk)
            return;
        choice.password = prompt.textValue().toStdString();
    }
    // m_choice is set before accept so GetChoice has it once DoModal returns kDialogOk.
    m_choice = std::move(choice);
    accept();
}

std::optional<PublishChoice> ShowPublishDialog(QWidget* parent)
{
    // An automatic run never shows the dialog and reports Cancel.
    if (IsAutomaticRun())
        return std::nullopt;
    CPublishDlg dialog(parent);
    if (dialog.DoModal() != kDialogOk)
        return std::nullopt;
    return dialog.GetChoice();
}
