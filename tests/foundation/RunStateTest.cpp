// The run state: every transition with its effects as one table over a recording view, the
// nested modal steps inside a check, the wait cursor, the delayed busy dialog, the thread rule
// and the enable rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/BusyState.h"
#include "foundation/DelayedShow.h"
#include "foundation/Error.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/RunState.h"
#include "support/ManualTimer.h"

namespace {

// Records every call the run state makes on its view as a short string, so a whole sequence of
// effects can be compared with one expectation. mainFrame decides what HasMainFrame answers.
class RecordingView : public IRunStateView {
public:
    bool mainFrame = true;
    std::vector<std::string> calls;

    bool HasMainFrame() const override { return mainFrame; }
    void RefreshToolBar() override { calls.push_back("toolbar"); }
    void BeginWaitCursor() override { calls.push_back("wait+"); }
    void EndWaitCursor() override { calls.push_back("wait-"); }
    void SetBusyText(uint32_t id) override { calls.push_back("busytext " + std::to_string(id)); }
    void ShowBusyDialog(int delayMs) override { calls.push_back("busy show " + std::to_string(delayMs)); }
    void HideBusyDialog() override { calls.push_back("busy hide"); }
    void ShowPaneText(uint32_t pane, std::string_view text) override
    {
        calls.push_back("pane " + std::to_string(pane) + " '" + std::string(text) + "'");
    }
    void HideProgressBar() override { calls.push_back("progress hide"); }
    void RepaintNow() override { calls.push_back("repaint"); }
};

// One step of a sequence: a transition, or a marker that starts recording.
enum class Op { EnterCrawl, LeaveCrawl, Stop, EnterModal, EnterModalQuiet, LeaveModal, LeaveModalUnknown, Record };

// One table case: the state set before the view is attached, the steps applied, and the expected
// final state, view calls, wait cursor depth and idle status text.
struct Row {
    const char* name;
    int initial;
    std::vector<Op> ops;
    int final;
    std::vector<std::string> calls; // from the Record marker on (from the start without one)
    int waitDepth;
    std::string idleText;
    bool mainFrame = true;
};

using V = std::vector<std::string>;
const std::string kDone = "Done";
const std::string kStopping = "Stopping....";

// Across these rows, entering a check shows the busy dialog with no delay, Stop with a 1000 ms
// delay and a modal step with 2000 ms. Without a main frame the toolbar, pane and busy-show calls
// are skipped, but wait cursor calls and busy hide still happen. In these rows a wait cursor
// begins only when Stop acts or when EnterModal moves 1 or 2 to 6, so Stop from a modal 6 leaves
// the depth at 2.
const Row kRows[] = {
    // Entering a check, from any state.
    {"enter crawl", 1, {Op::EnterCrawl}, 2, {"toolbar", "busytext 40219", "busy show 0"}, 0, ""},
    {"enter crawl while exiting", 5, {Op::EnterCrawl}, 2, {"toolbar", "busytext 40219", "busy show 0"}, 0, ""},
    // Leaving a check in the states that act.
    {"leave crawl from 2",
     2,
     {Op::LeaveCrawl},
     1,
     {"toolbar", "pane 0 'Done'", "toolbar", "repaint", "busy hide"},
     0,
     kDone},
    {"leave crawl from 1",
     1,
     {Op::LeaveCrawl},
     1,
     {"toolbar", "pane 0 'Done'", "toolbar", "repaint", "busy hide"},
     0,
     kDone},
    {"leave crawl from 6",
     6,
     {Op::LeaveCrawl},
     1,
     {"toolbar", "pane 0 'Done'", "toolbar", "repaint", "busy hide"},
     0,
     kDone},
    {"leave crawl without main frame", 2, {Op::LeaveCrawl}, 1, {"busy hide"}, 0, "", false},
    {"leave crawl after stop ends the wait cursor",
     2,
     {Op::Stop, Op::Record, Op::LeaveCrawl},
     1,
     {"wait-", "toolbar", "pane 0 'Done'", "toolbar", "repaint", "busy hide"},
     0,
     kDone},
    // In 0 and 5 only the busy dialog goes.
    {"leave crawl from 0", 0, {Op::LeaveCrawl}, 0, {"busy hide"}, 0, ""},
    {"leave crawl from 5", 5, {Op::LeaveCrawl}, 5, {"busy hide"}, 0, ""},
    // Stop acts in 0, 2 and 6.
    {"stop while checking",
     2,
     {Op::Stop},
     4,
     {"toolbar", "pane 0 'Stopping....'", "busytext 40219", "busy show 1000", "wait+"},
     1,
     kStopping},
    {"stop while starting",
     0,
     {Op::Stop},
     4,
     {"toolbar", "pane 0 'Stopping....'", "busytext 40219", "busy show 1000", "wait+"},
     1,
     kStopping},
    {"stop while modal",
     1,
     {Op::EnterModal, Op::Record, Op::Stop},
     4,
     {"toolbar", "pane 0 'Stopping....'", "busytext 40219", "busy show 1000", "wait+"},
     2,
     kStopping},
    {"stop without main frame", 2, {Op::Stop}, 4, {"wait+"}, 1, "", false},
    // ... and nowhere else.
    {"stop while idle", 1, {Op::Stop}, 1, {}, 0, ""},
    {"second stop", 4, {Op::Stop}, 4, {}, 0, ""},
    {"stop while exiting", 5, {Op::Stop}, 5, {}, 0, ""},
    // Entering a modal operation.
    {"enter modal from idle", 1, {Op::EnterModal}, 6, {"wait+", "toolbar", "busytext 40219", "busy show 2000"}, 1, ""},
    {"enter modal without busy dialog", 1, {Op::EnterModalQuiet}, 6, {"wait+", "toolbar"}, 1, ""},
    {"enter modal from 2", 2, {Op::EnterModal}, 6, {"wait+", "toolbar", "busytext 40219", "busy show 2000"}, 1, ""},
    {"enter modal in 0", 0, {Op::EnterModal}, 0, {"toolbar", "busytext 40219", "busy show 2000"}, 0, ""},
    {"enter modal in 4", 4, {Op::EnterModal}, 4, {"toolbar", "busytext 40219", "busy show 2000"}, 0, ""},
    {"enter modal in 6", 6, {Op::EnterModal}, 6, {"toolbar", "busytext 40219", "busy show 2000"}, 0, ""},
    {"enter modal while exiting", 5, {Op::EnterModal}, 5, {}, 0, ""},
    {"enter modal without main frame", 1, {Op::EnterModal}, 6, {"wait+"}, 1, "", false},
    // Leaving it as specified: to idle, or staying in 5.
    {"modal step from idle",
     1,
     {Op::EnterModal, Op::Record, Op::LeaveModal},
     1,
     {"wait-", "pane 0 'Done'", "pane 9101 ' '", "toolbar", "repaint", "busy hide", "progress hide"},
     0,
     kDone},
    {"leave modal while exiting",
     5,
     {Op::LeaveModalUnknown},
     5,
     {"pane 0 'Done'", "pane 9101 ' '", "toolbar", "repaint", "busy hide", "progress hide"},
     0,
     kDone},
    {"leave modal without main frame", 1, {Op::EnterModal, Op::Record, Op::LeaveModal}, 1, {"wait-"}, 0, kDone, false},
    {"leave modal unknown previous",
     6,
     {Op::LeaveModalUnknown},
     1,
     {"pane 0 'Done'", "pane 9101 ' '", "toolbar", "repaint", "busy hide", "progress hide"},
     0,
     kDone},
    // A modal step inside a check returns to the check.
    {"modal step inside a check", 2, {Op::EnterModal, Op::Record, Op::LeaveModal}, 2, {"wait-", "toolbar"}, 0, ""},
    {"stop during a modal step inside a check",
     2,
     {Op::EnterModal, Op::Stop, Op::Record, Op::LeaveModal},
     4,
     {"wait-", "toolbar"},
     1,
     kStopping},
    {"stop before a modal step inside a check",
     2,
     {Op::Stop, Op::EnterModal, Op::Record, Op::LeaveModal},
     4,
     {"wait-", "toolbar"},
     0,
     kStopping},
    {"nested modal steps keep 6",
     1,
     {Op::EnterModal, Op::EnterModal, Op::Record, Op::LeaveModal},
     6,
     {"wait-", "toolbar"},
     0,
     ""},
    {"crawler steps inside a check end in idle",
     2,
     {Op::EnterModal, Op::LeaveModal, Op::EnterModal, Op::LeaveModal, Op::Record, Op::LeaveCrawl},
     1,
     {"toolbar", "pane 0 'Done'", "toolbar", "repaint", "busy hide"},
     0,
     kDone},
    {"stop still works after a modal step inside a check",
     2,
     {Op::EnterModal, Op::LeaveModal, Op::Record, Op::Stop},
     4,
     {"toolbar", "pane 0 'Stopping....'", "busytext 40219", "busy show 1000", "wait+"},
     1,
     kStopping},
    // The wait cursor never goes below zero: ends without a begin are dropped.
    {"unbalanced ends",
     2,
     {Op::LeaveCrawl, Op::LeaveModalUnknown, Op::LeaveCrawl, Op::Record, Op::EnterModal},
     6,
     {"wait+", "toolbar", "busytext 40219", "busy show 2000"},
     1,
     kDone},
};

// Each row runs on a fresh state and view, so rows cannot affect each other.
TEST(RunState, TransitionsAndTheirEffects)
{
    for (const Row& row : kRows) {
        CRunState state;
        RecordingView view;
        view.mainFrame = row.mainFrame;
        state.Set(row.initial);
        // The view is attached after Set, so the initial state produces no recorded calls.
        state.SetView(&view);
        std::vector<int> found; // what the EnterModalState calls returned, innermost last
        for (Op op : row.ops) {
            switch (op) {
            case Op::EnterCrawl:
                state.EnterCrawlingState();
                break;
            case Op::LeaveCrawl:
                state.LeaveCrawlingState();
                break;
            case Op::Stop:
                state.RequestStop();
                break;
            case Op::EnterModal:
                // EnterModal returns the state it found. In "nested modal steps keep 6" the inner
                // call finds 6 and begins no cursor. Leaving it with 6 sends wait- yet keeps 6, so
                // the depth goes from 1 to 0.
                found.push_back(state.EnterModalState(true));
                break;
            case Op::EnterModalQuiet:
                found.push_back(state.EnterModalState(false));
                break;
            // LeaveModal is given what the matching EnterModal returned. So "modal step inside a
            // check" goes from 6 back to 2 with only wait- and toolbar. After a Stop inside the
            // step, the saved 2 is not restored and the state stays 4.
            case Op::LeaveModal:
                state.LeaveModalState(found.back());
                found.pop_back();
                break;
            case Op::LeaveModalUnknown:
                // Without a saved state, leaving goes from 6 to 1, but 5 stays 5. With a depth of
                // 0, no wait- is sent.
                state.LeaveModalState();
                break;
            case Op::Record:
                // Clears what the setup steps recorded, so only the calls after the marker are
                // compared.
                view.calls.clear();
                break;
            }
            // Checked after every step. In "unbalanced ends" the ends with no matching begin do
            // not count, so the later EnterModal from 1 brings the depth to exactly 1.
            EXPECT_GE(state.GetWaitCursorDepth(), 0) << row.name;
        }
        EXPECT_EQ(state.Get(), row.final) << row.name;
        EXPECT_EQ(view.calls, row.calls) << row.name;
        EXPECT_EQ(state.GetWaitCursorDepth(), row.waitDepth) << row.name;
        EXPECT_EQ(state.GetIdleStatusText(), row.idleText) << row.name;
    }
}

TEST(RunState, EnterModalReturnsTheStateItFound)
{
    // Every state tried, including 4 and 5 where entering changes nothing, reports the state it
    // found.
    for (int initial : {0, 1, 2, 4, 5, 6}) {
        CRunState state;
        state.Set(initial);
        EXPECT_EQ(state.EnterModalState(false), initial);
    }
}

TEST(RunState, ModalStateScopeReturnsToTheCheck)
{
    CRunState state;
    CScopedRunState installed(state);
    state.Set(kRunChecking);
    {
        // The outer scope enters the modal state from the check, and the inner one, asked for no
        // busy dialog, finds it already modal. Leaving both returns to the check with every wait
        // cursor ended.
        ModalStateScope outer;
        EXPECT_EQ(GetRunState(), kRunModal);
        {
            ModalStateScope inner(false);
            EXPECT_EQ(GetRunState(), kRunModal);
        }
        EXPECT_EQ(GetRunState(), kRunModal);
    }
    EXPECT_EQ(GetRunState(), kRunChecking);
    EXPECT_EQ(state.GetWaitCursorDepth(), 0);
}

TEST(RunState, BusyBracketsEnterAndLeaveTheModalState)
{
    CRunState state;
    CScopedRunState installed(state);
    // Makes each CBusyGuard enter the modal state when built and leave it when destroyed, from
    // both idle and a check; nested guards keep it modal.
    ConnectBusyHooksToRunState();
    for (int initial : {kRunIdle, kRunChecking}) {
        state.Set(initial);
        {
            CBusyGuard busy;
            EXPECT_EQ(GetRunState(), kRunModal);
            {
                CBusyGuard nested;
                EXPECT_EQ(GetRunState(), kRunModal);
            }
            EXPECT_EQ(GetRunState(), kRunModal);
        }
        EXPECT_EQ(GetRunState(), initial);
    }
    // Off the user-interface thread the brackets leave the state alone.
    CScopedMessagePump pump(std::make_shared<CHeadlessPump>());
    state.Set(kRunIdle);
    std::thread other([] { CBusyGuard busy; });
    other.join();
    EXPECT_EQ(state.Get(), kRunIdle);
    // Clears the hooks connected above so they do not outlast this test.
    SetBusyHooks({});
}

TEST(RunState, OnlyTheUserInterfaceThreadChangesIt)
{
    CRunState state;
    CScopedRunState installed(state);
    CScopedMessagePump pump(std::make_shared<CHeadlessPump>());
    const std::function<void()> changes[] = {
        [] { SetRunState(kRunChecking); }, [] { EnterCrawlingState(); },
        [] { LeaveCrawlingState(); },      [] { RequestStop(); },
        [] { EnterModalState(true); },     [] { LeaveModalState(kRunIdle); },
    };
    for (const auto& change : changes) {
        bool refused = false;
        int seen = -1;
        std::thread other([&] {
            seen = GetRunState(); // reading is fine anywhere
            try {
                change();
            } catch (CError* e) {
                CErrorHolder held(e);
                // A refusal is a thrown CError pointer whose dynamic type is CInternalError.
                refused = dynamic_cast<CInternalError*>(e) != nullptr;
            }
        });
        other.join();
        EXPECT_TRUE(refused);
        // The state never moved from kRunStarting, the value a new CRunState holds when Set has
        // not been called.
        EXPECT_EQ(seen, kRunStarting);
        EXPECT_EQ(state.Get(), kRunStarting);
    }
}

TEST(RunState, IdleOnlyCommandsAreEnabledExactlyWhenIdle)
{
    CRunState state;
    CScopedRunState installed(state);
    for (int value = 0; value <= 6; ++value) {
        // Both forms agree: the one given a value and the one reading the installed state.
        EXPECT_EQ(OnUpdateIdleOnly(value), value == kRunIdle) << value;
        state.Set(value);
        EXPECT_EQ(OnUpdateIdleOnly(), value == kRunIdle) << value;
    }
}

// The busy dialog as the main frame will build it: the view's show and hide go to a delayed show.
class BusyDialogView : public RecordingView {
public:
    // Show and hide go to a CDelayedShow on the given timer. Each real show records the timer's
    // time through now, so the tests can check when it fired.
    explicit BusyDialogView(IOneShotTimer& timer) : delayed(timer, [this] { shownAt.push_back(now()); }) {}
    void ShowBusyDialog(int delayMs) override { delayed.Start(delayMs); }
    void HideBusyDialog() override { delayed.Cancel(); }

