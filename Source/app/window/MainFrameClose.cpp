// The main frame's close path. A close is decided by the run state: nothing while starting or in
// a modal operation; during a check the user is asked whether to stop it. A close that goes on
// sets the run state to exiting at once, so a running check unwinds; the placement, the question
// to save and the end of the event loop follow only once no user-interface operation is open
// any more (a check started by a command runs inside one and pumps events below it), from a
// queued call that checks again. The window itself is destroyed by main after the loop.
#include "app/window/MainFrame.h"
#include "app/window/MapCoolBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QSplitter>
#include <QStatusBar>

#include "app/MapDoc.h"
#include "app/UiGuard.h"
#include "app/UiOperationScope.h"
#include "crawl/DialogCloser.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/ProfileSettings.h"

namespace {

constexpr uint32_t kErrorExitWhileChecking = 0xE0023;
// Warning icon, OK and Cancel.
constexpr unsigned kAskExitStyle = 0x31;
constexpr int kAnswerOk = 1;

} // namespace

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The window never closes by itself: the close path decides and ends the event loop.
    event->ignore();
    RequestClose(0);
}

void CMainFrame::RequestClose(int status)
{
    const int depth = CUiOperationScope::Depth();
    bool now = false;
    RunGuarded([&] {
        const bool previewOpen = m_previewOpen && m_previewOpen();
        CloseDecision decision = DecideClose(GetRunState(), depth, previewOpen);
        switch (decision.step) {
        case CloseStep::Ignore:
            return;
        case CloseStep::ClosePreview:
            if (m_closePreview)
                m_closePreview();
            return;
        case CloseStep::AskStopCheck: {
            StopDialogCloser();
            CWarning question(kErrorExitWhileChecking, ".\\Source\\MainFrm", __LINE__);
            if (question.ReportError(kAskExitStyle) != kAnswerOk) {
                StartDialogCloser();
                return;
            }
            LeaveCrawlingState();
            break;
        }
        case CloseStep::Close:
            break;
        }
        SetRunState(kRunExiting);
        m_closePending = true;
        m_closeStatus = status;
        RefreshCommands();
        now = decision.now;
    });
    // Otherwise the end of the outermost operation queues it.
    if (now)
        FinishClose();
}

void CMainFrame::FinishClose()
{
    // Another operation may have begun before this queued call ran: the end waits for it too.
    if (!m_closePending || CUiOperationScope::Depth() != 0)
        return;
    m_closePending = false;
    RunGuarded([this] {
        WritePlacement();
        CMapDoc* document = GetMapDoc();
        if (!m_closeWithoutQuestions && document != nullptr && !document->SaveModified()) {
            SetRunState(kRunIdle);
            RefreshCommands();
            return;
        }
        if (document != nullptr)
            document->SetModifiedFlag(false);
        hide();
        m_closedWith = m_closeStatus;
        LogPrintf(LOG_STARTUP, "CMainFrame: closed with status %d\n", m_closeStatus);
        m_endEventLoop(m_closeStatus);
    });
}

void CMainFrame::WritePlacement()
{
    const QRect normal = normalGeometry();
    WriteProfileInt(kMainWindowSection, "Left", normal.left());
    WriteProfileInt(kMainWindowSection, "Top", normal.top());
    // Right and Bottom are exclusive.
    WriteProfileInt(kMainWindowSection, "Right", normal.left() + normal.width());
    WriteProfileInt(kMainWindowSection, "Bottom", normal.top() + normal.height());
    WriteProfileInt(kMainWindowSection, "State", isMaximized() ? 3 : isMinimized() ? 2 : 1);
    const bool toolbar = m_coolBar ? m_coolBar->IsVisible() : m_toolbarWanted;
    WriteProfileInt(kMainWindowSection, "Toolbar", toolbar ? 1 : 0);
    WriteProfileInt(kMainWindowSection, "Status Bar", statusBar()->isHidden() ? 0 : 1);
    WriteProfileInt(kMainWindowSection, "Split Pos", m_splitter->sizes().value(0));
}

bool CMainFrame::OnCommitData(bool allowsInteraction)
{
    const int depth = CUiOperationScope::Depth();
    bool cancel = false;
    RunGuarded([&] {
        CMapDoc* document = GetMapDoc();
        if (allowsInteraction && document != nullptr && !document->SaveModified()) {
            cancel = true;
            return;
        }
        if (document != nullptr)
            document->SaveRestartState();
        if (HasGlobalPrefs())
            GetGlobalPrefs().keepRestartState = true;
        SetRunState(kRunExiting);
        m_closeWithoutQuestions = true;
        m_closePending = true;
        m_closeStatus = 0;
    });
    if (!cancel && depth == 0)
        FinishClose();
    return cancel;
}
