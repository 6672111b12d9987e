// The settings store over SQLite, in place of the current user's registry hive: a tree of keys,
// each holding typed values (32-bit DWORDs and strings) under names.
//
// Key paths are texts whose levels are separated by "\"; value names are never split. Names of
// keys and values compare without regard to ASCII letter case (other bytes exactly) and keep
// the spelling they were created with. A key exists apart from its values, so an empty key
// exists. One row per value: a save touches only what it writes, so two processes that share
// the file keep each other's other values.
//
// Every SQL text is fixed; names and values travel as bound parameters only. Failures are
// thrown as SettingsStoreError. A store is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Value types, numbered as the registry numbers them.
inline constexpr uint32_t kSettingNone = 0; // a stored value that is neither (damaged by hand)
inline constexpr uint32_t kSettingString = 1;
inline constexpr uint32_t kSettingDword = 4;

struct StoredValue {
    uint32_t type = kSettingNone;
    uint32_t dword = 0; // the value when type is kSettingDword
    std::string bytes; // the bytes when type is kSettingString (or any other type but DWORD)

    std::optional<uint32_t> AsDword() const
    {
        return type == kSettingDword ? std::optional<uint32_t>(dword) : std::nullopt;
    }
    const std::string* AsString() const { return type == kSettingString ? &bytes : nullptr; }
};

class SettingsStoreError : public std::runtime_error {
public:
    SettingsStoreError(int sqliteCode, uint32_t systemError, const std::string& what)
        : std::runtime_error(what), m_sqliteCode(sqliteCode), m_systemError(systemError)
    {
    }
    int GetSqliteCode() const { return m_sqliteCode; }
    // The operating-system error number the failure stands for (5 access denied, 32 in use,
    // 112 disk full, 13 data not valid, 87 bad name ...), never 0.
    uint32_t GetSystemError() const { return m_systemError; }

private:
    int m_sqliteCode;
    uint32_t m_systemError;
};

// A key's row id; kRootKey is the hive itself, which holds keys but no values.
using SettingsKeyId = int64_t;
inline constexpr SettingsKeyId kRootKey = 0;

enum class KeyDisposition { Existed, Created };
enum class SettingsAccess { Read, Write };

// What opening the file found.
enum class StoreCondition {
    Ready,       // opened (or made new) as it was
    Recovered,   // the file was damaged or foreign: moved aside, a new store made
    Newer,       // written by a newer version: left untouched, nothing is read or written
    Unavailable, // could not be opened at all (see the open report)
};

class SettingsStore {
public:
    // Opens the store at path, making the missing folders (mode 0700) and the file (mode 0600).
    // Never throws: what went wrong is in GetCondition and GetOpenReport, and the operations of
    // a store that is not usable throw.
    explicit SettingsStore(std::string path);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // $QUORVALE_SETTINGS when set, else $XDG_CONFIG_HOME/Zentrova/Quorvale/settings.sqlite.
    static std::string GetDefaultPath();

    const std::string& GetPath() const { return m_path; }
    StoreCondition GetCondition() const { return m_condition; }
    bool IsUsable() const { return m_db != nullptr; }
    // Why the store is not as it was found (damaged file moved aside, newer version, cannot
    // open, no write-ahead log); empty when nothing was noteworthy.
    const std::string& GetOpenReport() const { return m_openReport; }
    // Where a damaged file was moved; empty when none was.
    const std::string& GetMovedAsidePath() const { return m_movedAside; }

    // Keys by path below base ("" names base itself).
    std::optional<SettingsKeyId> FindKey(std::string_view path, SettingsKeyId base = kRootKey);
    bool KeyExists(std::string_view path, SettingsKeyId base = kRootKey) { return FindKey(path, base).has_value(); }
    SettingsKeyId CreateKey(std::string_view path, KeyDisposition* disposition = nullptr, SettingsKeyId base = kRootKey);
    // Deletes the key with every key and value below it; false when it does not exist.
    bool DeleteKeyTree(std::string_view path, SettingsKeyId base = kRootKey);

    std::optional<StoredValue> QueryValue(SettingsKeyId key, std::string_view name);
    void SetDword(SettingsKeyId key, std::string_view name, uint32_t value);
    void SetString(SettingsKeyId key, std::string_view name, std::string_view value);
    // False when there was no such value.
    bool DeleteValue(SettingsKeyId key, std::string_view name);
    std::vector<std::string> ListValueNames(SettingsKeyId key);
    std::vector<std::string> ListSubKeyNames(SettingsKeyId key);

    // Transactions nest: the outermost begins (a write one with BEGIN IMMEDIATE, so that it
    // waits for other writers up front instead of failing half-way), inner ones are savepoints.
    void Begin(SettingsAccess access);
    // Ends the innermost transaction; a failed commit rolls it back and throws.
    void Commit();
    // Undoes the innermost transaction; never throws.
    void Rollback() noexcept;
    int GetTransactionDepth() const { return m_depth; }

private:
    struct Statement;
    enum class Verdict { Good, Damaged, Newer, Failed };

    void Open();
    bool Connect(std::string& why);
    Verdict CheckAndPrepare(std::string& why);
    void Disconnect();
    bool MoveAside(std::string& why);
    void Configure();
    void AddReport(const std::string& text);
    sqlite3_stmt* Prepared(int which);
    [[noreturn]] void Fail(int rc, const char* doing) const;
    void Exec(const char* sql, const char* doing);
    void CheckUsable() const;
    std::optional<SettingsKeyId> FindChild(SettingsKeyId parent, std::string_view name);
    void SetValue(SettingsKeyId key, std::string_view name, uint32_t type, std::variant<uint32_t, std::string_view> data);
    std::vector<std::string> ListNames(int which, SettingsKeyId key);

    std::string m_path;
    StoreCondition m_condition = StoreCondition::Unavailable;
    std::string m_openReport;
    std::string m_movedAside;
    sqlite3* m_db = nullptr;
    std::vector<std::unique_ptr<Statement>> m_statements;
    int m_depth = 0;
};

// One transaction as a scope: rolled back when left without Commit (an exception inside it).
class SettingsTransaction {
public:
    SettingsTransaction(SettingsStore& store, SettingsAccess access) : m_store(store) { m_store.Begin(access); }
    ~SettingsTransaction()
    {
        if (!m_done)
            m_store.Rollback();
    }
    SettingsTransaction(const SettingsTransaction&) = delete;
    SettingsTransaction& operator=(const SettingsTransaction&) = delete;

    void Commit()
    {
        m_done = true;
        m_store.Commit();
    }

private:
    SettingsStore& m_store;
    bool m_done = false;
};
