// The Tools tab of the Options sheet.
#include "app/window/ToolsPage.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "app/CommandTable.h"
#include "app/MenuTable.h"
#include "app/SheetValues.h"
#include "app/UiText.h"
#include "foundation/ErrorLine.h"
#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"

namespace {

// Resource ids for the two column headings and for the text a row shows when it has no path.
constexpr uint32_t kIdsToolColumn = 40023;
constexpr uint32_t kIdsPathColumn = 40024;
constexpr uint32_t kIdsUseBrowse = 40025;
constexpr uint32_t kToolsMenu = 179;
// One command id per tool row, in row order; row i shows that command's menu text without
// mnemonics, so the array must give an id for each of the kToolCount rows.
constexpr uint32_t kToolCommands[CToolsPage::kToolCount] = {32812, 32816};
constexpr unsigned kIconWarning = 0x30;
constexpr char kNotAProgram[] = "The chosen file is not a program that can be run.";

// The row chosen last, kept while the process runs.
int s_selectedRow = -1;

} // namespace

// Browse starts disabled and is enabled only by the selection handler below, so it acts only once
// a row is selected.
CToolsPage::CToolsPage(CPrefs& prefs) : CPropPage(QStringLiteral("Tools")), m_prefs(prefs)
{
    setObjectName(QStringLiteral("page176"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ctl10033"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({UiText(kIdsToolColumn), UiText(kIdsPathColumn)});
    m_list->header()->setStretchLastSection(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_browse = new QPushButton(QStringLiteral("&Browse..."), this);
    m_browse->setObjectName(QStringLiteral("ctl10076"));
    m_browse->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_browse);
    layout->addLayout(row);

    // Keeps the file-scope s_selectedRow in step with the list, so the chosen row outlives this
    // page and comes back when the sheet is shown again; no selection gives -1, which also
    // disables Browse.
    ConnectGuarded(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
        s_selectedRow = selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
        m_browse->setEnabled(s_selectedRow >= 0);
    });
    ConnectGuarded(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { Browse(); });
    ConnectGuarded(m_browse, &QPushButton::clicked, this, [this] { Browse(); });
    // A right-click on empty space does nothing; on a row it first selects that row, so Browse
    // acts on it.
    ConnectGuarded(m_list, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = m_list->itemAt(pos);
        if (item == nullptr)
            return;
        m_list->setCurrentItem(item);
        item->setSelected(true);
        const std::optional<MenuNode> node = LoadMenuResource(kToolsMenu);
        if (!node)
            return;
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("menu179"));
        // Only command entries become actions; whichever one is chosen runs Browse, since the
        // actions are not told apart.
        for (const MenuNode& entry : node->children)
            if (entry.kind == MenuNode::Kind::Command)
                menu.addAction(QString::fromStdString(CommandMenuText(entry.id)));
        if (menu.exec(m_list->viewport()->mapToGlobal(pos)) != nullptr)
            Browse();
    });
}

void CToolsPage::Load()
{
    FillRows();
    // Reselects the remembered row only when it is within the rows just filled.
    if (s_selectedRow >= 0 && s_selectedRow < m_list->topLevelItemCount()) {
        const int row = s_selectedRow;
        m_list->topLevelItem(row)->setSelected(true);
        m_list->setCurrentItem(m_list->topLevelItem(row));
    }
}

void CToolsPage::FillRows()
{
    // clear() fires itemSelectionChanged, whose handler sets s_selectedRow to -1; the saved value
    // is put back after the rows are rebuilt.
    const int selected = s_selectedRow;
    m_list->clear();
    for (int i = 0; i < kToolCount; ++i) {
        // A missing entry (null) or an empty path shows the browse prompt in the path column.
        const std::string* path = m_prefs.toolPaths.GetAt(static_cast<size_t>(i));
        const QString shown =
            path != nullptr && !path->empty() ? QString::fromStdString(*path) : UiText(kIdsUseBrowse);
        auto* item = new QTreeWidgetItem(
            m_list, {QString::fromStdString(StripMnemonics(CommandMenuText(kToolCommands[i]))), shown});
        // The tooltip gives the whole path when the column cuts it off.
        item->setToolTip(1, shown);
    }
    s_selectedRow = selected;
    if (selected >= 0 && selected < kToolCount) {
        m_list->topLevelItem(selected)->setSelected(true);
        m_list->setCurrentItem(m_list->topLevelItem(selected));
    }
    FitColumns();
}

void CToolsPage::FitColumns()
{
    const QFontMetrics metrics(m_list->font());
    int widest = metrics.horizontalAdvance(m_list->headerItem()->text(0));
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(m_list->topLevelItem(i)->text(0)));
    // The tool column fits the widest of its heading and tool names, plus 40 pixels: a widest text
    // of 120 gives 160. The path column takes the rest, since the last section stretches.
    m_list->setColumnWidth(0, widest + 40);
}

bool CToolsPage::ChooseTool(const std::string& path)
{
    // With no valid row selected nothing is checked or stored.
    if (s_selectedRow < 0 || s_selectedRow >= kToolCount)
        return false;
    if (!IsRunnableFile(path)) {
        ShowReportText(kNotAProgram, kIconWarning);
        return false;
    }
    const auto row = static_cast<size_t>(s_selectedRow);
    // The stored list may be shorter than the row: with one entry and row 1 chosen it is grown to
    // two, the new entry empty until set just below.
    std::vector<std::string> items = m_prefs.toolPaths.GetItems();
    if (items.size() <= row)
        items.resize(row + 1);
    items[row] = path;
    m_prefs.toolPaths.SetItems(std::move(items));
    // The tools are kept at once, whatever becomes of the sheet.
    m_prefs.Save();
    // Rebuilds the rows so the new path shows at once.
    FillRows();
    return true;
}

void CToolsPage::Browse()
{
    if (s_selectedRow < 0 || s_selectedRow >= kToolCount)
        return;
    const std::string* current = m_prefs.toolPaths.GetAt(static_cast<size_t>(s_selectedRow));
    // The dialog opens in the current tool's folder ("/opt/x/bin/tool" gives "/opt/x/bin"), else
    // in the program files folder.
    QString folder = QString::fromStdString(GetProgramFilesDir());
    if (current != nullptr && !current->empty())
        folder = QString::fromStdString(std::filesystem::path(*current).parent_path().string());
    QFileDialog dialog(this, QString(), folder, QStringLiteral("All Files (*)"));
    dialog.setObjectName(QStringLiteral("toolChooser"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Lists executable files, and every folder so the user can move between them.
    dialog.setFilter(QDir::Executable | QDir::Files | QDir::AllDirs);
    // A cancelled dialog, or one with no file, leaves the entry unchanged.
    if (RunModalUnlessAutomatic(dialog) != kDialogOk || dialog.selectedFiles().isEmpty())
        return;
    ChooseTool(dialog.selectedFiles().front().toStdString());
}
