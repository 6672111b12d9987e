// The Open Location dialog.
#include "app/window/LocationDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DialogDecisions.h"
#include "app/UiGuard.h"
#include "foundation/PrefsList.h"
#include "foundation/RunState.h"

// The recent list is held by reference, so it must outlive the dialog.
CLocationDlg::CLocationDlg(CPrefsOsStrList& recent, NavigateAction navigate, QWidget* parent)
    : CDialogEx(parent), m_recent(recent), m_navigate(std::move(navigate))
{
    setObjectName(QStringLiteral("dialog130"));
    setWindowTitle(QStringLiteral("Open Location"));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ctl10000"));
    m_combo->setEditable(true);
    // NoInsert keeps typed text out of the list; the recent list changes only through AddRecent in
    // Open.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->lineEdit()->setMaxLength(static_cast<int>(kDialogTextMaxLength));
    for (const std::string& entry : recent.GetItems())
        m_combo->addItem(QString::fromStdString(CutToCharacters(entry, kDialogTextMaxLength)));
    // Index -1 leaves the edit empty instead of showing the first recent entry.
    m_combo->setCurrentIndex(-1);
    m_combo->setMinimumContentsLength(40);
    auto* label = new QLabel(QStringLiteral("Enter the &URL:"), this);
    label->setBuddy(m_combo);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* open = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("ctl1"));
    open->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl2"));
    // Accepting goes through Open rather than straight to accept, so the text is stored and
    // navigated before the dialog closes.
    ConnectGuarded(buttons, &QDialogButtonBox::accepted, this, [this] { Open(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A click on an entry of the open list opens it.
    ConnectGuarded(m_combo, &QComboBox::activated, this, [this] { Open(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_combo);
    layout->addWidget(buttons);
}

std::string CLocationDlg::GetText() const
{
    return m_combo->currentText().toStdString();
}

void CLocationDlg::Open()
{
    // Return in the combo may both pick the entry and press the default button: open once.
    if (m_opened)
        return;
    // The flag is never reset, so a dialog opens at most once.
    m_opened = true;
    const std::string text = GetText();
    // DecideLocationOpen decides from the text and the run state whether to store it and whether
    // to navigate; the text is stored before the navigation.
    const LocationOpen open = DecideLocationOpen(text, GetRunState());
    if (open.store)
        m_recent.AddRecent(text);
    if (open.navigate && m_navigate)
        m_navigate(text);
    // The dialog is accepted even when the decision was not to navigate.
    accept();
}
