// The pool of interned texts through which addresses, MIME types and header texts of the model
// are shared: one entry per distinct byte string with a reference count.
//
// Entries are never removed while the process runs (a count may fall to 0 and the entry stays),
// so a handle stays valid for as long as the process lives. The empty text is one shared text
// that is not an entry and is never counted. One mutex guards the counts: the user-interface
// thread copies and releases pooled texts while a worker interns new ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// An entry: its text and (under the pool's lock) its count. The text never changes.
using PooledEntry = std::pair<const std::string, uint32_t>;
// A handle to an entry's text; never null in a PooledString.
using PooledHandle = const PooledEntry*;

// The shared empty text.
PooledHandle GetEmptyPooledString();

// The entry for text (made when new) with one more reference; the empty text for "".
PooledHandle AcquirePooledString(std::string_view text);

// One reference less; nothing for a null handle, the empty text or a handle the pool does not
// know (also one from before the pool was emptied). Releasing an entry whose count is already 0
// is logged as an internal fault and ignored: a count never goes below 0.
void ReleasePooledString(PooledHandle handle);

// to takes from's entry (one more reference), then its old entry is released. A from the pool
// does not know gives the empty text.
void CopyPooledString(PooledHandle from, PooledHandle& to);

// handle takes the entry of text; its old entry is released.
void AssignPooledString(PooledHandle& handle, std::string_view text);

// Releases handle and sets it to the empty text.
void DestroyPooledString(PooledHandle& handle);

// Releases both handles of a pair and sets them to the empty text.
void ReleasePooledPair(std::pair<PooledHandle, PooledHandle>& pair);

inline std::string_view PooledText(PooledHandle handle)
{
    return handle ? std::string_view(handle->first) : std::string_view();
}

inline bool PooledStringEquals(std::string_view text, PooledHandle handle)
{
    return PooledText(handle) == text;
}

// The current count of an entry (0 for the empty text and for handles the pool does not know).
uint32_t GetPooledStringCount(PooledHandle handle);

// The number of entries.
size_t GetStringPoolSize();

// For tests: empties the pool when every count is 0 and returns true; returns false and
// changes nothing while any count is not 0 (a holder leaked or released too often).
bool EmptyStringPoolForTests();

// A pooled text held by value: a copy shares the entry, destruction releases it.
class PooledString {
public:
    PooledString() noexcept : m_handle(GetEmptyPooledString()) {}
    explicit PooledString(std::string_view text) : m_handle(AcquirePooledString(text)) {}
    PooledString(const PooledString& other) : m_handle(GetEmptyPooledString())
    {
        CopyPooledString(other.m_handle, m_handle);
    }
    PooledString(PooledString&& other) noexcept : m_handle(other.m_handle) { other.m_handle = GetEmptyPooledString(); }
    ~PooledString() { DestroyPooledString(m_handle); }

    PooledString& operator=(const PooledString& other)
    {
        CopyPooledString(other.m_handle, m_handle);
        return *this;
    }
    PooledString& operator=(PooledString&& other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    PooledString& operator=(std::string_view text)
    {
        AssignPooledString(m_handle, text);
        return *this;
    }

    std::string_view view() const { return m_handle->first; }
    const std::string& str() const { return m_handle->first; }
    const char* c_str() const { return m_handle->first.c_str(); }
    size_t size() const { return m_handle->first.size(); }
    bool empty() const { return m_handle->first.empty(); }
    PooledHandle handle() const { return m_handle; }

    // Equal texts share one entry, so equality is identity.
    friend bool operator==(const PooledString& a, const PooledString& b) { return a.m_handle == b.m_handle; }
    friend bool operator==(const PooledString& a, std::string_view b) { return a.view() == b; }
    // Byte order of the texts (unsigned bytes).
    friend auto operator<=>(const PooledString& a, const PooledString& b) { return a.view() <=> b.view(); }

private:
    PooledHandle m_handle;
};

template <> struct std::hash<PooledString> {
    size_t operator()(const PooledString& text) const noexcept { return std::hash<const void*>()(text.handle()); }
};
