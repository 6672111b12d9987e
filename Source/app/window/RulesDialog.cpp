// The rule options dialog.
#include "app/window/RulesDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include <filesystem>

#include "app/DialogDecisions.h"
#include "app/RuleOptionsForm.h"
#include "app/UiGuard.h"
#include "app/UiText.h"
#include "app/window/SaveFileDialog.h"
#include "checking/RuleSet.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/ErrorLine.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "platform/Url.h"

namespace {

constexpr uint32_t kIdsTitle = 40991;
constexpr uint32_t kIdsSettingsFilter = 40992;
constexpr uint32_t kIdsFileTooLarge = 40993;
constexpr uint32_t kIdsNotSettings = 40994;
constexpr unsigned kStyleError = 0x10;
constexpr unsigned kStyleWarning = 0x30;
constexpr int kWidth = 600;
constexpr int kHeight = 500;

// The settings files' type: "Quorvale Settings (*.qset)" with its pattern.
FileFilter SettingsFilter()
{
    // ParseFileFilter splits the string-table text into types and only the first is used; when the
    // text yields none, a built-in settings type with the *.qset pattern is used so the file
    // dialogs still get a filter.
    std::vector<FileFilter> filters = ParseFileFilter(UiTextUtf8(kIdsSettingsFilter));
    return filters.empty() ? FileFilter{"Settings (*.qset)", "*.qset"} : filters.front();
}

std::string FileText(uint32_t id, const std::string& path)
{
    // Formats the string-table message with the path as its argument, then runs the whole
    // formatted result through ReplaceProductName.
    return ReplaceProductName(FormatStringTableText(id, path.c_str()));
}

} // namespace

CRulesDialog::CRulesDialog(QWidget* parent, Services services) : CDialogEx(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("dialog113"));
    setWindowTitle(UiText(kIdsTitle));
    setSizeGripEnabled(true);
    resize(kWidth, kHeight);
    // Tests can supply the view through Services; otherwise the installed browser engine makes
    // one. A null view is tolerated here: nothing is added to the layout and DoModal then refuses
    // to run.
    m_view = m_services.makeView ? m_services.makeView() : GetBrowserEngine().CreateFormView();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The handler is set so that the page's OK, Cancel and links reach Ok, Cancel, Import and
    // Export.
    if (m_view) {
        if (auto* widget = static_cast<QWidget*>(m_view->Widget()))
            layout->addWidget(widget);
        m_view->SetHandler(this);
    }
    // Esc while the page has the focus: the page takes no keys of the dialog's.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WindowShortcut fires while any widget in this dialog's window has the focus, including the
    // embedded page.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
}

CRulesDialog::~CRulesDialog()
{
    // The view is detached before m_view is destroyed, so the view keeps no pointer to a dialog
    // that is being torn down.
    if (m_view)
        m_view->SetHandler(nullptr);
}

int CRulesDialog::DoModal()
{
    // Returns before anything is loaded, so an automatic run never shows the dialog and leaves the
    // rule base unchanged.
    if (IsAutomaticRun())
        return kDialogCancel;
    if (!m_view) {
        LogPrintf(LOG_ERRORS, "CRulesDialog: no form view without the web engine\n");
        return kDialogCancel;
    }
    try {
        // The dialog edits its own copy of the rule base's settings. A failure to load it or to
        // build the page is reported, and the result is Cancel before the dialog is ever shown.
        m_settings.LoadXMLUtf8(GetRuleSet().GetPrefsXml(), XmlSourceKind::Outside);
        BuildPage();
    } catch (CError* e) {
        CErrorHolder held(e);
        held->ReportError(kStyleError);
        return kDialogCancel;
    }
    // m_failed is set by Guarded when a handler threw. In that case the settings are not handed to
    // the rule base, whatever result the modal loop returned.
    if (CDialogEx::DoModal() != kDialogOk || m_failed)
        return kDialogCancel;
    try {
        // If the rule base rejects the document, the error is reported and the result is Cancel.
        GetRuleSet().SetPrefsXml(m_settings);
    } catch (CError* e) {
        CErrorHolder held(e);
        held->ReportError(kStyleError);
        return kDialogCancel;
    }
    return kDialogOk;
}

void CRulesDialog::BuildPage()
{
    CXmlDoc stylesheet;
    // The page is written to the same file in the process temp folder on each call and shown
    // through a file URL, which is how an import refreshes the view.
    stylesheet.Load(GetGlobalPrefs().reportTemplatesFolder + kRuleOptionsTemplateName, XmlSourceKind::Own);
    stylesheet.SetXslNamespace();
    const std::string page = GetProcessTempFolder() + kRuleOptionsPageName;
    m_settings.TransformToFile(stylesheet, page);
    // A view that cannot show the page becomes a thrown CError, which DoModal or Guarded reports
    // like any other error.
    if (m_view && !m_view->Show(CreateFileUrl(page)))
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
}

void CRulesDialog::Guarded(const std::function<void()>& handler)
{
    // What a handler throws is reported by the guard; the dialog then ends with Cancel.
    if (!RunGuarded(handler)) {
        // This flag is read by DoModal after the modal loop ends.
        m_failed = true;
        reject();
    }
}

