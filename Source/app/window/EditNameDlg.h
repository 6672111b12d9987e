// CEditNameDlg: "Edit Name" (dialog 220), a name of at most 255 characters in edit 10224.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CEditNameDlg : public QDialog {
public:
    // name: the name shown at first, cut to 255 characters when longer.
    explicit CEditNameDlg(const std::string& name, QWidget* parent = nullptr);

    // kDialogCancel at once in an automatic run; else the modal loop: kDialogOk or kDialogCancel.
    int DoModal();
    // The name in the edit.
    std::string GetName() const;

private:
    QLineEdit* m_edit = nullptr;
};
