// The run state: what the program is doing (starting, idle, checking, stopping, exiting or busy
// with a modal operation). Commands enable themselves by it, long loops and workers end early
// when it says stopping or exiting, and the busy dialog, wait cursor, tool bar and status bar
// follow its changes through a run-state view that the main frame implements.
//
// Readable from any thread; changed only on the user-interface thread (a change from another
// thread while one is registered raises CInternalError).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

enum RunStateValue : int {
    kRunStarting = 0,
    kRunIdle = 1,
    kRunChecking = 2,
    kRunUnused = 3, // never entered; some callers test it
    kRunStopping = 4,
    kRunExiting = 5,
    kRunModal = 6,
};

// Status panes by id: the message pane and the statistics pane (which the busy dialog mirrors).
inline constexpr uint32_t kStatusPaneMessage = 0;
inline constexpr uint32_t kStatusPaneStats = 9101;

// String-table texts of the transitions.
inline constexpr uint32_t kIdsDone = 40001;
inline constexpr uint32_t kIdsStopping = 40218;
inline constexpr uint32_t kIdsPleaseWait = 40219;

// Delays of the busy dialog's appearance.
inline constexpr int kBusyDelayStopMs = 1000;
inline constexpr int kBusyDelayModalMs = 2000;

inline bool IsStoppingOrExiting(int state)
{
    return state == kRunStopping || state == kRunExiting;
}

// The effects of the transitions. Called on the user-interface thread only.
class IRunStateView {
public:
    virtual ~IRunStateView() = default;
    virtual bool HasMainFrame() const = 0;
    virtual void RefreshToolBar() = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    virtual void SetBusyText(uint32_t stringId) = 0;
    // 0 shows it now; otherwise after delayMs, replacing a pending show.
    virtual void ShowBusyDialog(int delayMs) = 0;
    // Hides it now and cancels a pending show.
    virtual void HideBusyDialog() = 0;
    virtual void ShowPaneText(uint32_t paneId, std::string_view text) = 0;
    virtual void HideProgressBar() = 0;
    virtual void RepaintNow() = 0;
};

// One run state with its idle status text and wait-cursor depth. The process has one (see
// GetTheRunState); tests make their own and install it with CScopedRunState.
class CRunState {
public:
    constexpr CRunState() = default;
    CRunState(const CRunState&) = delete;
    CRunState& operator=(const CRunState&) = delete;

    int Get() const { return m_state.load(std::memory_order_acquire); }
    void Set(int state);

    // Borrowed; null (the default) skips every effect.
    void SetView(IRunStateView* view);

    void EnterCrawlingState();
    void LeaveCrawlingState();
    void RequestStop();
    // Returns the state it found; hand it to LeaveModalState so that a modal step inside a
    // check (or inside another modal step) returns there instead of to idle.
    int EnterModalState(bool showBusy);
    // previous: what EnterModalState returned, or -1 when not known (the step then ends in idle).
    void LeaveModalState(int previous = -1);

    // Shown by SetStatusText for a null or empty text. User-interface thread.
    std::string GetIdleStatusText() const;
    void SetIdleStatusText(std::string_view text);

    // How many wait-cursor begins are not yet ended (never below 0).
    int GetWaitCursorDepth() const { return m_waitCursorDepth; }

private:
    void CheckThread() const;
    void Store(int state) { m_state.store(state, std::memory_order_release); }
    void BeginWaitCursor();
    void EndWaitCursor();
    bool HasMainFrame() const;
    void SetIdleTextId(uint32_t id);

    std::atomic<int> m_state{kRunStarting};
    IRunStateView* m_view = nullptr;
    int m_waitCursorDepth = 0;
    mutable std::mutex m_textMutex;
    std::string m_idleText; // guarded by m_textMutex
};

// The process-wide run state: a built-in one that exists before any code runs (state 0), or
// the one a CScopedRunState installed.
CRunState& GetTheRunState();

// Installs a run state for a scope and puts the previous one back.
class CScopedRunState {
public:
    explicit CScopedRunState(CRunState& state);
    ~CScopedRunState();
    CScopedRunState(const CScopedRunState&) = delete;
    CScopedRunState& operator=(const CScopedRunState&) = delete;

private:
    CRunState* m_previous;
};

// The process-wide state and its transitions.
int GetRunState();
void SetRunState(int state);
void EnterCrawlingState();
void LeaveCrawlingState();
void RequestStop();
int EnterModalState(bool showBusy);
void LeaveModalState(int previous = -1);

// The shared enable rule of commands that may run only while idle.
inline bool OnUpdateIdleOnly(int state)
{
    return state == kRunIdle;
}
bool OnUpdateIdleOnly();

// Brackets a long operation that is not a crawl: EnterModalState now, LeaveModalState with the
// state it found at the end of the scope.
class ModalStateScope {
public:
    explicit ModalStateScope(bool showBusy = true) : m_previous(EnterModalState(showBusy)) {}
    ~ModalStateScope();
    ModalStateScope(const ModalStateScope&) = delete;
    ModalStateScope& operator=(const ModalStateScope&) = delete;

private:
    int m_previous;
};

// Makes BeginBusy/EndBusy (the busy brackets of code below the user interface) enter and leave
// the modal state with the busy dialog. Off the user-interface thread they do nothing.
void ConnectBusyHooksToRunState();