bool CRulesDialog::ApplyForm(const FormValues& form)
{
    // The result is empty when the form was applied; otherwise it carries a message and the id of
    // the field to focus.
    std::optional<FormRefusal> refusal = ApplyRuleOptionsForm(m_settings, form);
    if (!refusal)
        return true;
    // The dialog stays open with the refused field focused, so the values can be corrected.
    ShowReportText(refusal->message, kStyleWarning);
    if (m_view)
        m_view->FocusElement(refusal->fieldId);
    return false;
}

void CRulesDialog::Ok(const FormValues& form)
{
    Guarded([&] {
        // Only a form that applies without refusal ends the dialog with OK.
        if (ApplyForm(form))
            accept();
    });
}

void CRulesDialog::Cancel()
{
    reject();
}

void CRulesDialog::Import()
{
    OnImport();
}

void CRulesDialog::Export(const FormValues& form)
{
    OnExport(form);
}

void CRulesDialog::OnImport()
{
    Guarded([&] {
        std::optional<std::string> path = ChooseImport();
        if (!path)
            return;
        std::error_code error;
        // The size check is skipped when the path is not a regular file or its size cannot be
        // read; Load then deals with those cases. For example, a 9 MiB file exceeds
        // kMaxSettingsFileBytes (8 << 20 = 8388608 bytes) and is refused without being read.
        if (std::filesystem::is_regular_file(*path, error)) {
            const uintmax_t bytes = std::filesystem::file_size(*path, error);
            if (!error && bytes > kMaxSettingsFileBytes) {
                ShowReportText(FileText(kIdsFileTooLarge, *path), kStyleWarning);
                return;
            }
        }
        // A file that does not load, or holds something else, leaves the document and the page.
        CXmlDoc imported;
        try {
            imported.Load(*path, XmlSourceKind::Outside);
        } catch (CError* e) {
            CErrorHolder held(e);
            held->ReportError(kStyleWarning);
            return;
        }
        XmlNode root = imported.DocumentElement();
        // Only a document whose root element is prefs is accepted; anything else gets a warning
        // and m_settings stays untouched.
        if (!root || Name(root) != "prefs") {
            ShowReportText(FileText(kIdsNotSettings, *path), kStyleWarning);
            return;
        }
        // The imported document replaces the dialog's copy and the page is rebuilt from it; the
        // rule base receives it only if the dialog ends with OK.
        m_settings = std::move(imported);
        BuildPage();
    });
}

void CRulesDialog::OnExport(const FormValues& form)
{
    Guarded([&] {
        std::optional<std::string> path = ChooseExport();
        // The path is chosen first, so cancelling the file dialog changes nothing. The form is
        // then applied to m_settings, and a refusal stops before any file is written.
        if (!path || !ApplyForm(form))
            return;
        // Saved through a temporary file: a failure leaves an existing file as it was.
        try {
            m_settings.SaveToFile(*path);
        } catch (CError* e) {
            CErrorHolder held(e);
            held->ReportError(kStyleError);
        }
    });
}

std::optional<std::string> CRulesDialog::ChooseImport()
{
    // When Services supplies a chooser, the file dialog is bypassed.
    if (m_services.chooseImport)
        return m_services.chooseImport(this);
    const FileFilter filter = SettingsFilter();
    CPrefs& prefs = GetGlobalPrefs();
    QFileDialog dialog(this, QString(), QString::fromStdString(prefs.defaultDir.Get()));
    dialog.setObjectName(QStringLiteral("importDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromStdString(FilterDisplayName(filter)));
    // The default suffix is the extension without its leading dot: .qset becomes qset.
    dialog.setDefaultSuffix(QString::fromStdString(ExtensionForType(filter.pattern)).mid(1));
    // An automatic run, a cancel or an empty selection all yield no path.
    if (RunModalUnlessAutomatic(dialog) != kDialogOk || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The folder is remembered only once a file has actually been chosen.
    prefs.RememberCurrentDirectory(dialog.directory().absolutePath().toStdString());
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> CRulesDialog::ChooseExport()
{
    if (m_services.chooseExport)
        return m_services.chooseExport(this);
    CPrefs& prefs = GetGlobalPrefs();
    const FileFilter filter = SettingsFilter();
    // Type index 1 selects the first type of the filter text, and the product name is offered as
    // the file name.
    CSaveFileDialog dialog(UiTextUtf8(kIdsSettingsFilter), 1, prefs.defaultDir.Get(), UiTextUtf8(kIdsProductName),
                           ExtensionForType(filter.pattern), this);
    dialog.setObjectName(QStringLiteral("exportDialog"));
    if (dialog.DoModal() != kDialogOk)
        return std::nullopt;
    const std::string path = dialog.GetPath();
    prefs.RememberCurrentDirectory(std::filesystem::path(path).parent_path().string());
    return path;
}

bool RunRulesDialog(QWidget* owner)
{
    return RunDialogModal<CRulesDialog>(owner) == kDialogOk;
}
