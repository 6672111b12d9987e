// The main window's decisions.
#include "app/FrameDecisions.h"

#include "foundation/RunState.h"

namespace {

// Paths longer than this many characters are shortened in the menu.
constexpr size_t kRecentTextLength = 48;

// A single "&" in a menu text marks the next character as the shortcut, so each one is doubled to
// show a literal ampersand: "a&b" becomes "a&&b".
std::string DoubleAmpersands(std::string_view text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

} // namespace

std::optional<size_t> NextFocusPane(std::span<const bool> enabled, std::optional<size_t> current, bool shift)
{
    const size_t count = enabled.size();
    if (count == 0)
        return std::nullopt;
    // A current index out of range is treated like no current target.
    if (!current || *current >= count) {
        for (size_t i = 0; i < count; ++i)
            if (enabled[i])
                return i;
        return std::nullopt;
    }
    // Step count brings the index back to current, so current is returned when no other target is
    // enabled, provided current is itself enabled.
    for (size_t step = 1; step <= count; ++step) {
        // step % count keeps the unsigned subtraction from going below zero when step equals
        // count. For example, count 2, current 0, shift: step 1 gives (0+2-1)%2 = 1, and step 2
        // gives (0+2-0)%2 = 0.
        size_t next = shift ? (*current + count - step % count) % count : (*current + step) % count;
        if (enabled[next])
            return next;
    }
    return std::nullopt;
}

bool ValidPlacement(const PlacementRect& rect, int32_t screenWidth, int32_t screenHeight)
{
    // Right and bottom may equal the screen size because they are exclusive: on a 1920-wide
    // screen, left 0 and right 1920 pass, but left 1920 fails.
    return rect.left >= 0 && rect.left < screenWidth && rect.left < rect.right && rect.right <= screenWidth &&
           rect.top >= 0 && rect.top < screenHeight && rect.top < rect.bottom && rect.bottom <= screenHeight;
}

int TipAt(int tick, int32_t timesRun, bool visible, bool automatic)
{
    if (!visible || automatic || timesRun >= 3)
        return 0;
    // Ticks other than 5 and 9 show nothing, so each tip appears once, when the count hits its
    // tick.
    if (tick == 5)
        return 1;
    if (tick == 9)
        return 2;
    return 0;
}

CloseDecision DecideClose(int runState, int operationDepth, bool previewOpen)
{
    // Checked before the preview, so while starting or modal a close is ignored even with a
    // preview open.
    if (runState == kRunStarting || runState == kRunModal)
        return {CloseStep::Ignore, false};
    if (previewOpen)
        return {CloseStep::ClosePreview, false};
    const bool now = operationDepth == 0;
    if (runState == kRunChecking)
        return {CloseStep::AskStopCheck, now};
    return {CloseStep::Close, now};
}

std::string RecentFileMenuText(size_t index, std::string_view path)
{
    std::string shown(path);
    if (shown.size() > kRecentTextLength) {
        // The search starts past a leading "/", so for an absolute path firstEnd is the slash
        // after the first folder. For example, a long "/home/u/a/b/map.x" becomes "/home/" + "..."
        // + "/map.x".
        size_t firstEnd = path.find('/', path.starts_with('/') ? 1 : 0);
        size_t nameStart = path.rfind('/');
        // A path with no second slash, or with a single folder level, stays whole however long it
        // is.
        if (firstEnd != std::string_view::npos && nameStart != std::string_view::npos && firstEnd < nameStart)
            shown = std::string(path.substr(0, firstEnd + 1)) + "..." + std::string(path.substr(nameStart));
    }
    // Index 0 gives "&1 ", so the digit becomes the item's shortcut.
    return "&" + std::to_string(index + 1) + " " + DoubleAmpersands(shown);
}
