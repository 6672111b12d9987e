// List settings: the list operations, and reading and writing of the item values.
#include "foundation/PrefsList.h"

#include <algorithm>
#include <limits>

#include "foundation/MiscUtil.h"

bool CPrefsStrList::SetAt(size_t n, std::string_view text)
{
    if (n >= m_items.size())
        return false;
    m_items[n] = text;
    return true;
}

int CPrefsStrList::Find(std::string_view text) const
{
    auto it = std::find(m_items.begin(), m_items.end(), text);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void CPrefsStrList::Remove(std::string_view text)
{
    std::erase(m_items, text);
}

size_t CPrefsStrList::ParseItemNumber(std::string_view valueName) const
{
    // Example with prefix "Url": "url12" gives 12, while "Url", "Url012" and "Url1x" give 0.
    if (valueName.size() <= m_itemPrefix.size() || !EqualsNoCase(valueName.substr(0, m_itemPrefix.size()), m_itemPrefix))
        return 0;
    std::string_view digits = valueName.substr(m_itemPrefix.size());
    if (digits[0] == '0')
        return 0;
    size_t number = 0;
    for (char c : digits) {
        // The bound keeps number * 10 + 9 within size_t, so an over-long number gives 0 instead of
        // wrapping.
        if (c < '0' || c > '9' || number > (std::numeric_limits<size_t>::max() - 9) / 10)
            return 0;
        number = number * 10 + static_cast<size_t>(c - '0');
    }
    return number;
}

uint32_t CPrefsStrList::Load()
{
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    if (scope == nullptr)
        return 0;
    // Without an open scope, or when the scope is unusable, the list stays as it is.
    return scope->Run("reading a list", [&](SettingsStore& store) {
        std::optional<SettingsKeyId> key = scope->FindReadSubKey(GetName());
        if (!key) {
            m_stored.SetLoaded(std::nullopt);
            return;
        }
        std::vector<std::string> items;
        for (size_t n = 1;; ++n) {
            // Reading stops at the first absent number: with Url1 and Url3 stored, only Url1 is
            // read.
            std::optional<StoredValue> value = store.QueryValue(*key, m_itemPrefix + std::to_string(n));
            if (!value)
                break;
            if (const std::string* text = value->AsString())
                items.push_back(*text);
        }
        m_items = items;
        // Items read from the previous version's key are recorded as nothing loaded, the same as a
        // missing sub-key.
        m_stored.SetLoaded(scope->ReadsPreviousVersion() ? std::nullopt : std::optional(std::move(items)));
    });
}

uint32_t CPrefsStrList::Save()
{
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    if (scope == nullptr || !m_stored.NeedsWrite(m_items))
        return 0;
    return scope->Run("writing a list", [&](SettingsStore& store) {
        SettingsKeyId key = store.CreateKey(GetName(), nullptr, scope->GetWriteKey());
        for (size_t i = 0; i < m_items.size(); ++i)
            store.SetString(key, m_itemPrefix + std::to_string(i + 1), m_items[i]);
        // Every stale item goes, also one beyond a gap that a reader would never reach.
        for (const std::string& name : store.ListValueNames(key)) {
            // With two items, Url3 and Url7 are deleted, while names that are no item (number 0)
            // are kept.
            if (ParseItemNumber(name) > m_items.size())
                store.DeleteValue(key, name);
        }
        m_stored.SetWritten(m_items, scope->GetCommitToken());
    });
}

void CPrefsOsStrList::AddFirst(std::string_view text)
{
    Items().emplace(Items().begin(), text);
}

void CPrefsOsStrList::LimitSize()
{
    // Trimming to kRecentLimit - 1 leaves room for AddFirst: ten entries become nine, then ten
    // again with the new text first.
    if (GetCount() > kRecentLimit - 1)
        Items().resize(kRecentLimit - 1);
}

void CPrefsOsStrList::AddRecent(std::string_view text)
{
    Remove(text);
    LimitSize();
    AddFirst(text);
}
