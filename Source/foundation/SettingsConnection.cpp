// The process-wide settings store connection.
#include "foundation/SettingsConnection.h"

#include <memory>
#include <mutex>

#include "foundation/DebugLog.h"

namespace {

std::mutex g_mutex;
std::unique_ptr<SettingsStore> g_store; // guarded by g_mutex

} // namespace

SettingsStore& GetSettingsStore()
{
    std::lock_guard lock(g_mutex);
    // Opening under the lock means two first callers at once open only one store.
    if (!g_store) {
        g_store = std::make_unique<SettingsStore>(SettingsStore::GetDefaultPath());
        if (!g_store->GetOpenReport().empty())
            LogPrintf(LOG_ERRORS, "Settings store: %s\n", g_store->GetOpenReport().c_str());
    }
    return *g_store;
}

void CloseSettingsStore()
{
    std::lock_guard lock(g_mutex);
    // References returned earlier no longer refer to a live store after this.
    g_store.reset();
}
