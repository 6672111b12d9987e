// The property sheet base.
#include "app/window/PropSheetEx.h"

#include <QDialogButtonBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/SheetValues.h"
#include "foundation/ErrorLine.h"

namespace {

// Gives option pages a shared way to make and check whole-number fields, plus a tabbed OK/Cancel
// sheet that drives the pages. AddPage shows each page as a tab and loads it at once. On OK the
// sheet runs every page's Validate in tab order. At the first refusal it switches to that tab,
// focuses the field, shows the message and stays open. Only when all pages pass are they all
// saved; the after-save callback then runs and the dialog closes.
constexpr unsigned kIconWarning = 0x30;

} // namespace

CPropPage::CPropPage(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {}

QLineEdit* CPropPage::MakeNumberEdit(const char* name, int32_t min, int32_t max)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    // The validator keeps out what is no number at all; the range is the page's check on OK.
    edit->setValidator(new QIntValidator(std::min(min, 0), max, edit));
    edit->setMaxLength(10);
    return edit;
}

std::optional<CPropPage::Refusal> CPropPage::NumberRefusal(QLineEdit* edit, int32_t min, int32_t max)
{
    if (ParseWholeNumber(edit->text().toStdString(), min, max))
        return std::nullopt;
    return Refusal{edit, WholeNumberMessage(min, max)};
}

int32_t CPropPage::NumberOf(const QLineEdit* edit)
{
    // A text that is no number, or lies outside int32, reads as 0; pages call this only after
    // Validate passed.
    return ParseWholeNumber(edit->text().toStdString(), INT32_MIN, INT32_MAX).value_or(0);
}

CPropSheetEx::CPropSheetEx(const QString& caption, QWidget* parent) : CDialogEx(parent)
{
    setWindowTitle(caption);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl2"));
    ConnectGuarded(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(buttons);
}

void CPropSheetEx::AddPage(CPropPage* page)
{
    m_tabs->addTab(page, page->Title());
    m_pages.push_back(page);
    page->Load();
}

void CPropSheetEx::SetStartPage(int index)
{
    if (m_pages.empty())
        return;
    // Example: index 9 with six pages opens the last tab, and -1 opens the first.
    m_tabs->setCurrentIndex(std::clamp(index, 0, PageCount() - 1));
}

void CPropSheetEx::accept()
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const std::optional<CPropPage::Refusal> refusal = m_pages[i]->Validate();
        if (!refusal)
            continue;
        m_tabs->setCurrentIndex(static_cast<int>(i));
        // Focus is set before the modal message and again after it, since the message box takes
        // the focus while it is shown.
        if (refusal->field != nullptr)
            refusal->field->setFocus(Qt::OtherFocusReason);
        ShowReportText(refusal->message, kIconWarning);
        if (refusal->field != nullptr)
            refusal->field->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Reached only when no page refused, so no page saves while another still holds bad input.
    for (CPropPage* page : m_pages)
        page->Save();
    if (m_afterSave)
        m_afterSave();
    QDialog::accept();
}
