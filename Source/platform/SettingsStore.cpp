// The key tree and typed values over SQLite, with the checks that keep a damaged or foreign
// settings file from hurting the program or being lost.
#include "platform/SettingsStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "platform/RegularFile.h"

namespace {

// The schema version this program writes; a file of a larger one is left alone.
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;

const char* const kSchema =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
    "CREATE TABLE vals(key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data, PRIMARY KEY(key, name));"
    "PRAGMA user_version=1;";

// The kept statements, by index. UNION (not UNION ALL) ends the walk even when a hand-edited
// file holds a cycle of parents.
enum StatementIndex {
    kFindChild,
    kInsertKey,
    kQueryValue,
    kSetValue,
    kDeleteValue,
    kListValues,
    kListKeys,
    kDeleteTreeValues,
    kDeleteTreeKeys,
    kStatementCount,
};

const char* const kStatementSql[kStatementCount] = {
    "SELECT id FROM keys WHERE parent=?1 AND name=?2",
    "INSERT INTO keys(parent, name) VALUES(?1, ?2)",
    "SELECT type, data FROM vals WHERE key=?1 AND name=?2",
    // The conflict clause keeps the spelling the value was created with.
    "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data",
    "DELETE FROM vals WHERE key=?1 AND name=?2",
    "SELECT name FROM vals WHERE key=?1 ORDER BY name",
    "SELECT name FROM keys WHERE parent=?1 ORDER BY name",
    "WITH RECURSIVE tree(id) AS (VALUES(?1) UNION SELECT keys.id FROM keys JOIN tree ON keys.parent=tree.id)"
    " DELETE FROM vals WHERE key IN tree",
    "WITH RECURSIVE tree(id) AS (VALUES(?1) UNION SELECT keys.id FROM keys JOIN tree ON keys.parent=tree.id)"
    " DELETE FROM keys WHERE id IN tree",
};

// The operating-system number that a SQLite failure stands for.
uint32_t SystemErrorOf(int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return 32; // in use by another process
    case SQLITE_FULL:
        return 112;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return 5;
    case SQLITE_NOMEM:
        return 8;
    case SQLITE_CANTOPEN:
        return 2;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
        return 13;
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return 87;
    case SQLITE_IOERR:
        return 1117;
    default:
        return 0x80004005;
    }
}

bool IsDamage(int rc)
{
    int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void CheckName(std::string_view name)
{
    // SQLite's NOCASE comparison stops at a NUL byte, so "a\0x" and "a\0y" would be one name.
    if (name.find('\0') != std::string_view::npos)
        throw SettingsStoreError(SQLITE_MISUSE, 87, "a settings name holds a NUL byte");
}

// Calls f(component) for each level of a key path, in order.
template <typename F>
void ForEachLevel(std::string_view path, F f)
{
    if (path.empty())
        return;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        f(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return;
        start = end + 1;
    }
}

// Renames without ever replacing an existing file; 0 or the errno.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace flag: check, then rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// True for a missing or empty file (a new store) and for one that starts like a database.
bool HasDatabaseHeader(const std::string& path)
{
    static constexpr char kMagic[] = "SQLite format 3"; // with its NUL: 16 bytes
    int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return true; // the open that follows reports why
    char head[sizeof kMagic] = {};
    ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    return got == 0 || (got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kMagic, sizeof head) == 0);
}

} // namespace

struct SettingsStore::Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

namespace {

// Resets a kept statement when a call is done with it, whatever way it leaves.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~StatementUse()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* operator*() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
};

