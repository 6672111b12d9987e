// CDialogEx: the base of the program's dialogs. In an automatic run it answers Cancel without
// showing anything; when it shows, "_PRODUCT_" in its title and in the text of every label,
// button and group becomes the product name; its slots connect through ConnectGuarded, so an
// error thrown by a handler is reported and the dialog stays open.
#pragma once

#include <QDialog>

#include <memory>
#include <new>
#include <utility>

#include "app/UiGuard.h"
#include "foundation/Error.h"

// The answers of DoModal.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;
inline constexpr int kDialogFailed = -1;

// kDialogCancel at once in an automatic run (nothing shows); else the dialog's modal loop:
// kDialogOk or kDialogCancel. The dialogs that do not derive from CDialogEx run through it too.
int RunModalUnlessAutomatic(QDialog& dialog);

class CDialogEx : public QDialog {
public:
    explicit CDialogEx(QWidget* parent = nullptr);

    // kDialogCancel at once in an automatic run; else the modal loop: kDialogOk or kDialogCancel.
    int DoModal();

    // "_PRODUCT_" replaced in the title and the children's texts (done when the dialog shows).
    void ReplaceProductNames();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_namesReplaced = false;
};

// Makes the dialog and runs it modally: kDialogCancel unmade in an automatic run; a dialog that
// cannot be made for want of memory reports the memory error and gives kDialogFailed.
template <typename Dialog, typename... Args>
int RunDialogModal(Args&&... args)
{
    if (IsAutomaticRun())
        return kDialogCancel;
    std::unique_ptr<Dialog> dialog;
    try {
        dialog = std::make_unique<Dialog>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        ReportMemoryError();
        return kDialogFailed;
    }
    return dialog->DoModal();
}
