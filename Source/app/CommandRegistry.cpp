// The command registry.
#include "app/CommandRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>

#include <string_view>

#include "app/CommandTable.h"
#include "app/UiGuard.h"
#include "foundation/RunState.h"

namespace {

constexpr std::string_view kStandardPrefix = "std:";

// One name a "std:" shortcut may give, paired with Qt's standard key.
struct StandardKeyName {
    std::string_view name;
    QKeySequence::StandardKey key;
};

constexpr StandardKeyName kStandardKeys[] = {
    {"New", QKeySequence::New},     {"Open", QKeySequence::Open},   {"Save", QKeySequence::Save},
    {"Print", QKeySequence::Print}, {"Undo", QKeySequence::Undo},   {"Cut", QKeySequence::Cut},
    {"Copy", QKeySequence::Copy},   {"Paste", QKeySequence::Paste}, {"Find", QKeySequence::Find},
};

// A string_view need not end in a terminator, so its size is passed explicitly.
QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

void SetShortcut(QAction& action, std::string_view shortcut)
{
    if (shortcut.empty())
        return;
    // "std:Copy" gets every platform binding of QKeySequence::Copy; a name not in kStandardKeys,
    // such as "std:Redo", leaves the action with no shortcut.
    if (shortcut.starts_with(kStandardPrefix)) {
        std::string_view name = shortcut.substr(kStandardPrefix.size());
        for (const StandardKeyName& standard : kStandardKeys)
            if (standard.name == name)
                action.setShortcuts(standard.key);
        return;
    }
    action.setShortcut(QKeySequence::fromString(Text(shortcut), QKeySequence::PortableText));
}

// The three owners that Route passes over while the run state is starting or exiting.
bool SkippedWhileStartingOrExiting(CommandOwner owner)
{
    return owner == CommandOwner::WebPane || owner == CommandOwner::CoolBar || owner == CommandOwner::Scheduler;
}

} // namespace

CCommandRegistry::CCommandRegistry(QObject* parent) : QObject(parent)
{
    for (const CommandRow& row : GetCommandTable()) {
        // Every action starts disabled and stays so until a Refresh finds a handler for it; it is
        // a child of the registry and is deleted with it.
        auto* action = new QAction(Text(CommandMenuText(row.id)), this);
        CommandPrompt prompt = GetCommandPrompt(row.id);
        action->setStatusTip(Text(prompt.status));
        action->setToolTip(Text(prompt.toolTip));
        action->setIconText(Text(prompt.buttonText));
        SetShortcut(*action, row.shortcut);
        action->setEnabled(false);
        const uint32_t id = row.id;
        // The id is captured by value; the owner is chosen when the action fires, by the run state
        // at that moment.
        connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
        m_actions[id] = action;
    }
}

CCommandRegistry::~CCommandRegistry() = default;

QAction* CCommandRegistry::Action(uint32_t id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

std::vector<QAction*> CCommandRegistry::Actions() const
{
    std::vector<QAction*> actions;
    for (const auto& [id, action] : m_actions)
        actions.push_back(action);
    return actions;
}

void CCommandRegistry::Register(CommandOwner owner, uint32_t id, Handler handler, CommandRule rule)
{
    // One entry per command and owner, so registering again replaces both the handler and the rule
    // of that owner.
    m_entries[id][owner] = Entry{std::move(handler), std::move(rule)};
}

void CCommandRegistry::Unregister(CommandOwner owner)
{
    // Inner maps left empty stay in m_entries; Route then finds no handler for them.
    for (auto& [id, owners] : m_entries)
        owners.erase(owner);
}

const CCommandRegistry::Entry* CCommandRegistry::Route(uint32_t id, int runState) const
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return nullptr;
    const bool skipFirst = runState == kRunStarting || runState == kRunExiting;
    // The map is ordered by owner, which is the routing order.
    for (const auto& [owner, entry] : it->second) {
        if (skipFirst && SkippedWhileStartingOrExiting(owner))
            continue;
        // An owner registered with a null handler is passed over, rule and all, and the next owner
        // in order gets the command.
        if (entry.handler)
            return &entry;
    }
    return nullptr;
}

bool CCommandRegistry::HasHandler(uint32_t id, int runState) const
{
    return Route(id, runState) != nullptr;
}

std::optional<CommandState> CCommandRegistry::Evaluate(uint32_t id, const UiSnapshot& snapshot) const
{
    // An unrouted command gets a default CommandState; a routed one without a rule is enabled;
    // otherwise the rule decides, and its empty result leaves the action unchanged.
    const Entry* entry = Route(id, snapshot.runState);
    if (entry == nullptr)
        return CommandState{};
    if (!entry->rule)
        return CommandState{true};
    return entry->rule(snapshot);
}

void CCommandRegistry::Apply(uint32_t id, QAction& action, const CommandState& state)
{
    if (action.isEnabled() != state.enabled)
        action.setEnabled(state.enabled);
    // Each id gets at most one group, made the first time it is shown as radio and kept
    // afterwards; ExclusiveOptional lets its only action be unchecked.
    if (state.radio && !m_radioGroups.contains(id)) {
        // A group of its own gives the radio mark without unchecking other commands.
        auto* group = new QActionGroup(this);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        group->addAction(&action);
        m_radioGroups[id] = group;
    }
    // Once checkable, an action stays checkable: a later state with checked and radio both false
    // unchecks it but does not make it plain again.
    const bool checkable = state.checked || state.radio || action.isCheckable();
    if (action.isCheckable() != checkable)
        action.setCheckable(checkable);
    if (checkable && action.isChecked() != state.checked)
        action.setChecked(state.checked);
}

void CCommandRegistry::Refresh(const UiSnapshot& snapshot)
{
    for (const auto& [id, action] : m_actions) {
        // A command nobody handles is disabled; its marks stay as they were set.
        if (!HasHandler(id, snapshot.runState)) {
            if (action->isEnabled())
                action->setEnabled(false);
            continue;
        }
        if (std::optional<CommandState> state = Evaluate(id, snapshot))
            Apply(id, *action, *state);
    }
}

bool CCommandRegistry::Execute(uint32_t id)
{
    // Routing uses the current run state, not the state of the last Refresh, so a command can run
    // even if its action shows a stale state.
    const Entry* entry = Route(id, GetRunState());
    if (entry == nullptr)
        return false;
    // A copy: the handler may change the registrations.
    Handler handler = entry->handler;
    RunGuarded(handler);
    return true;
}
