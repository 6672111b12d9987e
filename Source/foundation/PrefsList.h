// List settings: an ordered list of texts stored as a sub-key named after the list, holding the
// string values prefix + n ("Url1", "Url2" ...) in list order.
//
// Reading never creates the sub-key: a missing one keeps the list as it is (its defaults), an
// existing one replaces it, also when it holds no items. Items are read for n = 1, 2 ... until
// one is absent; an item of another type is skipped. Saving creates the sub-key (also for an
// empty list), writes every item and deletes the stored items numbered above the count.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/PrefsValue.h"

class CPrefsStrList : public CPrefsValue {
public:
    // The list's item names without their number ("Url" for "Url%d").
    const std::string& GetItemPrefix() const { return m_itemPrefix; }

    size_t GetCount() const { return m_items.size(); }
    const std::vector<std::string>& GetItems() const { return m_items; }
    void SetItems(std::vector<std::string> items) { m_items = std::move(items); }

    // Texts compare exactly, with regard to case.
    // Entry n from 0; null past the end.
    const std::string* GetAt(size_t n) const { return n < m_items.size() ? &m_items[n] : nullptr; }
    // Replaces entry n; false (nothing changed) past the end.
    bool SetAt(size_t n, std::string_view text);
    // The index of the first equal entry, -1 when there is none.
    int Find(std::string_view text) const;
    void Add(std::string_view text) { m_items.emplace_back(text); }
    // Removes every equal entry.
    void Remove(std::string_view text);

    uint32_t GetRegType() const override { return kSettingString; }
    uint32_t Load() override;
    uint32_t Save() override;

    // The item number of a stored value name (prefix, any case, then a number without
    // leading zeros); 0 when the name is no item of this list.
    size_t ParseItemNumber(std::string_view valueName) const;

protected:
    CPrefsStrList(std::string name, std::string itemPrefix)
        : CPrefsValue(std::move(name)), m_itemPrefix(std::move(itemPrefix))
    {
    }
    std::vector<std::string>& Items() { return m_items; }

private:
    std::string m_itemPrefix;
    std::vector<std::string> m_items;
    PrefsStoredState<std::vector<std::string>> m_stored;
};

// A list of texts of the system code page; also the recent-address list.
class CPrefsOsStrList : public CPrefsStrList {
public:
    static constexpr size_t kRecentLimit = 10;

    CPrefsOsStrList(std::string name, std::string itemPrefix) : CPrefsStrList(std::move(name), std::move(itemPrefix)) {}

    // Inserts at the front.
    void AddFirst(std::string_view text);
    // Drops entries from the end until at most kRecentLimit - 1 remain.
    void LimitSize();
    // The recent-address rule: Remove, LimitSize, AddFirst. The list then holds at most
    // kRecentLimit texts, the newest first, each once.
    void AddRecent(std::string_view text);
};

// A list of UTF-8 texts.
class CPrefsUtfStrList : public CPrefsStrList {
public:
    CPrefsUtfStrList(std::string name, std::string itemPrefix) : CPrefsStrList(std::move(name), std::move(itemPrefix)) {}
};
