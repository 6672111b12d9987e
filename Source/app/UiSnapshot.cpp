// The shared and the frame's enable rules.
#include "app/UiSnapshot.h"

#include "foundation/RunState.h"

std::optional<CommandState> RuleAlways(const UiSnapshot&)
{
    return CommandState{true};
}

std::optional<CommandState> RuleIdleOnly(const UiSnapshot& snapshot)
{
    return CommandState{OnUpdateIdleOnly(snapshot.runState)};
}

std::optional<CommandState> RuleCopyCut(const UiSnapshot& snapshot)
{
    return CommandState{snapshot.addressBox && snapshot.focus == UiFocus::AddressBox && snapshot.addressHasSelection};
}

std::optional<CommandState> RulePaste(const UiSnapshot& snapshot)
{
    return CommandState{snapshot.addressBox && snapshot.clipboardHasText};
}

std::optional<CommandState> RuleUndo(const UiSnapshot& snapshot)
{
    // Outside the address box the command keeps the state it had.
    if (!snapshot.addressBox || snapshot.focus != UiFocus::AddressBox)
        return std::nullopt;
    return CommandState{snapshot.addressCanUndo};
}

std::optional<CommandState> RuleNoTips(const UiSnapshot& snapshot)
{
    return CommandState{true, snapshot.tipFlags == 0};
}

std::optional<CommandState> RuleShowTips(const UiSnapshot& snapshot)
{
    return CommandState{true, snapshot.tipFlags != 0};
}

std::optional<CommandState> RuleToolbar(const UiSnapshot& snapshot)
{
    return CommandState{snapshot.toolbar && OnUpdateIdleOnly(snapshot.runState), snapshot.toolbarVisible};
}

std::optional<CommandState> RuleStatusBar(const UiSnapshot& snapshot)
{
    return CommandState{OnUpdateIdleOnly(snapshot.runState), snapshot.statusBarVisible};
}
