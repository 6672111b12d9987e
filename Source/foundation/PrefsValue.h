// The kinds of setting values: each holds its value in memory, knows its name and reads and
// writes itself in the settings key open at that moment (the innermost OpenPrefsKey scope of
// the thread); with no key open, Load and Save do nothing.
//
// Each value remembers what the store held for it when it was last read or written (absent, or
// the value). A save writes it only when it differs from that or was absent, so that a process
// never undoes another's changes to settings it did not change itself. Values read from the
// previous version's key count as absent, so that the first save copies them all.
//
// Texts of both string kinds are UTF-8 (which is also the system code page here) and are stored
// as they are, whatever their length.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/PrefsKey.h"

// What the store holds for one value, as far as this object knows.
template <typename T>
class PrefsStoredState {
public:
    // After a read: the stored value, or none when absent, of another type or not trusted.
    void SetLoaded(std::optional<T> stored)
    {
        m_known = std::move(stored);
        m_pending.reset();
        m_token.reset();
    }
    bool NeedsWrite(const T& current)
    {
        Settle();
        return !m_known || !(*m_known == current);
    }
    // After a write: the value counts as stored once the transaction that wrote it commits.
    void SetWritten(const T& value, std::shared_ptr<const PrefsCommitToken> token)
    {
        Settle();
        m_pending = value;
        m_token = std::move(token);
    }

private:
    void Settle()
    {
        if (!m_token)
            return;
        if (m_token->IsCommitted())
            m_known = std::move(m_pending);
        else if (!m_token->IsRolledBack())
            return;
        m_pending.reset();
        m_token.reset();
    }

    std::optional<T> m_known;
    std::optional<T> m_pending;
    std::shared_ptr<const PrefsCommitToken> m_token;
};

class CPrefsValue {
public:
    virtual ~CPrefsValue() = default;

    // The store's type of the value: kSettingDword or kSettingString.
    virtual uint32_t GetRegType() const = 0;
    const std::string& GetName() const { return m_name; }

    // Reads the value from the open key; an absent value, or one of another type, leaves the
    // member unchanged. 0, or the error number (which also fails the open key's scope).
    virtual uint32_t Load() = 0;
    // Writes the value into the open key when it changed. 0 or the error number.
    virtual uint32_t Save() = 0;

protected:
    explicit CPrefsValue(std::string name) : m_name(std::move(name)) {}
    CPrefsValue(const CPrefsValue&) = default;
    CPrefsValue& operator=(const CPrefsValue&) = default;

private:
    std::string m_name;
};

// A 32-bit number stored as a DWORD; -1 and 0xFFFFFFFF are the same 32 bits.
class CPrefsLong : public CPrefsValue {
public:
    explicit CPrefsLong(std::string name, int32_t value = 0) : CPrefsValue(std::move(name)), m_value(value) {}

    int32_t Get() const { return m_value; }
    void Set(int32_t value) { m_value = value; }
    operator int32_t() const { return m_value; }
    CPrefsLong& operator=(int32_t value)
    {
        m_value = value;
        return *this;
    }

    uint32_t GetRegType() const override { return kSettingDword; }
    uint32_t Load() override;
    uint32_t Save() override;

private:
    int32_t m_value;
    PrefsStoredState<uint32_t> m_stored;
};

// A text stored as one string value, of any length, NUL bytes included.
class CPrefsStringValue : public CPrefsValue {
public:
    const std::string& Get() const { return m_value; }
    void Set(std::string_view value) { m_value = value; }
    operator const std::string&() const { return m_value; }

    uint32_t GetRegType() const override { return kSettingString; }
    uint32_t Load() override;
    uint32_t Save() override;

protected:
    CPrefsStringValue(std::string name, std::string_view value) : CPrefsValue(std::move(name)), m_value(value) {}

private:
    std::string m_value;
    PrefsStoredState<std::string> m_stored;
};

// A text of the system code page.
class CPrefsOsStr : public CPrefsStringValue {
public:
    explicit CPrefsOsStr(std::string name, std::string_view value = {}) : CPrefsStringValue(std::move(name), value) {}
    CPrefsOsStr& operator=(std::string_view value)
    {
        Set(value);
        return *this;
    }
};

// A UTF-8 text.
class CPrefsUtfStr : public CPrefsStringValue {
public:
    explicit CPrefsUtfStr(std::string name, std::string_view value = {}) : CPrefsStringValue(std::move(name), value) {}
    CPrefsUtfStr& operator=(std::string_view value)
    {
        Set(value);
        return *this;
    }
};

// The 16 custom colours of the colour chooser (4 rows of 4), stored as the DWORDs
// "Color<row>-<column>" (1 to 4 each) in a sub-key of the name.
class CPrefsColors : public CPrefsValue {
public:
    static constexpr size_t kCount = 16;
    explicit CPrefsColors(std::string name);

    uint32_t GetColor(size_t index) const { return m_colors.at(index); }
    void SetColor(size_t index, uint32_t color) { m_colors.at(index) = color; }
    const std::array<uint32_t, kCount>& GetColors() const { return m_colors; }
    // 0x999999, 0x666666, 0x333333 and 0xFFFFFF in each row.
    void SetDefaults();

    uint32_t GetRegType() const override { return kSettingDword; }
    uint32_t Load() override;
    uint32_t Save() override;

    // "Color2-3" for index 6.
    static std::string ValueName(size_t index);

private:
    std::array<uint32_t, kCount> m_colors{};
    std::array<PrefsStoredState<uint32_t>, kCount> m_stored;
};
