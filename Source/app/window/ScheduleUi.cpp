// The scheduler's window.
#include "app/window/ScheduleUi.h"

#include <QCursor>

#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "app/schedule/TaskSheetDecisions.h"
#include "app/window/DialogEx.h"
#include "app/window/EditNameDlg.h"
#include "app/window/MainFrame.h"
#include "app/window/MapWebView.h"
#include "app/window/MenuPresenter.h"
#include "app/window/MessageBox.h"
#include "app/window/TaskPages.h"
#include "platform/browser/BrowserEngine.h"

namespace {

constexpr uint32_t kErrorSaveBeforeScheduling = 0xE0022;
constexpr unsigned kBoxYesNo = 4;

} // namespace

CScheduleUi::CScheduleUi(CMainFrame& frame, std::function<std::vector<PublishSite>()> sites,
                         std::function<std::time_t()> now)
    : m_frame(frame), m_sites(std::move(sites)), m_now(std::move(now)),
      m_menu(std::make_unique<CQtMenuPresenter>(&frame))
{
    // With no sites function, the stored publishing sites are loaded each time the Publish tab is
    // built.
    if (!m_sites)
        m_sites = [] { return LoadPublishSites(); };
}

CScheduleUi::~CScheduleUi() = default;

bool CScheduleUi::ShowTaskSheet(const std::string& caption, bool showPublishTab, TaskSheetValues& values)
{
    // In an automatic run the sheet is never shown, and values is left unchanged.
    if (IsAutomaticRun())
        return false;
    // The pages edit a copy: Cancel leaves the values as they were.
    TaskSheetValues edited = values;
    CPropSheetEx sheet(QString::fromStdString(caption), &m_frame);
    sheet.setObjectName(QStringLiteral("sheetTask"));
    // The pages hold references into edited, which therefore lives until the modal run ends. The
    // Publish tab is added only when showPublishTab is set.
    sheet.AddPage(new CTriggerPage(edited.trigger, m_now));
    if (showPublishTab)
        sheet.AddPage(new CSchedulePage(m_sites(), edited.publishSite));
    sheet.SetStartPage(0);
    if (sheet.DoModal() != kDialogOk)
        return false;
    // The caller's values are replaced only after OK.
    values = std::move(edited);
    return true;
}

uint32_t CScheduleUi::TrackTaskMenu(const PopupMenu& menu, const std::optional<BrowserRect>& rect)
{
    // TaskMenuPoint works in frame coordinates: the cursor is mapped into them, and the point it
    // returns is mapped back to global coordinates for the menu.
    const QPoint cursor = m_frame.mapFromGlobal(QCursor::pos());
    const MenuPoint point = TaskMenuPoint({cursor.x(), cursor.y()}, rect);
    return m_menu->TrackAt(menu, m_frame.mapToGlobal(QPoint(point.x, point.y)));
}

QMenu* CScheduleUi::ShownMenu() const
{
    return m_menu->ShownMenu();
}

std::optional<std::string> CScheduleUi::EditName(const std::string& name)
{
    CEditNameDlg dialog(name, &m_frame);
    // A cancelled dialog yields no name.
    if (dialog.DoModal() != kDialogOk)
        return std::nullopt;
    return dialog.GetName();
}

bool CScheduleUi::AskSaveBeforeScheduling()
{
    return ShowMessageCode(kBoxYesNo, kErrorSaveBeforeScheduling) == kAnswerYes;
}

bool CScheduleUi::SaveDocumentAs()
{
    CMapDoc* document = GetMapDoc();
    // Returns false when no document is open.
    return document != nullptr && document->DoSaveAs();
}

void CScheduleUi::ShowFileInView(const std::string& fileUrl)
{
    IBrowserView* view = m_frame.View();
    // A view that already shows the same file is refreshed instead of navigated. Otherwise the URL
    // goes to the web view, if the frame has one.
    if (view != nullptr && ShowsSameFile(view->CurrentUrl(), fileUrl)) {
        view->Refresh();
        return;
    }
    if (CMapWebView* web = m_frame.WebView())
        web->Browser().NavigateUtf8(fileUrl);
}