// Binds text with its length (NUL bytes kept); an empty text is "", never NULL.
void BindText(sqlite3_stmt* stmt, int index, std::string_view text)
{
    sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Binds ?1 to a key and ?2 to a name, refusing names the store cannot keep apart.
void BindKeyAndName(sqlite3_stmt* stmt, SettingsKeyId key, std::string_view name)
{
    CheckName(name);
    sqlite3_bind_int64(stmt, 1, key);
    BindText(stmt, 2, name);
}

std::string ColumnBytes(sqlite3_stmt* stmt, int column)
{
    // The length comes from the column: stored strings may hold NUL bytes.
    const void* data = sqlite3_column_blob(stmt, column);
    int size = sqlite3_column_bytes(stmt, column);
    if (data == nullptr || size <= 0)
        return {};
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

} // namespace

SettingsStore::SettingsStore(std::string path) : m_path(std::move(path))
{
    Open();
}

SettingsStore::~SettingsStore()
{
    while (m_depth > 0)
        Rollback();
    Disconnect();
}

std::string SettingsStore::GetDefaultPath()
{
    const char* own = std::getenv("QUORVALE_SETTINGS");
    if (own != nullptr && own[0] != '\0')
        return own;
    std::string config = GetXdgConfigHome();
    if (config.empty())
        return {};
    return config + "/Zentrova/Quorvale/settings.sqlite";
}

void SettingsStore::Open()
{
    if (m_path.empty()) {
        m_openReport = "no settings file: the home folder is unknown";
        return;
    }
    size_t slash = m_path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (int error = MakePrivateFolderPath(m_path.substr(0, slash)); error != 0) {
            m_openReport = "cannot make the folder of " + m_path + ": " + std::strerror(error);
            return;
        }
    }
    bool recovered = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string why;
        struct stat st {};
        Verdict verdict = Verdict::Failed;
        if (::stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            verdict = Verdict::Damaged;
            why = "not a regular file";
        } else if (!HasDatabaseHeader(m_path)) {
            // Told apart before SQLite opens it, which could drop the companion files.
            verdict = Verdict::Damaged;
            why = "not a database";
        } else if (Connect(why)) {
            verdict = CheckAndPrepare(why);
        }
        if (verdict == Verdict::Good) {
            m_condition = recovered ? StoreCondition::Recovered : StoreCondition::Ready;
            return;
        }
        Disconnect();
        if (verdict == Verdict::Newer) {
            m_condition = StoreCondition::Newer;
            m_openReport = "the settings file " + m_path + " is of a newer version (" + why +
                           "); it is left as it is and nothing is saved";
            return;
        }
        if (verdict == Verdict::Failed || attempt > 0) {
            m_condition = StoreCondition::Unavailable;
            AddReport("cannot open the settings file " + m_path + ": " + why);
            return;
        }
        std::string moveWhy;
        if (!MoveAside(moveWhy)) {
            m_condition = StoreCondition::Unavailable;
            m_openReport = "the settings file " + m_path + " is damaged (" + why + ") and cannot be moved aside: " + moveWhy;
            return;
        }
        m_openReport = "the settings file " + m_path + " is damaged (" + why + "); it was moved to " + m_movedAside +
                       " and a new one made";
        recovered = true;
    }
}

bool SettingsStore::Connect(std::string& why)
{
    // Made here so that it gets mode 0600; SQLite gives its -wal and -shm files the same mode.
    int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST) {
        why = std::strerror(errno);
        return false;
    }
    int rc = sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        why = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        Disconnect();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    return true;
}

