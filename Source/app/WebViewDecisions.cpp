// The web view's decisions.
#include "app/WebViewDecisions.h"

#include <algorithm>
#include <array>

#include "foundation/MessageTable.h"
#include "foundation/RunState.h"
#include "foundation/Utf8.h"

namespace {

// Cuts the text to at most kBrowserStatusMaxBytes (255) bytes through Utf8Truncate, so every
// status text that leaves this file fits the status field.
std::string Bounded(std::string_view text)
{
    return std::string(Utf8Truncate(text, kBrowserStatusMaxBytes));
}

// The case folding covers ASCII letters only, where adding 32 turns 'A'..'Z' into 'a'..'z', so
// "DONE" equals "done"; every other byte must match exactly, and texts of different lengths never
// match.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// Keeps the unreserved characters A-Z, a-z, 0-9, '-', '.', '_' and '~', and writes every other
// byte as '%' plus two uppercase hex digits. A blank becomes %20, and the two UTF-8 bytes of "é"
// (C3 A9) become %C3%A9.
void AppendMailValue(std::string& out, std::string_view value)
{
    static const char* const hex = "0123456789ABCDEF";
    for (unsigned char c : value) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble first, then low nibble: byte 0x0D gives "%0D".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
}

} // namespace

std::optional<std::string> MapBrowserStatusText(const std::optional<std::string>& text, int runState)
{
    if (!text)
        return std::nullopt;
    // The text is swapped only during a check; if the string-table entry is empty, control falls
    // through and the browser's own text is shown.
    if (runState == kRunChecking) {
        if (EqualsNoCase(*text, "Done")) {
            if (std::string_view s = LoadStringTableText(kIdsCheckingPage); !s.empty())
                return Bounded(s);
        } else if (text->empty()) {
            if (std::string_view s = LoadStringTableText(kIdsOpeningPage); !s.empty())
                return Bounded(s);
        }
    }
    return Bounded(*text);
}

std::string FormatBrowserProgress(int64_t progress, int64_t maximum, int runState, std::string_view idleText)
{
    // -1 marks the end of the load. During a check the caller's idle text is shown instead of
    // "Done".
    if (progress == -1)
        return Bounded(runState == kRunChecking ? idleText : LoadStringTableText(kIdsDone));
    // For example, progress 50 of maximum 200 gives 50*100/200 = 25 percent. A maximum of 0, or
    // one below progress, falls through to the byte count.
    if (maximum >= progress && maximum > 0)
        return Bounded(FormatStringTableText(kIdsPercentComplete, static_cast<int>(progress * 100 / maximum)));
    return Bounded(FormatStringTableText(kIdsBytesLoaded, static_cast<int>(progress)));
}

int ZoomInStep(int zoom, const ZoomRange& range)
{
    // For example, zoom 95 with range 50..100 gives 105, clamped to 100. std::clamp needs
    // range.minimum not above range.maximum.
    return std::clamp(zoom + kZoomStep, range.minimum, range.maximum);
}

int ZoomOutStep(int zoom, const ZoomRange& range)
{
    return std::clamp(zoom - kZoomStep, range.minimum, range.maximum);
}

bool IsFeedDocument(std::string_view mimeType, std::string_view lowerOuterHtml)
{
    // Compared exactly and case-sensitively, so "Text/XML" is not a feed type here.
    static constexpr std::array<std::string_view, 5> feedTypes = {
        "text/xml", "application/xhtml+xml", "application/rss+xml", "application/atom+xml", "XML Document"};
    if (std::find(feedTypes.begin(), feedTypes.end(), mimeType) != feedTypes.end())
        return true;
    static constexpr std::array<std::string_view, 4> endTags = {"</feed>", "</rss>", "</rdf:rdf>", "</rdf>"};
    for (std::string_view tag : endTags) {
        // The search starts at index 1, so a tag at the very first character does not count.
        size_t at = lowerOuterHtml.find(tag, 1);
        if (at != std::string_view::npos)
            return true;
    }
    return false;
}

std::string MakeMailtoUrl(std::string_view address, std::string_view subject, std::string_view body)
{
    std::string url = "mailto:";
    url += address;
    url += "?subject=";
    AppendMailValue(url, subject);
    url += "&body=";
    AppendMailValue(url, body);
    return url;
}

// Each rule returns a value and never nullopt; the command is enabled only when idle (as
// OnUpdateIdleOnly judges the run state) and the browser can go back.
std::optional<CommandState> RuleGoBack(const UiSnapshot& snapshot)
{
    return CommandState{OnUpdateIdleOnly(snapshot.runState) && snapshot.browserBack};
}

std::optional<CommandState> RuleGoForward(const UiSnapshot& snapshot)
{
    return CommandState{OnUpdateIdleOnly(snapshot.runState) && snapshot.browserForward};
}

std::optional<CommandState> RuleGoStop(const UiSnapshot& snapshot)
{
    // Stop stays enabled while idle or checking, not only while idle.
    return CommandState{snapshot.runState == kRunIdle || snapshot.runState == kRunChecking};
}

std::optional<CommandState> RuleBackToMap(const UiSnapshot& snapshot)
{
    return CommandState{OnUpdateIdleOnly(snapshot.runState) && snapshot.currentMap && !snapshot.mapShown};
}

std::optional<CommandState> RuleZoom(const UiSnapshot& snapshot)
{
    return CommandState{OnUpdateIdleOnly(snapshot.runState) && snapshot.zoomRange};
}

std::optional<CommandState> RulePrint(const UiSnapshot& snapshot)
{
    return CommandState{OnUpdateIdleOnly(snapshot.runState) && snapshot.currentMap && snapshot.mapShown};
}

std::optional<CommandState> RulePrintPreview(const UiSnapshot& snapshot)
{
    // RulePrint always returns a value, so its enabled flag is read directly.
    return CommandState{RulePrint(snapshot)->enabled && snapshot.deviceBlocks};
}
