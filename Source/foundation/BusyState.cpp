// The busy hooks.
#include "foundation/BusyState.h"

#include <mutex>

namespace {

std::mutex g_mutex;
BusyHooks g_hooks; // guarded by g_mutex

} // namespace

void SetBusyHooks(BusyHooks hooks)
{
    std::lock_guard lock(g_mutex);
    g_hooks = std::move(hooks);
}

void BeginBusy()
{
    std::function<void()> begin;
    {
        std::lock_guard lock(g_mutex);
        begin = g_hooks.begin;
    }
    if (begin)
        begin();
}

void EndBusy()
{
    std::function<void()> end;
    {
        std::lock_guard lock(g_mutex);
        end = g_hooks.end;
    }
    if (end)
        end();
}
