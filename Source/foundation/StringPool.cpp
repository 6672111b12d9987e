// The string pool.
#include "foundation/StringPool.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "foundation/DebugLog.h"

namespace {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

struct Pool {
    std::mutex mutex;
    // Node-based: an entry keeps its address however the table grows.
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> entries;
    // The entries' addresses: a handle is looked up here before it is followed, so a handle the
    // pool does not know (or one from before the pool was emptied) changes nothing.
    std::unordered_set<const PooledEntry*> known;
};

Pool& GetPool()
{
    // Never destroyed: holders in static objects release into it during process end.
    static Pool* s_pool = new Pool;
    return *s_pool;
}

const PooledEntry s_empty{std::string(), 0};

bool IsKnownLocked(const Pool& pool, PooledHandle handle)
{
    return pool.known.count(handle) != 0;
}

// Takes one reference; the pool's lock is held.
void ReleaseLocked(Pool& pool, PooledHandle handle)
{
    if (handle == nullptr || handle == &s_empty || !IsKnownLocked(pool, handle))
        return;
    // Handles point at elements of the pool's table, which are not const objects.
    auto* entry = const_cast<PooledEntry*>(handle);
    if (entry->second == 0) {
        LogPrintf(LOG_ERRORS, "ReleasePooledString: internal fault, count of '%.64s' already 0\n",
                  entry->first.c_str());
        return;
    }
    --entry->second;
}

PooledHandle AcquireLocked(Pool& pool, std::string_view text)
{
    if (text.empty())
        return &s_empty;
    auto it = pool.entries.find(text);
    if (it == pool.entries.end()) {
        it = pool.entries.emplace(std::string(text), 0).first;
        pool.known.insert(&*it);
    }
    ++it->second;
    return &*it;
}

} // namespace

PooledHandle GetEmptyPooledString()
{
    return &s_empty;
}

PooledHandle AcquirePooledString(std::string_view text)
{
    if (text.empty())
        return &s_empty;
    Pool& pool = GetPool();
    std::lock_guard lock(pool.mutex);
    return AcquireLocked(pool, text);
}

void ReleasePooledString(PooledHandle handle)
{
    if (handle == nullptr || handle == &s_empty)
        return;
    Pool& pool = GetPool();
    std::lock_guard lock(pool.mutex);
    ReleaseLocked(pool, handle);
}

void CopyPooledString(PooledHandle from, PooledHandle& to)
{
    if (from == nullptr)
        from = &s_empty;
    if (from == &s_empty && (to == nullptr || to == &s_empty)) {
        to = &s_empty;
        return;
    }
    Pool& pool = GetPool();
    std::lock_guard lock(pool.mutex);
    if (from != &s_empty) {
        if (!IsKnownLocked(pool, from))
            from = &s_empty;
        else
            ++const_cast<PooledEntry*>(from)->second;
    }
    PooledHandle old = to;
    to = from;
    ReleaseLocked(pool, old);
}

void AssignPooledString(PooledHandle& handle, std::string_view text)
{
    Pool& pool = GetPool();
    std::lock_guard lock(pool.mutex);
    PooledHandle old = handle;
    handle = AcquireLocked(pool, text);
    ReleaseLocked(pool, old);
}

void DestroyPooledString(PooledHandle& handle)
{
    ReleasePooledString(handle);
    handle = &s_empty;
}

void ReleasePooledPair(std::pair<PooledHandle, PooledHandle>& pair)
{
    DestroyPooledString(pair.first);
    DestroyPooledString(pair.second);
}

uint32_t GetPooledStringCount(PooledHandle handle)
{
    if (handle == nullptr || handle == &s_empty)
        return 0;
    Pool& pool = GetPool();
    std::lock_guard lock(pool.mutex);
    return IsKnownLocked(pool, handle) ? handle->second : 0;
}

size_t GetStringPoolSize()
{
    Pool& pool = GetPool();
    std::lock_guard lock(pool.mutex);
    return pool.entries.size();
}

bool EmptyStringPoolForTests()
{
    Pool& pool = GetPool();
    std::lock_guard lock(pool.mutex);
    for (const PooledEntry& entry : pool.entries)
        if (entry.second != 0)
            return false;
    pool.entries.clear();
    pool.known.clear();
    return true;
}
