// CCommandRegistry: one QAction per command of the command table, made once, and the handlers and
// enable rules the window's parts register for them. Menus, tool bars and pop-up menus are lists
// of ids that show these actions. A command goes to the first owner, in routing order, that
// registered a handler; that owner's rule sets the action's state, and a command nobody handles
// is disabled. Handlers run under the user-interface guard.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/UiSnapshot.h"

class QAction;
class QActionGroup;

// Routing order: the web pane, the cool bar and the scheduler come first, except while starting
// and exiting; then the active view, the document, the frame and the application.
enum class CommandOwner { WebPane, CoolBar, Scheduler, ActiveView, Document, Frame, Application };

class CCommandRegistry : public QObject {
public:
    using Handler = std::function<void()>;

    // Needs the QGuiApplication (actions are made here).
    explicit CCommandRegistry(QObject* parent = nullptr);
    ~CCommandRegistry() override;

    // The action of a command of the table; null for any other id.
    QAction* Action(uint32_t id) const;
    std::vector<QAction*> Actions() const;

    // A handler (null: none) and its rule (null: always enabled) of an owner; replaces what the
    // owner registered for the command before.
    void Register(CommandOwner owner, uint32_t id, Handler handler, CommandRule rule = {});
    // Drops every registration of the owner (a pane that goes away).
    void Unregister(CommandOwner owner);

    // Whether some owner handles the command in that run state.
    bool HasHandler(uint32_t id, int runState) const;
    // The state the command gets for the snapshot: disabled without a handler; none when the
    // handler's rule leaves it as it is.
    std::optional<CommandState> Evaluate(uint32_t id, const UiSnapshot& snapshot) const;
    // Sets every action whose state changed.
    void Refresh(const UiSnapshot& snapshot);
    // Runs the command's handler (in the present run state) under the guard; false without one.
    bool Execute(uint32_t id);

private:
    struct Entry {
        Handler handler;
        CommandRule rule;
    };
    const Entry* Route(uint32_t id, int runState) const;
    void Apply(uint32_t id, QAction& action, const CommandState& state);

    std::map<uint32_t, QAction*> m_actions; // children of this object
    std::map<uint32_t, std::map<CommandOwner, Entry>> m_entries;
    std::map<uint32_t, QActionGroup*> m_radioGroups;
};
