// Profile entries in the settings store.
#include "foundation/ProfileSettings.h"

#include "foundation/PrefsKey.h"

namespace {

std::string SectionSuffix(std::string_view section)
{
    // A backslash goes before the section: section "Recent" gives the suffix "\Recent" that is
    // passed to OpenPrefsKey.
    std::string suffix(1, '\\');
    suffix += section;
    return suffix;
}

// The stored value of an entry; none when absent or unreadable.
std::optional<StoredValue> ReadEntry(std::string_view section, std::string_view entry)
{
    std::optional<StoredValue> value;
    // The scope is local, so it closes when ReadEntry returns.
    CPrefsKeyScope scope = OpenPrefsKey(SectionSuffix(section), SettingsAccess::Read);
    scope.Run("reading a profile entry", [&](SettingsStore& store) {
        // A new section does not inherit the previous version's profile.
        if (std::optional<SettingsKeyId> key = scope.GetReadKey(); key && !scope.ReadsPreviousVersion())
            value = store.QueryValue(*key, entry);
    });
    return value;
}

template <typename F>
bool WriteEntry(std::string_view section, F write)
{
    CPrefsKeyScope scope = OpenPrefsKey(SectionSuffix(section), SettingsAccess::Write);
    // Close is called here so that its result, 0 on success, becomes the return value.
    scope.Run("writing a profile entry", [&](SettingsStore& store) { write(store, scope.GetWriteKey()); });
    return scope.Close() == 0;
}

} // namespace

uint32_t GetProfileInt(std::string_view section, std::string_view entry, uint32_t fallback)
{
    std::optional<StoredValue> value = ReadEntry(section, entry);
    // A value of another type gives no number, so a string entry read as an int yields the
    // fallback.
    std::optional<uint32_t> number = value ? value->AsDword() : std::nullopt;
    return number.value_or(fallback);
}

std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view fallback)
{
    std::optional<StoredValue> value = ReadEntry(section, entry);
    // A DWORD entry gives a null pointer here, and the fallback is copied into the result.
    const std::string* text = value ? value->AsString() : nullptr;
    return text ? *text : std::string(fallback);
}

bool WriteProfileInt(std::string_view section, std::string_view entry, int32_t value)
{
    return WriteEntry(section, [&](SettingsStore& store, SettingsKeyId key) {
        // The signed value is stored as its 32 bits: -1 is written as 0xFFFFFFFF, and
        // GetProfileInt returns it as 4294967295.
        store.SetDword(key, entry, static_cast<uint32_t>(value));
    });
}

bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value)
{
    return WriteEntry(section, [&](SettingsStore& store, SettingsKeyId key) { store.SetString(key, entry, value); });
}