SettingsStore::Verdict SettingsStore::CheckAndPrepare(std::string& why)
{
    // Runs one statement; its first column as an integer or text through the out-values.
    auto query = [&](const char* sql, int64_t* number, std::string* text) -> int {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                if (number)
                    *number = sqlite3_column_int64(stmt, 0);
                if (text)
                    *text = ColumnBytes(stmt, 0);
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK)
            why = sqlite3_errmsg(m_db);
        sqlite3_finalize(stmt);
        return rc;
    };
    auto failed = [&](int rc) { return IsDamage(rc) ? Verdict::Damaged : Verdict::Failed; };

    int64_t version = 0;
    if (int rc = query("PRAGMA user_version", &version, nullptr); rc != SQLITE_OK)
        return failed(rc);
    if (version > kSchemaVersion) {
        why = "schema version " + std::to_string(version);
        return Verdict::Newer;
    }
    if (version == 0) {
        // A new (empty) file gets the schema; one holding anything else is not ours. Checked
        // again under the write lock, in case another process is making it at this moment.
        if (int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            why = sqlite3_errmsg(m_db);
            return failed(rc);
        }
        int64_t objects = 0;
        int rc = query("PRAGMA user_version", &version, nullptr);
        if (rc == SQLITE_OK)
            rc = query("SELECT count(*) FROM sqlite_schema", &objects, nullptr);
        if (rc == SQLITE_OK && version == 0 && objects == 0) {
            rc = sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                why = sqlite3_errmsg(m_db);
            version = kSchemaVersion;
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                why = sqlite3_errmsg(m_db);
        }
        if (rc != SQLITE_OK) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return failed(rc);
        }
        if (version == 0 && objects > 0) {
            why = "not a settings file";
            return Verdict::Damaged;
        }
        if (version > kSchemaVersion) {
            why = "schema version " + std::to_string(version);
            return Verdict::Newer;
        }
    }
    if (version != kSchemaVersion) {
        why = "schema version " + std::to_string(version);
        return Verdict::Damaged;
    }
    std::string check;
    if (int rc = query("PRAGMA quick_check", nullptr, &check); rc != SQLITE_OK)
        return failed(rc);
    if (check != "ok") {
        why = "integrity check: " + check;
        return Verdict::Damaged;
    }

    m_statements.clear();
    for (const char* sql : kStatementSql) {
        auto statement = std::make_unique<Statement>();
        int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement->stmt, nullptr);
        if (rc != SQLITE_OK) {
            // The tables or columns are not ours: a foreign file that took our version number.
            why = sqlite3_errmsg(m_db);
            m_statements.clear();
            return (rc & 0xFF) == SQLITE_ERROR ? Verdict::Damaged : failed(rc);
        }
        m_statements.push_back(std::move(statement));
    }
    // Only now: switching the journal writes to the file.
    Configure();
    return Verdict::Good;
}

