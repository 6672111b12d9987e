// The dialog base.
#include "app/window/DialogEx.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include "app/UiText.h"

CDialogEx::CDialogEx(QWidget* parent) : QDialog(parent) {}

int RunModalUnlessAutomatic(QDialog& dialog)
{
    // The dialog is never shown here and exec is not entered.
    if (IsAutomaticRun())
        return kDialogCancel;
    // Rejected and any other exec result both map to kDialogCancel.
    return dialog.exec() == QDialog::Accepted ? kDialogOk : kDialogCancel;
}

int CDialogEx::DoModal()
{
    return RunModalUnlessAutomatic(*this);
}

namespace {

const QString kPlaceholder = QStringLiteral("_PRODUCT_");

} // namespace

void CDialogEx::ReplaceProductNames()
{
    // Set first, so an explicit call before the dialog shows stops showEvent from replacing the
    // texts again.
    m_namesReplaced = true;
    setWindowTitle(ReplaceProductName(windowTitle()));
    // Only texts that hold the placeholder are set again: a label's new text would drop its picture.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text().contains(kPlaceholder))
            label->setText(ReplaceProductName(label->text()));
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->text().contains(kPlaceholder))
            button->setText(ReplaceProductName(button->text()));
    for (QGroupBox* group : findChildren<QGroupBox*>())
        if (group->title().contains(kPlaceholder))
            group->setTitle(ReplaceProductName(group->title()));
}

void CDialogEx::showEvent(QShowEvent* event)
{
    // The texts are replaced before the base show handling, so the first painted frame already has
    // the product name.
    if (!m_namesReplaced)
        ReplaceProductNames();
    QDialog::showEvent(event);
}
