// The Edit Name dialog.
#include "app/window/EditNameDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DialogDecisions.h"
#include "app/window/DialogEx.h"
#include "foundation/Error.h"

CEditNameDlg::CEditNameDlg(const std::string& name, QWidget* parent) : QDialog(parent)
{
    // The object names carry the dialog and control numbers (220, 10224, and 1 and 2 for the
    // buttons), which lets the widgets be found by those numbers.
    setObjectName(QStringLiteral("dialog220"));
    setWindowTitle(QStringLiteral("Edit Name"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("ctl10224"));
    m_edit->setMaxLength(static_cast<int>(kDialogTextMaxLength));
    // The start name is cut to the same limit the edit enforces on typing, so a longer name starts
    // as its first 255 characters.
    m_edit->setText(QString::fromStdString(CutToCharacters(name, kDialogTextMaxLength)));
    // The whole name is selected, so typing replaces it at once.
    m_edit->selectAll();
    auto* label = new QLabel(QStringLiteral("&Type in a new name here:"), this);
    label->setBuddy(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
}

int CEditNameDlg::DoModal()
{
    return RunModalUnlessAutomatic(*this);
}

std::string CEditNameDlg::GetName() const
{
    // This reads the edit at call time, so it gives the typed text even after Cancel; callers
    // should check DoModal's answer first.
    return m_edit->text().toStdString();
}
