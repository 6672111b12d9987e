// The command table and the prompt strings.
#include "app/CommandTable.h"

#include <algorithm>

#include "app/UiText.h"
#include "foundation/MiscUtil.h"

namespace {

// Each COMMAND line of Commands.def becomes one row, in file order.
constexpr CommandRow kCommands[] = {
#define COMMAND(id, text, shortcut) {id, text, shortcut},
#include "Commands.def"
#undef COMMAND
};

// The next line of text (up to "\n"), removed from it.
std::string_view TakeLine(std::string_view& text)
{
    // With no "\n" the whole rest is the line and text becomes empty; further calls return empty
    // lines, e.g. "a\nb" gives "a", "b", then "".
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

} // namespace

std::span<const CommandRow> GetCommandTable()
{
    return kCommands;
}

const CommandRow* FindCommand(uint32_t id)
{
    // A linear search; with a repeated id the first row wins.
    auto it = std::find_if(std::begin(kCommands), std::end(kCommands), [id](const CommandRow& row) { return row.id == id; });
    return it == std::end(kCommands) ? nullptr : &*it;
}

std::string CommandMenuText(uint32_t id)
{
    const CommandRow* row = FindCommand(id);
    if (row == nullptr)
        return {};
    std::string text(row->text);
    // StripMenuTab runs after these changes, so string 10008 "Back to &Report\tCtrl+M" is shown as
    // "Back to &Report".
    if (id == kCmdNew)
        text += "...";
    else if (id == kCmdBackToMap)
        text = LoadUtf8String(kIdsBackToReport);
    return ReplaceProductName(StripMenuTab(text));
}

CommandPrompt GetCommandPrompt(uint32_t id)
{
    const std::string text = UiTextUtf8(id);
    std::string_view rest = text;
    CommandPrompt prompt;
    prompt.status = TakeLine(rest);
    prompt.toolTip = TakeLine(rest);
    // "Opens a file\nOpen" gives the status "Opens a file", the tool tip "Open", and, with no
    // third line, the button text "Open".
    std::string_view button = TakeLine(rest);
    prompt.buttonText = button.empty() ? prompt.toolTip : std::string(button);
    return prompt;
}
