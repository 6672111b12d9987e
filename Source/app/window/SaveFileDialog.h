// The file dialogs that save: a non-native QFileDialog (so that accept() can refuse a name) over
// a filter string "desc|pattern|...||" with a 1-based type index in and out. A name without an
// extension gets the chosen type's, or the caller's default extension when the type has none;
// a name that cannot be written, or that the subclass's checks refuse, is reported and the dialog
// stays; then Qt asks before overwriting. CExportDlg is this dialog; CSaveAsDialog adds the Save
// As types and checks.
#pragma once

#include <QFileDialog>

#include <optional>
#include <string>
#include <vector>

#include "app/DialogDecisions.h"

class CSaveFileDialog : public QFileDialog {
public:
    // typeIndex: the type chosen at first, from 1; defaultExtension: ".qchk" (with its dot).
    CSaveFileDialog(const std::string& filter, int typeIndex, const std::string& folder, const std::string& name,
                    const std::string& defaultExtension, QWidget* parent = nullptr);

    // kDialogCancel at once in an automatic run; else the modal loop: kDialogOk or kDialogCancel.
    int DoModal();
    // After OK: the chosen path and its type (from 1).
    std::string GetPath() const;
    int GetTypeIndex() const;

    void accept() override;

protected:
    // Why the name is refused; none: accepted.
    virtual std::optional<NameRefusal> CheckName(const std::string& path) const;
    // The extension type (from 1) gives a name.
    virtual std::string TypeExtension(int type) const;

    const std::string& DefaultExtension() const { return m_defaultExtension; }

private:
    void OnTypeChanged();
    void ShowWholeColumns();

    std::vector<FileFilter> m_filters;
    QStringList m_names;
    std::string m_defaultExtension;
};

// The Export dialog.
class CExportDlg : public CSaveFileDialog {
public:
    using CSaveFileDialog::CSaveFileDialog;
};

// The Save As dialog: type 1 the site-check document (the caller's extension, else ".qchk"),
// type 2 XML; a change of type changes the name's extension; the name's map folder is checked.
class CSaveAsDialog : public CSaveFileDialog {
public:
    CSaveAsDialog(const std::string& filter, int typeIndex, const std::string& folder, const std::string& name,
                  const std::string& extension, QWidget* parent = nullptr);

protected:
    std::optional<NameRefusal> CheckName(const std::string& path) const override;
    std::string TypeExtension(int type) const override;

private:
    void SwapTypeExtension();
};
