// The settings key that value objects read from and write to.
//
// OpenPrefsKey opens "Software\Zentrova\Quorvale 3.0" + a suffix as a scope that is one
// transaction of the settings store; the innermost open scope of the thread is the key that
// CPrefsValue::Load and Save act on. A store failure inside a scope fails the whole scope: its
// transaction is rolled back when it ends, so a save is stored entirely or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SettingsStore.h"

inline constexpr std::string_view kSettingsKeyPath = "Software\\Zentrova\\Quorvale 3.0";
inline constexpr std::string_view kPreviousSettingsKeyPath = "Software\\Zentrova\\Quorvale 2.0";

inline constexpr int kPrefsKeyExisted = 0;
inline constexpr int kPrefsKeyCreated = -1;

// Whether what was written inside a scope is stored: known once that scope and every scope
// around it on the same store have ended.
class PrefsCommitToken {
public:
    bool IsCommitted() const { return m_state == State::Committed && (!m_parent || m_parent->IsCommitted()); }
    bool IsRolledBack() const { return m_state == State::RolledBack || (m_parent && m_parent->IsRolledBack()); }

private:
    friend class CPrefsKeyScope;
    enum class State { Open, Committed, RolledBack };
    State m_state = State::Open;
    std::shared_ptr<const PrefsCommitToken> m_parent;
};

class CPrefsKeyScope {
public:
    ~CPrefsKeyScope();
    CPrefsKeyScope(const CPrefsKeyScope&) = delete;
    CPrefsKeyScope& operator=(const CPrefsKeyScope&) = delete;

    // kPrefsKeyExisted, kPrefsKeyCreated (for a reading scope: the key does not exist, and
    // nothing creates it), or the error number (the store could not be opened or read).
    int GetResult() const { return m_result; }
    // True while reads and writes can go through: opened, not failed, not closed.
    bool IsUsable() const { return m_began && m_error == 0 && !m_closed; }
    // True when the key does not exist yet and the previous version's key is read instead.
    bool ReadsPreviousVersion() const;
    const std::string& GetPath() const;

    // Runs f(store, scope) unless the scope cannot be used; a store failure fails the scope and
    // is logged with doing. 0, or the error number of the failure (or of the earlier one).
    template <typename F>
    uint32_t Run(const char* doing, F&& f)
    {
        if (!IsUsable())
            return GetError();
        try {
            f(*m_store);
            return 0;
        } catch (const SettingsStoreError& e) {
            Fail(doing, e);
            return m_error;
        }
    }

    // Inside Run: the key to read (none when neither it nor the previous version's key
    // exists) and the key to write, created when missing.
    std::optional<SettingsKeyId> GetReadKey() const;
    SettingsKeyId GetWriteKey();
    // Inside Run: the sub-key of the read key, never created (a list's, the colours').
    std::optional<SettingsKeyId> FindReadSubKey(std::string_view name) const;

    // What a value written now depends on.
    std::shared_ptr<const PrefsCommitToken> GetCommitToken() const { return m_token; }

    // 0, or the error that failed the scope.
    uint32_t GetError() const;

    // Ends the scope's transaction: commits, or rolls back when the scope failed. 0 or the
    // error; later calls give the same. Only the innermost scope may be closed; the
    // destructor closes it otherwise (and rolls back when an exception leaves the scope).
    uint32_t Close();

private:
    struct KeyState;
    friend CPrefsKeyScope OpenPrefsKey(std::string_view suffix, SettingsAccess access, SettingsStore* store);
    CPrefsKeyScope(std::string_view suffix, SettingsAccess access, SettingsStore* store);
    void Fail(const char* doing, const SettingsStoreError& e);
    void Finish(bool commit);

    SettingsStore* m_store;
    std::shared_ptr<KeyState> m_state;
    std::shared_ptr<PrefsCommitToken> m_token;
    int m_result = 0;
    uint32_t m_error = 0;
    uint32_t m_closeError = 0;
    int m_uncaught;
    bool m_began = false;
    bool m_closed = false;
};

// Opens the settings key + suffix on store (the process-wide store when null). A writing scope
// creates the key, and when it created it now, the previous version's key is read in its place;
// a reading scope creates nothing. A scope for the key of a scope already open on this thread
// shares that scope's key and transaction (as a savepoint within it).
CPrefsKeyScope OpenPrefsKey(std::string_view suffix, SettingsAccess access = SettingsAccess::Read,
                            SettingsStore* store = nullptr);

// The innermost open scope of this thread; null when none is open.
CPrefsKeyScope* GetOpenPrefsKey();