void SettingsStore::Configure()
{
    // Readers never wait for the writer in write-ahead-log mode. Some network file systems
    // cannot give it; the rollback journal stays then.
    sqlite3_stmt* stmt = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        mode = ColumnBytes(stmt, 0);
    sqlite3_finalize(stmt);
    if (mode != "wal")
        AddReport("no write-ahead log for " + m_path + ", the journal stays");
    sqlite3_exec(m_db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

void SettingsStore::AddReport(const std::string& text)
{
    if (!m_openReport.empty())
        m_openReport += "; ";
    m_openReport += text;
}

void SettingsStore::Disconnect()
{
    m_statements.clear();
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_depth = 0;
}

bool SettingsStore::MoveAside(std::string& why)
{
    // A name that says when and why; nothing is deleted, and an earlier one is never replaced.
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = m_path + ".damaged-" + stamp;
    for (int n = 0; n < 1000; ++n) {
        std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        int error = RenameNoReplace(m_path, target);
        if (error == EEXIST)
            continue;
        if (error != 0) {
            why = std::strerror(error);
            return false;
        }
        m_movedAside = target;
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            // Kept with the file they belong to: replayed into a new file they would damage it.
            RenameNoReplace(m_path + suffix, target + suffix);
        }
        return true;
    }
    why = "no free name";
    return false;
}

void SettingsStore::CheckUsable() const
{
    if (m_db == nullptr) {
        uint32_t error = m_condition == StoreCondition::Newer ? 5 : 2;
        throw SettingsStoreError(SQLITE_CANTOPEN, error, "the settings store is not open: " + m_openReport);
    }
}

void SettingsStore::Fail(int rc, const char* doing) const
{
    std::string text = std::string(doing) + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    throw SettingsStoreError(rc, SystemErrorOf(rc), text);
}

void SettingsStore::Exec(const char* sql, const char* doing)
{
    CheckUsable();
    if (int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
        Fail(rc, doing);
}

sqlite3_stmt* SettingsStore::Prepared(int which)
{
    CheckUsable();
    return m_statements[static_cast<size_t>(which)]->stmt;
}

std::optional<SettingsKeyId> SettingsStore::FindChild(SettingsKeyId parent, std::string_view name)
{
    StatementUse use(Prepared(kFindChild));
    BindKeyAndName(*use, parent, name);
    int rc = sqlite3_step(*use);
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(*use, 0);
    if (rc != SQLITE_DONE)
        Fail(rc, "finding a settings key");
    return std::nullopt;
}

std::optional<SettingsKeyId> SettingsStore::FindKey(std::string_view path, SettingsKeyId base)
{
    CheckUsable();
    std::optional<SettingsKeyId> key = base;
    ForEachLevel(path, [&](std::string_view name) {
        if (key)
            key = FindChild(*key, name);
    });
    return key;
}

SettingsKeyId SettingsStore::CreateKey(std::string_view path, KeyDisposition* disposition, SettingsKeyId base)
{
    CheckUsable();
    SettingsTransaction transaction(*this, SettingsAccess::Write);
    SettingsKeyId key = base;
    KeyDisposition last = KeyDisposition::Existed;
    ForEachLevel(path, [&](std::string_view name) {
        if (std::optional<SettingsKeyId> child = FindChild(key, name)) {
            key = *child;
            last = KeyDisposition::Existed;
            return;
        }
        StatementUse use(Prepared(kInsertKey));
        BindKeyAndName(*use, key, name);
        if (int rc = sqlite3_step(*use); rc != SQLITE_DONE)
            Fail(rc, "creating a settings key");
        key = sqlite3_last_insert_rowid(m_db);
        last = KeyDisposition::Created;
    });
    transaction.Commit();
    if (disposition)
        *disposition = last;
    return key;
}

bool SettingsStore::DeleteKeyTree(std::string_view path, SettingsKeyId base)
{
    CheckUsable();
    SettingsTransaction transaction(*this, SettingsAccess::Write);
    std::optional<SettingsKeyId> key = FindKey(path, base);
    if (!key)
        return false;
    if (*key == kRootKey)
        throw SettingsStoreError(SQLITE_MISUSE, 87, "the root of the settings cannot be deleted");
    // Values first, explicitly: the result must not depend on the foreign-key setting.
    for (int which : {kDeleteTreeValues, kDeleteTreeKeys}) {
        StatementUse use(Prepared(which));
        sqlite3_bind_int64(*use, 1, *key);
        if (int rc = sqlite3_step(*use); rc != SQLITE_DONE)
            Fail(rc, "deleting a settings key");
    }
    transaction.Commit();
    return true;
}

std::optional<StoredValue> SettingsStore::QueryValue(SettingsKeyId key, std::string_view name)
{
    StatementUse use(Prepared(kQueryValue));
    BindKeyAndName(*use, key, name);
    int rc = sqlite3_step(*use);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        Fail(rc, "reading a setting");

    StoredValue value;
    int64_t type = sqlite3_column_type(*use, 0) == SQLITE_INTEGER ? sqlite3_column_int64(*use, 0) : -1;
    if (type == kSettingDword) {
        // Hand-written numbers: -1 is the same 32 bits as 4294967295; anything wider is no DWORD.
        if (sqlite3_column_type(*use, 1) == SQLITE_INTEGER) {
            int64_t number = sqlite3_column_int64(*use, 1);
            if (number >= INT32_MIN && number <= UINT32_MAX) {
                value.type = kSettingDword;
                value.dword = static_cast<uint32_t>(number);
            }
        }
    } else if (type > 0 && type <= UINT32_MAX) {
        value.type = static_cast<uint32_t>(type);
        value.bytes = ColumnBytes(*use, 1);
    }
    return value;
}

void SettingsStore::SetValue(SettingsKeyId key, std::string_view name, uint32_t type,
                             std::variant<uint32_t, std::string_view> data)
{
    if (key == kRootKey)
        throw SettingsStoreError(SQLITE_MISUSE, 87, "the root of the settings holds no values");
    StatementUse use(Prepared(kSetValue));
    BindKeyAndName(*use, key, name);
    sqlite3_bind_int64(*use, 3, type);
    if (const uint32_t* number = std::get_if<uint32_t>(&data))
        sqlite3_bind_int64(*use, 4, *number);
    else
        BindText(*use, 4, std::get<std::string_view>(data));
    if (int rc = sqlite3_step(*use); rc != SQLITE_DONE)
        Fail(rc, "writing a setting");
}

void SettingsStore::SetDword(SettingsKeyId key, std::string_view name, uint32_t value)
{
    SetValue(key, name, kSettingDword, value);
}

void SettingsStore::SetString(SettingsKeyId key, std::string_view name, std::string_view value)
{
    // The bytes go in as they are, embedded NULs included; the length travels with them.
    SetValue(key, name, kSettingString, value);
}

bool SettingsStore::DeleteValue(SettingsKeyId key, std::string_view name)
{
    StatementUse use(Prepared(kDeleteValue));
    BindKeyAndName(*use, key, name);
    if (int rc = sqlite3_step(*use); rc != SQLITE_DONE)
        Fail(rc, "deleting a setting");
    return sqlite3_changes(m_db) > 0;
}

std::vector<std::string> SettingsStore::ListNames(int which, SettingsKeyId key)
{
    StatementUse use(Prepared(which));
    sqlite3_bind_int64(*use, 1, key);
    std::vector<std::string> names;
    int rc;
    while ((rc = sqlite3_step(*use)) == SQLITE_ROW)
        names.push_back(ColumnBytes(*use, 0));
    if (rc != SQLITE_DONE)
        Fail(rc, "listing settings");
    return names;
}

std::vector<std::string> SettingsStore::ListValueNames(SettingsKeyId key)
{
    return ListNames(kListValues, key);
}

std::vector<std::string> SettingsStore::ListSubKeyNames(SettingsKeyId key)
{
    return ListNames(kListKeys, key);
}

void SettingsStore::Begin(SettingsAccess access)
{
    if (m_depth == 0)
        Exec(access == SettingsAccess::Write ? "BEGIN IMMEDIATE" : "BEGIN", "starting a settings transaction");
    else
        Exec("SAVEPOINT nested", "starting a settings transaction");
    ++m_depth;
}

void SettingsStore::Commit()
{
    if (m_depth == 0)
        throw SettingsStoreError(SQLITE_MISUSE, 87, "no settings transaction to commit");
    if (m_depth > 1) {
        --m_depth;
        Exec("RELEASE nested", "ending a settings transaction");
        return;
    }
    // A full disk or an I/O error may already have rolled everything back.
    if (sqlite3_get_autocommit(m_db)) {
        m_depth = 0;
        throw SettingsStoreError(SQLITE_ABORT, SystemErrorOf(SQLITE_IOERR),
                                 "the settings transaction was rolled back after an error");
    }
    int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = std::string("saving the settings: ") + sqlite3_errmsg(m_db);
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_depth = 0;
        throw SettingsStoreError(rc, SystemErrorOf(rc), text);
    }
    m_depth = 0;
}

void SettingsStore::Rollback() noexcept
{
    if (m_depth == 0 || m_db == nullptr)
        return;
    if (m_depth > 1) {
        --m_depth;
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK TO nested; RELEASE nested", nullptr, nullptr, nullptr);
        return;
    }
    m_depth = 0;
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}
