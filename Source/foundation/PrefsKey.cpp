// Settings key scopes: the thread's stack of open keys and their transactions.
#include "foundation/PrefsKey.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/SettingsConnection.h"

// What nested scopes of one key share.
struct CPrefsKeyScope::KeyState {
    // The full key path (base path + suffix); nested scopes share this state only when their paths
    // match exactly.
    std::string path;
    // Set when the key exists or, for a new key, when the previous version's key exists; it may
    // then differ from writeKey.
    std::optional<SettingsKeyId> readKey;
    std::optional<SettingsKeyId> writeKey;
    bool previous = false;
};

namespace {

// Value objects find their key here; a worker thread sees none and its values do nothing.
thread_local std::vector<CPrefsKeyScope*> t_scopes;

} // namespace

CPrefsKeyScope::CPrefsKeyScope(std::string_view suffix, SettingsAccess access, SettingsStore* store)
    : m_store(store ? store : &GetSettingsStore()), m_token(std::make_shared<PrefsCommitToken>()),
      m_uncaught(std::uncaught_exceptions())
{
    std::string path = std::string(kSettingsKeyPath) + std::string(suffix);
    // The enclosing transaction on this store, and an open scope of the same key.
    for (auto it = t_scopes.rbegin(); it != t_scopes.rend(); ++it) {
        CPrefsKeyScope* outer = *it;
        // Scopes on another store, and failed ones (m_began false), are neither parent nor sharer.
        if (outer->m_store != m_store || !outer->m_began)
            continue;
        // Iterating from the back makes the first match the innermost scope, whose token chain
        // already reaches the outer ones.
        if (!m_token->m_parent)
            m_token->m_parent = outer->m_token;
        if (!m_state && outer->m_state->path == path) {
            m_state = outer->m_state;
            // The result is shared too, so a nested scope reports Existed or Created as the first
            // scope of the key did.
            m_result = outer->m_result;
        }
    }
    try {
        m_store->Begin(access);
        m_began = true;
        if (m_state) {
            // A writing scope nested in a reading one creates the write key now, but keeps the
            // read key found earlier, which may be the previous version's.
            if (access == SettingsAccess::Write && !m_state->writeKey) {
                KeyDisposition made = KeyDisposition::Existed;
                m_state->writeKey = m_store->CreateKey(path, &made);
                m_result = made == KeyDisposition::Created ? kPrefsKeyCreated : kPrefsKeyExisted;
            }
        } else {
            auto state = std::make_shared<KeyState>();
            state->path = path;
            if (access == SettingsAccess::Write) {
                KeyDisposition made = KeyDisposition::Existed;
                state->writeKey = m_store->CreateKey(path, &made);
                state->readKey = state->writeKey;
                m_result = made == KeyDisposition::Created ? kPrefsKeyCreated : kPrefsKeyExisted;
            } else {
                state->readKey = m_store->FindKey(path);
                // A missing key counts as Created, though nothing creates it, so the previous
                // version's key is looked up below.
                m_result = state->readKey ? kPrefsKeyExisted : kPrefsKeyCreated;
            }
            if (m_result == kPrefsKeyCreated) {
                state->readKey = m_store->FindKey(std::string(kPreviousSettingsKeyPath) + std::string(suffix));
                state->previous = state->readKey.has_value();
            }
            m_state = std::move(state);
        }
    } catch (const SettingsStoreError& e) {
        LogPrintf(LOG_ERRORS, "OpenPrefsKey %s: %s\n", path.c_str(), e.what());
        // A positive system error number; GetError gives it before any later failure.
        m_result = static_cast<int>(e.GetSystemError());
        if (m_began)
            m_store->Rollback();
        m_began = false;
        m_token->m_state = PrefsCommitToken::State::RolledBack;
        if (!m_state) {
            m_state = std::make_shared<KeyState>();
            m_state->path = path;
        }
    }
    // Pushed also when it failed: values inside it must not reach an outer key instead.
    t_scopes.push_back(this);
}

CPrefsKeyScope::~CPrefsKeyScope()
{
    if (!m_closed) {
        // An exception leaving the scope rolls back what it wrote.
        Finish(std::uncaught_exceptions() <= m_uncaught);
    }
    // Found by identity rather than popped, so it is removed even when scopes end out of order.
    auto it = std::find(t_scopes.begin(), t_scopes.end(), this);
    if (it != t_scopes.end())
        t_scopes.erase(it);
}

bool CPrefsKeyScope::ReadsPreviousVersion() const
{
    return m_state->previous;
}

const std::string& CPrefsKeyScope::GetPath() const
{
    return m_state->path;
}

std::optional<SettingsKeyId> CPrefsKeyScope::GetReadKey() const
{
    return m_state->readKey;
}

std::optional<SettingsKeyId> CPrefsKeyScope::FindReadSubKey(std::string_view name) const
{
    return m_state->readKey ? m_store->FindKey(name, *m_state->readKey) : std::nullopt;
}

SettingsKeyId CPrefsKeyScope::GetWriteKey()
{
    // Made on first use; a store error here reaches Run, which fails the scope.
    if (!m_state->writeKey)
        m_state->writeKey = m_store->CreateKey(m_state->path);
    return *m_state->writeKey;
}

uint32_t CPrefsKeyScope::GetError() const
{
    if (m_result > 0)
        return static_cast<uint32_t>(m_result);
    if (m_error != 0)
        return m_error;
    return m_closeError;
}

void CPrefsKeyScope::Fail(const char* doing, const SettingsStoreError& e)
{
    LogPrintf(LOG_ERRORS, "Settings %s, %s: %s\n", m_state->path.c_str(), doing, e.what());
    // The first failure is kept; later ones are only logged.
    if (m_error == 0)
        m_error = e.GetSystemError();
}

uint32_t CPrefsKeyScope::Close()
{
    if (!m_closed)
        Finish(true);
    return GetError();
}

void CPrefsKeyScope::Finish(bool commit)
{
    m_closed = true;
    // A scope that never began has nothing to commit or roll back; its token was already marked
    // rolled back.
    if (!m_began)
        return;
    if (commit && m_error == 0) {
        try {
            m_store->Commit();
            m_token->m_state = PrefsCommitToken::State::Committed;
            return;
        } catch (const SettingsStoreError& e) {
            LogPrintf(LOG_ERRORS, "Settings %s, saving: %s\n", m_state->path.c_str(), e.what());
            // A failed commit is reported through Close and marks the token rolled back below.
            m_closeError = e.GetSystemError();
        }
    } else {
        m_store->Rollback();
    }
    m_token->m_state = PrefsCommitToken::State::RolledBack;
}

CPrefsKeyScope OpenPrefsKey(std::string_view suffix, SettingsAccess access, SettingsStore* store)
{
    // The scope pushes this in its constructor; that pointer stays valid only because the returned
    // prvalue is built in place at the caller, the type having no copy or move.
    return CPrefsKeyScope(suffix, access, store);
}

CPrefsKeyScope* GetOpenPrefsKey()
{
    return t_scopes.empty() ? nullptr : t_scopes.back();
}
