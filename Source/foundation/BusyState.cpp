// The busy hooks.
#include "foundation/BusyState.h"

#include <mutex>

namespace {

std::mutex g_mutex;
BusyHooks g_hooks; // guarded by g_mutex

// Calls one of the hooks outside the lock, so that a hook may itself set the hooks.
void Call(std::function<void()> BusyHooks::*which)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hooks.*which;
    }
    if (hook)
        hook();
}

} // namespace

void SetBusyHooks(BusyHooks hooks)
{
    std::lock_guard lock(g_mutex);
    g_hooks = std::move(hooks);
}

void BeginBusy()
{
    Call(&BusyHooks::begin);
}

void EndBusy()
{
    Call(&BusyHooks::end);
}
