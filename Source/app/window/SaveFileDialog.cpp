// The file dialogs that save.
#include "app/window/SaveFileDialog.h"

#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

#include "app/window/DialogEx.h"
#include "foundation/Error.h"
#include "foundation/PathUtil.h"
#include "maps/SiteMap.h"

namespace {

QString ToQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// Qt's default suffix is given without its dot.
QString SuffixOf(const std::string& extension)
{
    // Drops the first character, the dot, so .qchk becomes qchk. An empty extension gives an empty
    // suffix, so Qt appends nothing.
    return extension.empty() ? QString() : ToQString(extension.substr(1));
}

} // namespace

CSaveFileDialog::CSaveFileDialog(const std::string& filter, int typeIndex, const std::string& folder,
                                 const std::string& name, const std::string& defaultExtension, QWidget* parent)
    : QFileDialog(parent), m_filters(ParseFileFilter(filter)), m_defaultExtension(defaultExtension)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    for (const FileFilter& type : m_filters)
        m_names.push_back(ToQString(FilterDisplayName(type)));
    if (!m_names.isEmpty()) {
        setNameFilters(m_names);
        // typeIndex is 1-based and clamped into range: with three types, 0 selects the first type
        // and 5 selects the third.
        selectNameFilter(m_names.value(std::clamp(typeIndex, 1, static_cast<int>(m_names.size())) - 1));
    }
    if (!folder.empty())
        setDirectory(ToQString(folder));
    if (!name.empty())
        selectFile(ToQString(name));
    connect(this, &QFileDialog::filterSelected, this, [this] { OnTypeChanged(); });
    // The suffix follows the type that is actually selected. Called from this constructor, the
    // virtual TypeExtension resolves to this class's version, not a subclass's.
    setDefaultSuffix(SuffixOf(TypeExtension(GetTypeIndex())));
    ShowWholeColumns();
}

void CSaveFileDialog::ShowWholeColumns()
{
    // Qt's file list starts with columns narrower than a file type's name or a date: once a folder
    // is read they grow to their texts (never shrinking what the user widened), in a dialog wide
    // enough for them.
    resize(720, 440);
    // Looks up the dialog's own tree view and model. If either is missing, the columns are left as
    // Qt made them.
    auto* files = findChild<QTreeView*>();
    auto* model = findChild<QFileSystemModel*>();
    if (files == nullptr || model == nullptr)
        return;
    connect(model, &QFileSystemModel::directoryLoaded, files, [files] {
        // Column 0, the name, is skipped; every other column grows to its size hint only when it
        // is narrower than that hint.
        for (int column = 1; column < files->header()->count(); ++column)
            if (const int needed = static_cast<QAbstractItemView*>(files)->sizeHintForColumn(column); files->columnWidth(column) < needed)
                files->setColumnWidth(column, needed);
    });
}

int CSaveFileDialog::DoModal()
{
    return RunModalUnlessAutomatic(*this);
}

std::string CSaveFileDialog::GetPath() const
{
    // The first selected file, or an empty string when none is selected.
    return selectedFiles().value(0).toStdString();
}

int CSaveFileDialog::GetTypeIndex() const
{
    // indexOf returns -1 for a filter that is not in m_names, so the result is 0 in that case;
    // otherwise it is the 1-based position.
    return static_cast<int>(m_names.indexOf(selectedNameFilter())) + 1;
}

std::string CSaveFileDialog::TypeExtension(int type) const
{
    // An out-of-range type, such as 0 from GetTypeIndex, gets the default extension, and so does a
    // type whose pattern yields no extension.
    if (type < 1 || type > static_cast<int>(m_filters.size()))
        return m_defaultExtension;
    const std::string extension = ExtensionForType(m_filters[static_cast<size_t>(type) - 1].pattern);
    return extension.empty() ? m_defaultExtension : extension;
}

std::optional<NameRefusal> CSaveFileDialog::CheckName(const std::string& path) const
{
    return CheckWritable(path);
}

void CSaveFileDialog::OnTypeChanged()
{
    setDefaultSuffix(SuffixOf(TypeExtension(GetTypeIndex())));
}

void CSaveFileDialog::accept()
{
    const std::string typed = GetPath();
    // An empty path, or one with no file name part, is left to the base accept.
    if (typed.empty() || ExtractFileName(typed).empty()) {
        QFileDialog::accept(); // a folder: Qt opens it
        return;
    }
    // The name that is checked and finally selected carries the chosen type's extension, or the
    // default extension when the type has none.
    const std::string path = NameWithExtension(typed, TypeExtension(GetTypeIndex()), m_defaultExtension);
    if (std::optional<NameRefusal> refusal = CheckName(path)) {
        // The refusal is reported and the method returns without accepting, so the dialog stays
        // open.
        CWriteError(refusal->path, refusal->code, QV_SOURCE_FILE, __LINE__).ReportError(0x10);
        return;
    }
    // Selecting the completed name makes GetPath return it after the base accept.
    if (path != typed)
        selectFile(ToQString(path));
    QFileDialog::accept();
}

CSaveAsDialog::CSaveAsDialog(const std::string& filter, int typeIndex, const std::string& folder,
                             const std::string& name, const std::string& extension, QWidget* parent)
    : CSaveFileDialog(filter, typeIndex, folder, name, extension.empty() ? std::string(kDocumentExtension) : extension,
                      parent)
{
    // The base set its suffix before this type's extensions existed.
    setDefaultSuffix(SuffixOf(TypeExtension(GetTypeIndex())));
    connect(this, &QFileDialog::filterSelected, this, [this] { SwapTypeExtension(); });
}

std::string CSaveAsDialog::TypeExtension(int type) const
{
    // Only kSaveAsXml maps to .xml; every other type, including 0, gets the document extension.
    return type == kSaveAsXml ? std::string(".xml") : DefaultExtension();
}

std::optional<NameRefusal> CSaveAsDialog::CheckName(const std::string& path) const
{
    // Any type other than kSaveAsXml is checked as a document.
    return CheckSaveAsName(path, GetTypeIndex() == kSaveAsXml ? kSaveAsXml : kSaveAsDocument, DefaultExtension());
}

void CSaveAsDialog::SwapTypeExtension()
{
    const std::string typed = GetPath();
    // There is nothing to rename while no file name has been typed.
    if (typed.empty() || ExtractFileName(typed).empty())
        return;
    selectFile(ToQString(SwapExtension(typed, TypeExtension(GetTypeIndex()))));
}
