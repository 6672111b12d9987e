// The main window's decisions as plain functions that tests drive directly: where the focus goes
// next, whether a stored placement is usable, when a first-run tip shows, what a close does, and
// how a recent file reads in the menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The focus targets in order (the address box, the web view), each enabled or not; current: the
// target holding the focus, none when the focus is on the window itself or nowhere. With none,
// the first enabled target; otherwise the next one (the previous with shift), disabled ones
// passed over, the current one when no other is enabled. None when no target is enabled.
std::optional<size_t> NextFocusPane(std::span<const bool> enabled, std::optional<size_t> current, bool shift);

// A stored window rectangle, Right and Bottom exclusive.
struct PlacementRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
// Whether the rectangle lies on a screen of that size: 0 <= left < right <= width and
// 0 <= top < bottom <= height.
bool ValidPlacement(const PlacementRect& rect, int32_t screenWidth, int32_t screenHeight);
// The stored "State": 3 starts maximised; every other value (minimised among them) normal.
inline bool StartsMaximised(uint32_t state)
{
    return state == 3;
}

// The first-run tips: the first (the address box) at tick 5, the second (the Check button) at
// tick 9, counted while the window is visible in the first runs (TimesRun below 3); never in an
// automatic run. 0 when none is due.
int TipAt(int tick, int32_t timesRun, bool visible, bool automatic);

enum class CloseStep {
    Ignore,       // starting or a modal operation runs: the window stays
    ClosePreview, // a print preview is open: it closes, the window stays
    AskStopCheck, // a check runs: ask whether to stop it first
    Close,        // exiting: placement, the question to save, the end
};
struct CloseDecision {
    CloseStep step = CloseStep::Ignore;
    // The end runs at once; otherwise when the outermost user-interface operation returned.
    bool now = false;
};
// What a close request does in that run state with that many user-interface operations open.
CloseDecision DecideClose(int runState, int operationDepth, bool previewOpen = false);

// The text of recent file index (0-3) in the File menu: "&1 " and the path ("&" doubled), a long
// path shortened to its first folder, "..." and its file name.
std::string RecentFileMenuText(size_t index, std::string_view path);
