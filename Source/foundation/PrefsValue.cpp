// Reading and writing of the single values and the colours.
#include "foundation/PrefsValue.h"

namespace {

// The stored form to remember after a read: none when the value came from the previous
// version's key, which the next save must copy.
template <typename T>
std::optional<T> Remembered(const CPrefsKeyScope& scope, std::optional<T> stored)
{
    // A value read through the previous version's key is remembered as absent, so NeedsWrite
    // reports it as changed and the next Save copies it into the current key even when it matches.
    return scope.ReadsPreviousVersion() ? std::nullopt : std::move(stored);
}

} // namespace

uint32_t CPrefsLong::Load()
{
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    if (scope == nullptr)
        return 0;
    return scope->Run("reading a number", [&](SettingsStore& store) {
        std::optional<uint32_t> stored;
        // When there is no key to read, stored stays empty and the state is reset to absent, so
        // the next Save writes the value.
        if (std::optional<SettingsKeyId> key = scope->GetReadKey()) {
            // AsDword yields nothing for a value of another type, so m_value keeps what it held.
            if (std::optional<StoredValue> value = store.QueryValue(*key, GetName()))
                stored = value->AsDword();
        }
        if (stored)
            m_value = static_cast<int32_t>(*stored);
        // SetLoaded also drops any pending write and its token, so this read replaces what the
        // object knew.
        m_stored.SetLoaded(Remembered(*scope, stored));
    });
}

uint32_t CPrefsLong::Save()
{
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    // The value is compared and written as unsigned bits, matching the uint32_t that Load
    // remembers; -1 becomes 0xFFFFFFFF.
    const auto bits = static_cast<uint32_t>(m_value);
    // An unchanged value skips the store entirely, so another process's newer value under this
    // name is left in place.
    if (scope == nullptr || !m_stored.NeedsWrite(bits))
        return 0;
    return scope->Run("writing a number", [&](SettingsStore& store) {
        store.SetDword(scope->GetWriteKey(), GetName(), bits);
        // The written value becomes the known state only when the transaction behind the token
        // commits; after a rollback it is dropped, and the next Save writes again.
        m_stored.SetWritten(bits, scope->GetCommitToken());
    });
}

uint32_t CPrefsStringValue::Load()
{
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    if (scope == nullptr)
        return 0;
    return scope->Run("reading a text", [&](SettingsStore& store) {
        std::optional<std::string> stored;
        if (std::optional<SettingsKeyId> key = scope->GetReadKey()) {
            if (std::optional<StoredValue> value = store.QueryValue(*key, GetName())) {
                // A value that is not a string gives a null pointer, and the member keeps its
                // text.
                if (const std::string* text = value->AsString())
                    stored = *text;
            }
        }
        if (stored)
            m_value = *stored;
        m_stored.SetLoaded(Remembered(*scope, std::move(stored)));
    });
}

uint32_t CPrefsStringValue::Save()
{
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    // The comparison is on the whole string, so a change in any byte, or in the length, causes a
    // write.
    if (scope == nullptr || !m_stored.NeedsWrite(m_value))
        return 0;
    return scope->Run("writing a text", [&](SettingsStore& store) {
        store.SetString(scope->GetWriteKey(), GetName(), m_value);
        m_stored.SetWritten(m_value, scope->GetCommitToken());
    });
}

CPrefsColors::CPrefsColors(std::string name) : CPrefsValue(std::move(name))
{
    SetDefaults();
}

void CPrefsColors::SetDefaults()
{
    // Every row of four gets the same three greys and white: index 5 is 5 % 4 = 1, which gives
    // 0x666666.
    static constexpr uint32_t kRow[] = {0x999999, 0x666666, 0x333333, 0xFFFFFF};
    for (size_t i = 0; i < kCount; ++i)
        m_colors[i] = kRow[i % 4];
}

std::string CPrefsColors::ValueName(size_t index)
{
    // Index 15 gives 15 / 4 + 1 = 4 and 15 % 4 + 1 = 4, so "Color4-4".
    return "Color" + std::to_string(index / 4 + 1) + "-" + std::to_string(index % 4 + 1);
}

uint32_t CPrefsColors::Load()
{
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    if (scope == nullptr)
        return 0;
    return scope->Run("reading the colours", [&](SettingsStore& store) {
        // When the sub-key is not found, nothing is queried and all 16 slots are remembered as
        // absent.
        std::optional<SettingsKeyId> key = scope->FindReadSubKey(GetName());
        std::array<std::optional<uint32_t>, kCount> stored;
        for (size_t i = 0; key && i < kCount; ++i) {
            if (std::optional<StoredValue> value = store.QueryValue(*key, ValueName(i)))
                stored[i] = value->AsDword();
        }
        // Every slot's state is reset whether or not it was found, so a slot missing from the
        // store is written by the next Save.
        for (size_t i = 0; i < kCount; ++i) {
            if (stored[i])
                m_colors[i] = *stored[i];
            m_stored[i].SetLoaded(Remembered(*scope, stored[i]));
        }
    });
}

uint32_t CPrefsColors::Save()
{
    CPrefsKeyScope* scope = GetOpenPrefsKey();
    if (scope == nullptr)
        return 0;
    // Changes are decided before the write scope opens, so a set with no changes creates no
    // sub-key.
    std::array<bool, kCount> changed{};
    bool any = false;
    for (size_t i = 0; i < kCount; ++i)
        any |= changed[i] = m_stored[i].NeedsWrite(m_colors[i]);
    if (!any)
        return 0;
    return scope->Run("writing the colours", [&](SettingsStore& store) {
        // The sub-key is created under the write key only when at least one colour changed.
        SettingsKeyId key = store.CreateKey(GetName(), nullptr, scope->GetWriteKey());
        for (size_t i = 0; i < kCount; ++i) {
            // Only changed slots are written; the others keep whatever the store already holds.
            if (!changed[i])
                continue;
            store.SetDword(key, ValueName(i), m_colors[i]);
            m_stored[i].SetWritten(m_colors[i], scope->GetCommitToken());
        }
    });
}