    std::function<int()> now;
    std::vector<int> shownAt;
    CDelayedShow delayed;
};

TEST(RunState, TheBusyDialogAppearsLateOrNotAtAll)
{
    ManualTimer timer;
    BusyDialogView view(timer);
    view.now = [&] { return timer.Now(); };
    CRunState state;
    state.Set(kRunIdle);
    state.SetView(&view);

    // A modal operation shorter than two seconds never shows it.
    int previous = state.EnterModalState(true);
    timer.Advance(1999);
    state.LeaveModalState(previous);
    timer.Advance(5000);
    EXPECT_TRUE(view.shownAt.empty());

    // A check shows it at once; Stop shows it after one second.
    state.EnterCrawlingState();
    // A check asks for a delay of 0, so the show happens inside EnterCrawlingState at the current
    // time.
    EXPECT_EQ(view.shownAt, std::vector<int>{timer.Now()});
    state.LeaveCrawlingState();
    view.shownAt.clear();
    state.EnterCrawlingState();
    view.delayed.Cancel(); // as if the user had hidden it
    view.shownAt.clear();
    const int stopAt = timer.Now();
    state.RequestStop();
    // Stop asks for 1000 ms: nothing has shown at 999, and the show comes at exactly stopAt +
    // 1000.
    timer.Advance(999);
    EXPECT_TRUE(view.shownAt.empty());
    timer.Advance(1);
    EXPECT_EQ(view.shownAt, std::vector<int>{stopAt + 1000});
}

TEST(DelayedShow, CancelAndRestart)
{
    ManualTimer timer;
    int shown = 0;
    CDelayedShow delayed(timer, [&] { ++shown; });

    delayed.Start(100);
    EXPECT_TRUE(delayed.IsPending());
    delayed.Cancel();
    timer.Advance(1000);
    EXPECT_EQ(shown, 0);

    // A restart replaces the pending show.
    delayed.Start(100);
    // Restarting at 50 ms moves the show from 100 to 150: nothing at 149, one show at 150, and
    // nothing left pending.
    timer.Advance(50);
    delayed.Start(100);
    timer.Advance(99);
    EXPECT_EQ(shown, 0);
    timer.Advance(1);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(delayed.IsPending());

    // A tick already on its way when the show was cancelled is dropped.
    std::function<void()> late;
    // A timer whose Cancel does not stop the callback, so CDelayedShow itself must drop a tick
    // that arrives after its Cancel.
    class CapturingTimer final : public IOneShotTimer {
    public:
        explicit CapturingTimer(std::function<void()>& slot) : m_slot(slot) {}
        void Start(int, std::function<void()> onFire) override { m_slot = std::move(onFire); }
        void Cancel() override {} // the tick is already queued: it comes anyway
    private:
        std::function<void()>& m_slot;
    } capturing(late);
    CDelayedShow racing(capturing, [&] { ++shown; });
    racing.Start(100);
    racing.Cancel();
    late();
    EXPECT_EQ(shown, 1);

    // Zero shows at once.
    delayed.Start(0);
    // A delay of 0 shows inside Start, with no tick needed.
    EXPECT_EQ(shown, 2);
}

} // namespace
