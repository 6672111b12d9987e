// The main window's side of the document's commands.
#include "app/window/FrameDocUi.h"

#include <memory>
#include <new>

#include "app/DocumentSeams.h"
#include "app/UiGuard.h"
#include "app/window/CheckWizardDlg.h"
#include "app/window/FindPageDialog.h"
#include "app/window/MainFrame.h"
#include "app/window/MapCoolBar.h"
#include "app/window/MapWebView.h"
#include "app/window/SaveFileDialog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "platform/browser/BrowserEngine.h"

namespace {

// Runs a save dialog of the request; none after Cancel.
template <class Dialog>
std::optional<SaveDialogAnswer> RunSaveDialog(const SaveDialogRequest& request, const char* name, QWidget* parent)
{
    // The dialog is built on the stack from the request's filter, type index, folder, name and
    // extension.
    Dialog dialog(request.filter, request.typeIndex, request.folder, request.name, request.extension, parent);
    dialog.setObjectName(QString::fromLatin1(name));
    // Cancel, or an accepted dialog with an empty path, gives none.
    if (dialog.DoModal() != kDialogOk || dialog.GetPath().empty())
        return std::nullopt;
    // The folder shown when the dialog closed is returned with the path and type, so the caller
    // can start there next time.
    return SaveDialogAnswer{dialog.GetPath(), dialog.GetTypeIndex(), dialog.directory().absolutePath().toStdString()};
}

} // namespace

std::string CFrameDocUi::GetLocation() const
{
    IBrowserView* view = m_frame.View();
    // Without a browser view the location is an empty string.
    return view != nullptr ? view->CurrentUrl() : std::string();
}

std::string CFrameDocUi::GetAddressText() const
{
    return m_frame.CoolBar() != nullptr ? m_frame.CoolBar()->GetAddress() : std::string();
}

bool CFrameDocUi::IsAddressModified() const
{
    return m_frame.CoolBar() != nullptr && m_frame.CoolBar()->IsAddressModified();
}

void CFrameDocUi::RepaintNow()
{
    m_frame.RepaintNow();
}

void CFrameDocUi::Navigate(const std::string& address)
{
    // Without a web view the navigation is dropped and nothing is reported.
    if (CMapWebView* view = m_frame.WebView())
        view->Browser().NavigateUtf8(address);
}

void CFrameDocUi::ViewSource(int32_t pageId, int32_t line, int32_t column)
{
    if (CMapWebView* view = m_frame.WebView())
        view->Browser().ShowSourceView(pageId, line, column);
}

WizardAnswer CFrameDocUi::RunCheckWizard(const std::string& startText)
{
    WizardAnswer answer;
    // In an automatic run the default answer is returned without building the wizard.
    if (IsAutomaticRun())
        return answer;
    std::function<void()> chooseRules;
    // The action is set only when a rules dialog exists, so the wizard's Choose Rules button is
    // otherwise disabled. The action looks the dialog up again when clicked, so it runs the one
    // current at that moment, or does nothing if it has gone.
    if (GetRulesDialog())
        chooseRules = [] {
            if (const RulesDialogAction& dialog = GetRulesDialog())
                dialog();
        };
    std::unique_ptr<CCheckWizardDlg> wizard;
    try {
        // The recent addresses are read from the global preferences at the moment the wizard
        // opens.
        wizard = std::make_unique<CCheckWizardDlg>(GetGlobalPrefs().recentUrlList.GetItems(), startText,
                                                   std::move(chooseRules), &m_frame);
    } catch (const std::bad_alloc&) {
        ReportMemoryError();
        // An out-of-memory failure is reported and answered as Failed, which the caller can tell
        // apart from Cancel.
        answer.result = WizardAnswer::Result::Failed;
        return answer;
    }
    // Cancel returns the default answer, whose result is not Ok.
    if (wizard->DoModal() != kDialogOk)
        return answer;
    answer.result = WizardAnswer::Result::Ok;
    answer.address = wizard->GetStartAddress();
    answer.choice = wizard->GetPageChoice();
    return answer;
}

std::optional<SaveDialogAnswer> CFrameDocUi::RunSaveAs(const SaveDialogRequest& request)
{
    return RunSaveDialog<CSaveAsDialog>(request, "saveAsDialog", &m_frame);
}

std::optional<SaveDialogAnswer> CFrameDocUi::RunExport(const SaveDialogRequest& request)
{
    return RunSaveDialog<CExportDlg>(request, "exportDialog", &m_frame);
}

void CFrameDocUi::RunFindPage()
{
    CMapTreeView* tree = m_frame.TreePane();
    // Without a tree pane, or in an automatic run, the dialog is not shown.
    if (tree == nullptr || IsAutomaticRun())
        return;
    CFindPageDialog dialog(TreePaneFinder(*tree), &m_frame);
    // The answer is ignored, because Find Page ends only with Cancel.
    dialog.DoModal();
}
