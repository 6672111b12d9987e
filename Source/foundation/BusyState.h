// The wait cursor and modal busy state around long operations below the user interface.
// The run-state module connects the hooks; without them (headless) nothing happens.
#pragma once

#include <functional>

struct BusyHooks {
    std::function<void()> begin; // show the wait cursor, enter the modal busy state
    std::function<void()> end;   // leave it again
};

void SetBusyHooks(BusyHooks hooks);

void BeginBusy();
void EndBusy();

// Holds the busy state for a scope, so that it ends on every path.
class CBusyGuard {
public:
    CBusyGuard() { BeginBusy(); }
    ~CBusyGuard() { EndBusy(); }
    CBusyGuard(const CBusyGuard&) = delete;
    CBusyGuard& operator=(const CBusyGuard&) = delete;
};
