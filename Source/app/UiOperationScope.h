// The depth of the user-interface operations running on the user-interface thread: command
// handlers, guarded slots, the window's timers and drops. A check runs inside one and pumps events
// below it, so a close asked for meanwhile must wait until the outermost operation returned.
#pragma once

#include <functional>

class CUiOperationScope {
public:
    CUiOperationScope();
    ~CUiOperationScope();
    CUiOperationScope(const CUiOperationScope&) = delete;
    CUiOperationScope& operator=(const CUiOperationScope&) = delete;

    // How many scopes are open now.
    static int Depth();
    // Called each time the outermost scope ends (null: nothing). The close path queues its end
    // from here; the hook must not throw.
    static void SetOutermostEndHook(std::function<void()> hook);
};
