// The run state, its transitions and the busy brackets.
#include "foundation/RunState.h"

#include <vector>

#include "foundation/BusyState.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MessagePumps.h"
#include "foundation/MiscUtil.h"

namespace {

// Built on first use, so it exists before any static initialiser or thread asks for it.
CRunState& BuiltInRunState()
{
    static CRunState s_builtIn;
    return s_builtIn;
}

// Null means the built-in run state; tests swap in their own.
constinit std::atomic<CRunState*> g_current{nullptr};

bool IsCheckOrModal(int state)
{
    return state == kRunChecking || state == kRunStopping || state == kRunModal;
}

// The state after a modal step: a step inside a check or inside another modal step returns
// there (keeping a stop pressed meanwhile) instead of to idle.
int StateAfterModal(int current, int previous)
{
    if (current == kRunExiting)
        return kRunExiting;
    if (current == kRunStopping && IsCheckOrModal(previous))
        return kRunStopping;
    if ((current == kRunChecking || current == kRunModal) && IsCheckOrModal(previous))
        return previous;
    return kRunIdle;
}

} // namespace

void CRunState::CheckThread() const
{
    if (!CanChangeRunState())
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
}

void CRunState::Set(int state)
{
    CheckThread();
    Store(state);
}

void CRunState::SetView(IRunStateView* view)
{
    CheckThread();
    m_view = view;
}

std::string CRunState::GetIdleStatusText() const
{
    std::lock_guard lock(m_textMutex);
    return m_idleText;
}

void CRunState::SetIdleStatusText(std::string_view text)
{
    std::lock_guard lock(m_textMutex);
    m_idleText = text;
}

void CRunState::SetIdleTextId(uint32_t id)
{
    SetIdleStatusText(LoadUtf8String(id));
}

bool CRunState::HasMainFrame() const
{
    return m_view && m_view->HasMainFrame();
}

void CRunState::BeginWaitCursor()
{
    ++m_waitCursorDepth;
    if (m_view)
        m_view->BeginWaitCursor();
}

// The brackets are not balanced (a check ends the wait cursor it never began), so an end
// without a begin is dropped.
void CRunState::EndWaitCursor()
{
    if (m_waitCursorDepth == 0)
        return;
    --m_waitCursorDepth;
    if (m_view)
        m_view->EndWaitCursor();
}

void CRunState::EnterCrawlingState()
{
    CheckThread();
    Store(kRunChecking);
    if (m_view) {
        m_view->RefreshToolBar();
        m_view->SetBusyText(kIdsPleaseWait);
        m_view->ShowBusyDialog(0);
    }
}

void CRunState::LeaveCrawlingState()
{
    CheckThread();
    int state = Get();
    if (state == kRunIdle || IsCheckOrModal(state)) {
        Store(kRunIdle);
        EndWaitCursor();
        if (HasMainFrame()) {
            m_view->RefreshToolBar();
            SetIdleTextId(kIdsDone);
            m_view->ShowPaneText(kStatusPaneMessage, GetIdleStatusText());
            m_view->RefreshToolBar();
            m_view->RepaintNow();
        }
    }
    if (m_view)
        m_view->HideBusyDialog();
}

void CRunState::RequestStop()
{
    CheckThread();
    int state = Get();
    if (state != kRunStarting && state != kRunChecking && state != kRunModal)
        return;
    Store(kRunStopping);
    if (HasMainFrame()) {
        m_view->RefreshToolBar();
        SetIdleTextId(kIdsStopping);
        m_view->ShowPaneText(kStatusPaneMessage, GetIdleStatusText());
        m_view->SetBusyText(kIdsPleaseWait);
        m_view->ShowBusyDialog(kBusyDelayStopMs);
    }
    BeginWaitCursor();
}

int CRunState::EnterModalState(bool showBusy)
{
    CheckThread();
    int state = Get();
    if (state == kRunExiting)
        return state;
    if (state == kRunIdle || state == kRunChecking) {
        BeginWaitCursor();
        Store(kRunModal);
    }
    if (HasMainFrame()) {
        m_view->RefreshToolBar();
        if (showBusy) {
            m_view->SetBusyText(kIdsPleaseWait);
            m_view->ShowBusyDialog(kBusyDelayModalMs);
        }
    }
    return state;
}

void CRunState::LeaveModalState(int previous)
{
    CheckThread();
    int next = StateAfterModal(Get(), previous);
    Store(next);
    if (next != kRunIdle && next != kRunExiting) {
        // An outer check or modal step is still running: it ends the rest itself.
        EndWaitCursor();
        if (HasMainFrame())
            m_view->RefreshToolBar();
        return;
    }
    EndWaitCursor();
    SetIdleTextId(kIdsDone);
    if (HasMainFrame()) {
        m_view->ShowPaneText(kStatusPaneMessage, GetIdleStatusText());
        m_view->ShowPaneText(kStatusPaneStats, " ");
        m_view->RefreshToolBar();
        m_view->RepaintNow();
        m_view->HideBusyDialog();
        m_view->HideProgressBar();
    }
}

CRunState& GetTheRunState()
{
    CRunState* current = g_current.load(std::memory_order_acquire);
    return current ? *current : BuiltInRunState();
}

CScopedRunState::CScopedRunState(CRunState& state) : m_previous(g_current.exchange(&state)) {}

CScopedRunState::~CScopedRunState()
{
    g_current.store(m_previous);
}

int GetRunState()
{
    return GetTheRunState().Get();
}

void SetRunState(int state)
{
    GetTheRunState().Set(state);
}

void EnterCrawlingState()
{
    GetTheRunState().EnterCrawlingState();
}

void LeaveCrawlingState()
{
    GetTheRunState().LeaveCrawlingState();
}

void RequestStop()
{
    GetTheRunState().RequestStop();
}

int EnterModalState(bool showBusy)
{
    return GetTheRunState().EnterModalState(showBusy);
}

void LeaveModalState(int previous)
{
    GetTheRunState().LeaveModalState(previous);
}

bool OnUpdateIdleOnly()
{
    return OnUpdateIdleOnly(GetRunState());
}

ModalStateScope::~ModalStateScope()
{
    try {
        LeaveModalState(m_previous);
    } catch (...) {
        LogAndDropCurrentException("ModalStateScope");
    }
}

void ConnectBusyHooksToRunState()
{
    // The states found by the open brackets, innermost last; kFailed marks a bracket whose
    // begin failed, so that its end leaves nothing.
    static constexpr int kFailed = -2;
    struct Brackets {
        std::mutex mutex;
        std::vector<int> previous;
    };
    static Brackets brackets;
    // EndBusy runs in destructors: nothing may escape it.
    SetBusyHooks({
        [] {
            if (!CanChangeRunState())
                return;
            int previous = kFailed;
            try {
                previous = EnterModalState(true);
            } catch (...) {
                LogAndDropCurrentException("BeginBusy");
            }
            std::lock_guard lock(brackets.mutex);
            brackets.previous.push_back(previous);
        },
        [] {
            if (!CanChangeRunState())
                return;
            int previous = -1;
            {
                std::lock_guard lock(brackets.mutex);
                if (!brackets.previous.empty()) {
                    previous = brackets.previous.back();
                    brackets.previous.pop_back();
                }
            }
            if (previous == kFailed)
                return;
            try {
                LeaveModalState(previous);
            } catch (...) {
                LogAndDropCurrentException("EndBusy");
            }
        },
    });
}
