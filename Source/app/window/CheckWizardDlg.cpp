// The New Site Check dialog.
#include "app/window/CheckWizardDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iterator>

#include "app/DialogDecisions.h"
#include "app/UiGuard.h"

namespace {

int& KeptChoice()
{
    // Static, so the page choice made in one dialog is preselected in the next for the rest of the
    // process; it starts as the whole site.
    static int choice = kCheckEntireSite;
    return choice;
}

struct Choice {
    int id;
    const char* text;
    const char* explanation;
};
// A choice's index in this table is its button id and the page choice stored; the id field only
// names the radio button's object.
constexpr Choice kChoices[] = {
    {10089, "&Entire Site",
     "Checks the entire site from the start page entered above, which is usually the home page of the site."},
    {10090, "&Single Page", "Checks the start page selected above, skipping checks on off-page links."},
    {10091, "&Page and Links", "Checks the start page selected above, and off-page links."},
};

} // namespace

CCheckWizardDlg::CCheckWizardDlg(const std::vector<std::string>& recent, const std::string& startText,
                                 std::function<void()> chooseRules, QWidget* parent)
    : CDialogEx(parent), m_chooseRules(std::move(chooseRules))
{
    setObjectName(QStringLiteral("dialog218"));
    setWindowTitle(QStringLiteral("New Site Check"));
    auto* layout = new QVBoxLayout(this);

    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ctl10000"));
    m_combo->setEditable(true);
    // NoInsert keeps typed addresses out of the list; the typed text is read directly in Check.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setMinimumContentsLength(40);
    const std::vector<std::string> entries = ListWithStartAddress(recent, startText);
    for (const std::string& entry : entries)
        m_combo->addItem(QString::fromStdString(entry));
    // The entry that matches the start text exactly, case included, is selected.
    m_combo->setCurrentIndex(
        m_combo->findText(QString::fromStdString(startText), Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Selecting the whole address lets typing replace it outright.
    m_combo->lineEdit()->selectAll();
    auto* startLabel = new QLabel(QStringLiteral("Start Page:"), this);
    startLabel->setBuddy(m_combo);
    layout->addWidget(startLabel);
    layout->addWidget(m_combo);

    auto* rules = new QPushButton(QStringLiteral("Choose &Rules..."), this);
    rules->setObjectName(QStringLiteral("ctl10233"));
    // Not an auto-default button, so Enter goes to Check rather than opening the rules.
    rules->setAutoDefault(false);
    // The button is disabled when no callback was given.
    rules->setEnabled(static_cast<bool>(m_chooseRules));
    ConnectGuarded(rules, &QPushButton::clicked, this, [this] {
        if (m_chooseRules)
            m_chooseRules();
    });
    auto* rulesRow = new QGridLayout;
    rulesRow->addWidget(new QLabel(QStringLiteral("What to Check:"), this), 0, 0);
    rulesRow->addWidget(rules, 0, 1, Qt::AlignLeft);
    rulesRow->setColumnStretch(1, 1);
    layout->addLayout(rulesRow);

    auto* pagesLabel = new QLabel(QStringLiteral("&Which Pages:"), this);
    layout->addWidget(pagesLabel);
    m_choices = new QButtonGroup(this);
    const int kept = KeptChoice();
    for (int i = 0; i < static_cast<int>(std::size(kChoices)); ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(kChoices[i].text), this);
        radio->setObjectName(QStringLiteral("ctl%1").arg(kChoices[i].id));
        // The kept index checks its button; a kept index outside the table checks none, and Check
        // then falls back to the whole site.
        radio->setChecked(i == kept);
        // The first radio button is the label's buddy, so the label's mnemonic moves focus into
        // the group.
        if (i == 0)
            pagesLabel->setBuddy(radio);
        // The button id is the table index, so checkedId gives the page choice directly.
        m_choices->addButton(radio, i);
        auto* explanation = new QLabel(QString::fromLatin1(kChoices[i].explanation), this);
        explanation->setWordWrap(true);
        explanation->setIndent(24);
        layout->addWidget(radio);
        layout->addWidget(explanation);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* check = buttons->addButton(QStringLiteral("&Check"), QDialogButtonBox::AcceptRole);
    check->setObjectName(QStringLiteral("ctl1"));
    check->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl2"));
    // Accepting goes through Check, which stores the address and the choice before it closes the
    // dialog.
    ConnectGuarded(buttons, &QDialogButtonBox::accepted, this, [this] { Check(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CCheckWizardDlg::Check()
{
    m_startAddress = m_combo->currentText().toStdString();
    // checkedId is -1 when no button is checked; that case counts as the whole site.
    m_pageChoice = m_choices->checkedId() < 0 ? kCheckEntireSite : m_choices->checkedId();
    // The choice is kept for the next dialog only on accept; cancelling leaves the earlier choice
    // in place.
    KeptChoice() = m_pageChoice;
    accept();
}

int CCheckWizardDlg::KeptPageChoice()
{
    return KeptChoice();
}
