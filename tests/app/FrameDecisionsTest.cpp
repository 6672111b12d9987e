// The main window's decisions and the enable rules, as tables over plain values.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/FrameDecisions.h"
#include "app/ScreenSaverGuard.h"
#include "app/UiSnapshot.h"
#include "foundation/RunState.h"

namespace {

// For timesRun 0, 1 and 2, TipAt returns 1 at tick 5 and 2 at tick 9 when its third argument is
// true and its fourth is false. It returns 0 at every other tick. From timesRun 3 on it always
// returns 0.
TEST(FrameDecisions, TipsAtTheFifthAndNinthTickOfTheFirstRuns)
{
    for (int32_t timesRun = 0; timesRun <= 3; ++timesRun) {
        for (int tick = 1; tick <= 10; ++tick) {
            SCOPED_TRACE(testing::Message() << "TimesRun " << timesRun << " tick " << tick);
            // Worked examples: timesRun 1 at tick 9 expects 2, timesRun 2 at tick 5 expects 1, and
            // timesRun 3 at tick 5 expects 0.
            int expected = timesRun >= 3 ? 0 : tick == 5 ? 1 : tick == 9 ? 2 : 0;
            EXPECT_EQ(TipAt(tick, timesRun, true, false), expected);
            // A false third argument, or a true fourth argument, gives 0 whatever the run count or
            // tick.
            EXPECT_EQ(TipAt(tick, timesRun, false, false), 0);
            EXPECT_EQ(TipAt(tick, timesRun, true, true), 0);
        }
    }
}

// NextFocusPane steps forward, or backward with shift. It wraps past either end and skips disabled
// panes. With no current pane it picks the first enabled one in either direction. It returns
// nullopt only when no pane is enabled. For example, {true, false, true} from 0 going forward
// skips pane 1 and lands on 2. {true, false} from 0 wraps back to 0 itself.
TEST(FrameDecisions, NextFocusPane)
{
    struct Case {
        std::vector<bool> enabled;
        std::optional<size_t> current;
        bool shift;
        std::optional<size_t> next;
    } cases[] = {
        {{true, true}, std::nullopt, false, 0}, // nowhere: the first
        {{true, true}, std::nullopt, true, 0},
        {{true, true}, 0, false, 1},
        {{true, true}, 1, false, 0},
        {{true, true}, 0, true, 1},
        {{true, true}, 1, true, 0},
        {{true, false}, 0, false, 0}, // a disabled next target: back to the current one
        {{false, true}, 1, true, 1},
        {{false, true}, std::nullopt, false, 1},
        {{false, false}, 0, false, std::nullopt},
        {{true, true, true}, 0, true, 2},
        {{true, false, true}, 0, false, 2},
    };
    for (const Case& c : cases) {
        // This is a plain bool array rather than the vector: std::vector<bool> is packed and
        // cannot give a std::span<const bool>. Three slots cover the largest case.
        bool enabled[3] = {};
        for (size_t i = 0; i < c.enabled.size(); ++i)
            enabled[i] = c.enabled[i];
        // value_or(99) only gives the failure message something to print when the case has no
        // current pane.
        EXPECT_EQ(NextFocusPane(std::span<const bool>(enabled, c.enabled.size()), c.current, c.shift), c.next)
            << "current " << c.current.value_or(99) << " shift " << c.shift;
    }
}

// A placement passes only when it lies wholly on the 1920 by 1080 screen. Left and top must not be
// negative, right must exceed left, and right may equal the width but not pass it: 1920 passes,
// 1921 fails. All-INT32_MIN and INT32_MAX extents fail too.
TEST(FrameDecisions, PlacementOnTheScreen)
{
    struct Case {
        PlacementRect rect;
        bool valid;
    } cases[] = {
        {{10, 20, 800, 600}, true},
        {{0, 0, 1920, 1080}, true},
        {{0, 0, 1921, 1080}, false},    // beyond the screen
        {{100, 100, 100, 500}, false},  // Left = Right
        {{100, 100, 50, 500}, false},   // Right < Left
        {{10, -5, 800, 600}, false},    // negative Top
        {{-10, 5, 800, 600}, false},
        {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, false}, // nothing stored
        {{1920, 0, 2000, 100}, false},
        {{0, 0, INT32_MAX, INT32_MAX}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidPlacement(c.rect, 1920, 1080), c.valid)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
    // Among the values tried, only 3 starts maximised. 7 shares 3's bits yet does not, so the
    // tested values rule out a test of those bits alone.
    EXPECT_TRUE(StartsMaximised(3));
    for (uint32_t state : {0u, 1u, 2u, 4u, 6u, 7u, 8u, 10u, 0xFFFFFFFFu})
        EXPECT_FALSE(StartsMaximised(state)) << state;
}

// DecideClose gives the step and whether it happens now. Starting and modal states ignore the
// close. Idle with a preview closes the preview first. Idle and stopping close. Checking asks to
// stop the check. A non-zero depth sets now to false, as idle at depth 2 and checking at depth 1
// show.
TEST(FrameDecisions, CloseByRunState)
{
    struct Case {
        int runState;
        int depth;
        bool preview;
        CloseStep step;
        bool now;
    } cases[] = {
        {kRunStarting, 0, false, CloseStep::Ignore, false},
        {kRunModal, 0, false, CloseStep::Ignore, false},
        {kRunModal, 0, true, CloseStep::Ignore, false},
        {kRunIdle, 0, true, CloseStep::ClosePreview, false},
        {kRunIdle, 0, false, CloseStep::Close, true},
        {kRunIdle, 2, false, CloseStep::Close, false},
        {kRunChecking, 1, false, CloseStep::AskStopCheck, false},
        {kRunChecking, 0, false, CloseStep::AskStopCheck, true},
        {kRunStopping, 1, false, CloseStep::Close, false},
        {kRunExiting, 0, false, CloseStep::Close, true},
    };
    for (const Case& c : cases) {
        // Each field is compared on its own, so a failure shows whether the step or the timing is
        // wrong.
        CloseDecision decision = DecideClose(c.runState, c.depth, c.preview);
        EXPECT_EQ(decision.step, c.step) << "state " << c.runState;
        EXPECT_EQ(decision.now, c.now) << "state " << c.runState;
    }
}

// The menu number is the index plus one after '&'. An '&' inside the path is doubled, so the
// number prefix keeps the only single one. A long path keeps its first folder and the file name,
// with "..." between them.
TEST(FrameDecisions, RecentFileTexts)
{
    EXPECT_EQ(RecentFileMenuText(0, "/home/u/site.qchk"), "&1 /home/u/site.qchk");
    EXPECT_EQ(RecentFileMenuText(3, "/home/u/R&D.qchk"), "&4 /home/u/R&&D.qchk");
    EXPECT_EQ(RecentFileMenuText(1, "/home/someone/projects/customers/a-long-name/checks/site.qchk"),
              "&2 /home/.../site.qchk");
}

// Each rule maps a snapshot to an optional CommandState of {enabled, checked}; nullopt leaves the
// command as it was. Every snapshot is copied from another and changes one or two fields, so
// neighbouring cases differ only in what they name.
TEST(FrameDecisions, EnableRules)
{
    UiSnapshot idle;
    idle.runState = kRunIdle;
    UiSnapshot box = idle;
    box.addressBox = true;
    box.focus = UiFocus::AddressBox;
    UiSnapshot selected = box;
    selected.addressHasSelection = true;
    selected.addressCanUndo = true;
    UiSnapshot elsewhere = selected;
    elsewhere.focus = UiFocus::WebView;
    UiSnapshot clipboard = box;
    clipboard.clipboardHasText = true;
    UiSnapshot noBoxClipboard = idle;
    noBoxClipboard.clipboardHasText = true;
    UiSnapshot checking = selected;
    checking.runState = kRunChecking;
    UiSnapshot tipsOff = idle;
    tipsOff.tipFlags = 0;
    UiSnapshot tipsOn = idle;
    tipsOn.tipFlags = -1;
    UiSnapshot bars = idle;
    bars.toolbar = true;
    bars.toolbarVisible = true;
    bars.statusBarVisible = true;
    UiSnapshot barsChecking = bars;
    barsChecking.runState = kRunChecking;

    // on and off build the expected state, enabled or not, with the checked mark given as an
    // argument and false by default.
    auto on = [](bool checked = false) { return std::optional<CommandState>(CommandState{true, checked}); };
    auto off = [](bool checked = false) { return std::optional<CommandState>(CommandState{false, checked}); };
    struct Case {
        const char* name;
        CommandRule rule;
        // A reference is enough here: every snapshot is a local declared above the table and
        // outlives the loop.
        const UiSnapshot& snapshot;
        std::optional<CommandState> expected;
    } cases[] = {
        {"copy without selection", RuleCopyCut, box, off()},
        {"copy with selection", RuleCopyCut, selected, on()},
        {"copy outside the box", RuleCopyCut, elsewhere, off()},
        {"copy during a check", RuleCopyCut, checking, on()},
        {"paste without clipboard text", RulePaste, box, off()},
        {"paste with clipboard text", RulePaste, clipboard, on()},
        {"paste without an address box", RulePaste, noBoxClipboard, off()},
        {"undo in the box", RuleUndo, selected, on()},
        {"undo in the box, nothing to undo", RuleUndo, box, off()},
        {"undo outside the box: unchanged", RuleUndo, elsewhere, std::nullopt},
        {"no tips while off", RuleNoTips, tipsOff, on(true)},
        {"no tips while on", RuleNoTips, tipsOn, on(false)},
        {"show tips while on", RuleShowTips, tipsOn, on(true)},
        {"show tips while off", RuleShowTips, tipsOff, on(false)},
        {"toolbar idle", RuleToolbar, bars, on(true)},
        {"toolbar checking", RuleToolbar, barsChecking, off(true)},
        {"toolbar without a cool bar", RuleToolbar, idle, off(false)},
        {"status bar idle", RuleStatusBar, bars, on(true)},
        {"status bar checking", RuleStatusBar, barsChecking, off(true)},
        {"idle only, idle", RuleIdleOnly, idle, on()},
        {"idle only, checking", RuleIdleOnly, checking, off()},
        {"always, checking", RuleAlways, checking, on()},
    };
    // A nullopt expected value also catches a rule that returns any state at all.
    for (const Case& c : cases)
        EXPECT_EQ(c.rule(c.snapshot), c.expected) << c.name;
}

// The fake appends each call to a vector the test owns, so the order of calls can be compared
// after the guard is gone. m_works sets what Inhibit reports.
class FakeInhibitor final : public IScreenSaverInhibitor {
public:
    explicit FakeInhibitor(std::vector<std::string>& calls, bool works) : m_calls(calls), m_works(works) {}
    bool Inhibit() override
    {
        m_calls.push_back("inhibit");
        return m_works;
    }
    void UnInhibit() override { m_calls.push_back("release"); }

private:
    // This reference must outlive the fake. In the test the vector is declared before the guard
    // that owns the fake.
    std::vector<std::string>& m_calls;
    bool m_works;
};

// The guard asks once on entering a check. A modal state or the end of the check releases, and the
// next check asks again. When Inhibit fails, later checking states do not ask again and no release
// follows. Destroying the guard mid-check releases.
TEST(FrameDecisions, ScreenSaverHeldOffDuringAChecksOnly)
{
    using Calls = std::vector<std::string>;
    struct Case {
        std::vector<int> states;
        bool works;
        Calls calls;
    } cases[] = {
        {{kRunIdle, kRunChecking, kRunChecking, kRunStopping, kRunIdle}, true, {"inhibit", "release"}},
        {{kRunChecking, kRunModal, kRunChecking, kRunIdle}, true, {"inhibit", "release", "inhibit", "release"}},
        // Without the service it is asked once per check, and nothing is released.
        {{kRunChecking, kRunChecking, kRunChecking, kRunIdle}, false, {"inhibit"}},
        // The end of the window releases what it holds.
        {{kRunChecking}, true, {"inhibit", "release"}},
    };
    for (const Case& c : cases) {
        Calls calls;
        {
            // The inner scope ends the guard before the calls are compared, so its destructor's
            // release is included.
            CScreenSaverGuard guard(std::make_unique<FakeInhibitor>(calls, c.works));
            for (int state : c.states)
                guard.Update(state);
        }
        EXPECT_EQ(calls, c.calls);
    }
}

} // namespace
