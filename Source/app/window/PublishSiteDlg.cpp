// The site dialog of Publish to Web.
#include "app/window/PublishSiteDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/ErrorLine.h"
#include "foundation/MessageTable.h"

namespace {

constexpr unsigned kBoxWarning = 0x30;

QString Text(uint32_t id)
{
    return QString::fromStdString(std::string(LoadStringTableText(id)));
}

// The text with its lines breaking at blanks only: a word joiner between every two other
// characters keeps each address of the hint whole.
QString BreakAtBlanksOnly(const QString& text)
{
    // The reserve is an upper bound: at most one joiner follows each character.
    QString joined;
    joined.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        joined += text[i];
        // A joiner goes only between two non-space characters; e.g. "ab c" becomes "a", joiner, "b
        // c", so lines can still break at the blank.
        if (i + 1 < text.size() && !text[i].isSpace() && !text[i + 1].isSpace())
            joined += QChar(0x2060);
    }
    return joined;
}

} // namespace

CPublishSiteDlg::CPublishSiteDlg(const PublishSite& site, bool passwordStored, std::vector<PublishSite> others,
                                 size_t self, QWidget* parent)
    : CDialogEx(parent), m_others(std::move(others)), m_self(self)
{
    setObjectName(QStringLiteral("publishSite"));
    setWindowTitle(Text(41010));
    auto make = [this](const char* name, const std::string& text) {
        auto* edit = new QLineEdit(QString::fromStdString(text), this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    m_name = make("name", site.name);
    m_name->setMaxLength(255);
    m_url = make("url", site.url);
    m_url->setMinimumWidth(360);
    m_user = make("user", site.user);
    // The password edit always starts empty; a stored password shows only as the ticked remember
    // box.
    m_password = make("password", "");
    m_password->setEchoMode(QLineEdit::Password);
    m_remember = new QCheckBox(Text(41015), this);
    m_remember->setObjectName(QStringLiteral("remember"));
    m_remember->setChecked(passwordStored);
    m_plain = new QCheckBox(Text(41016), this);
    m_plain->setObjectName(QStringLiteral("plain"));
    m_plain->setChecked((site.flags & kPublishPlainPassword) != 0);
    auto* hint = new QLabel(BreakAtBlanksOnly(Text(41017)), this);
    hint->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(Text(41011), m_name);
    form->addRow(Text(41012), m_url);
    form->addRow(QString(), hint);
    form->addRow(Text(41013), m_user);
    form->addRow(Text(41014), m_password);
    form->addRow(QString(), m_remember);
    form->addRow(QString(), m_plain);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The plain-password box is re-enabled or disabled on every URL change, and once at start
    // below.
    connect(m_url, &QLineEdit::textChanged, this, [this] { UpdatePlainPassword(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    UpdatePlainPassword();
}

void CPublishSiteDlg::UpdatePlainPassword()
{
    const std::string scheme = PublishSiteScheme(m_url->text().trimmed().toStdString());
    // Enabled only for the http and ftp schemes; e.g. an https address disables the box.
    m_plain->setEnabled(scheme == "http" || scheme == "ftp");
}

PublishSiteEdit CPublishSiteDlg::GetEdit() const
{
    PublishSiteEdit edit;
    // Name, address and user are trimmed; the password is taken exactly as typed.
    edit.site.name = m_name->text().trimmed().toStdString();
    edit.site.url = m_url->text().trimmed().toStdString();
    edit.site.user = m_user->text().trimmed().toStdString();
    // A disabled box saves no flag even when ticked, so changing the address to another scheme
    // drops kPublishPlainPassword.
    edit.site.flags = (m_plain->isEnabled() && m_plain->isChecked()) ? kPublishPlainPassword : 0;
    edit.password = m_password->text().toStdString();
    edit.remember = m_remember->isChecked();
    return edit;
}

void CPublishSiteDlg::accept()
{
    // A refused site shows the reason and keeps the dialog open, so DoModal returns kDialogOk only
    // for a site CheckPublishSite accepts.
    if (std::string why = CheckPublishSite(GetEdit().site, m_others, m_self); !why.empty()) {
        ShowReportText(why, kBoxWarning);
        return;
    }
    CDialogEx::accept();
}
