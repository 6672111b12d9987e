// The settings store: names and types, the key tree, transactions between two connections,
// and what happens to damaged, foreign and newer files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/SettingsStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs SQL on the file through a connection of its own: what a user editing it by hand does.
void RawSql(const std::string& path, const std::string& sql)
{
    // Works on the file with sqlite3 directly, bypassing the store. Tests use it to plant rows and
    // schemas the store would never write itself.
    sqlite3* db = nullptr;
    // sqlite3_open creates the file when it is absent; the foreign-schema cases rely on this.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    // Keeps only the permission bits, so results compare directly with 0600 and 0700. A missing
    // path gives 0.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    TempDir m_dir;
    // The store sits three folders below conf, so NewStoreIsPrivate can check the modes of the
    // folders the store creates.
    std::string m_path = m_dir / "conf/Zentrova/Quorvale/settings.sqlite";
};

} // namespace

TEST_F(SettingsStoreTest, DefaultPathFollowsTheEnvironment)
{
    struct Case {
        const char* own;
        const char* config;
        const char* home;
        std::string expected;
    };
    // In the cases, the store's own variable wins when set and non-empty. Otherwise an absolute
    // XDG_CONFIG_HOME is used, with a trailing slash not doubled. A relative or unset one falls
    // back to HOME/.config.
    const Case cases[] = {
        {"/x/s.sqlite", "/c", "/h", "/x/s.sqlite"},
        {nullptr, "/c", "/h", "/c/Zentrova/Quorvale/settings.sqlite"},
        {"", "/c/", "/h", "/c/Zentrova/Quorvale/settings.sqlite"},
        {nullptr, "relative", "/h", "/h/.config/Zentrova/Quorvale/settings.sqlite"},
        {nullptr, nullptr, "/h", "/h/.config/Zentrova/Quorvale/settings.sqlite"},
    };
    for (const Case& c : cases) {
        ScopedEnv own("QUORVALE_SETTINGS", c.own);
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(SettingsStore::GetDefaultPath(), c.expected);
    }
}

TEST_F(SettingsStoreTest, NewStoreIsPrivate)
{
    SettingsStore store(m_path);
    ASSERT_EQ(store.GetCondition(), StoreCondition::Ready) << store.GetOpenReport();
    EXPECT_TRUE(store.IsUsable());
    // The new file is owner-only (0600), and every folder the store created is 0700, up to conf.
    EXPECT_EQ(ModeOf(m_path), 0600u);
    EXPECT_EQ(ModeOf(m_dir / "conf/Zentrova/Quorvale"), 0700u);
    EXPECT_EQ(ModeOf(m_dir / "conf"), 0700u);
    // A write makes the write-ahead log appear, so its mode can be checked.
    store.SetDword(store.CreateKey("Software"), "x", 1);
    // The write-ahead log exists while the store is open and has the file's mode.
    EXPECT_EQ(ModeOf(m_path + "-wal"), 0600u);
    // An empty report means nothing went wrong or was recovered on open.
    EXPECT_EQ(store.GetOpenReport(), "");
}

TEST_F(SettingsStoreTest, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling)
{
    SettingsStore store(m_path);
    // Starts as Existed, so the check below proves that CreateKey writes Created.
    KeyDisposition made = KeyDisposition::Existed;
    SettingsKeyId key = store.CreateKey("Software\\Zentrova\\Quorvale 3.0", &made);
    EXPECT_EQ(made, KeyDisposition::Created);
    // Path parts are split at backslashes and compared without ASCII case, so the same id comes
    // back.
    EXPECT_EQ(store.CreateKey("SOFTWARE\\zentrova\\QUORVALE 3.0", &made), key);
    EXPECT_EQ(made, KeyDisposition::Existed);

    store.SetDword(key, "PageTimeout", 30000);
    // Writing under another spelling updates the same value; the listing keeps the first spelling.
    store.SetDword(key, "PAGETIMEOUT", 40000);
    EXPECT_EQ(store.QueryValue(key, "pagetimeout")->AsDword(), 40000u);
    EXPECT_EQ(store.ListValueNames(key), std::vector<std::string>{"PageTimeout"});

    store.CreateKey("Software\\Zentrova\\Quorvale 3.0\\Sites\\http___h_x");
    std::optional<SettingsKeyId> upper = store.FindKey("SOFTWARE\\ZENTROVA\\QUORVALE 3.0\\SITES\\HTTP___H_X");
    ASSERT_TRUE(upper);
    // With a base key, FindKey resolves the path relative to that key.
    EXPECT_EQ(store.FindKey("Sites\\http___h_x", key), upper);
    EXPECT_EQ(store.ListSubKeyNames(*store.FindKey("software\\zentrova\\quorvale 3.0\\sites")),
              std::vector<std::string>{"http___h_x"});

    // Only ASCII letters fold: other bytes must match exactly.
    SettingsKeyId names = store.CreateKey("names");
    store.SetString(names, "\xC3\xA9t\xC3\xA9", "lower");
    // This spelling differs from the stored name both outside ASCII and in the letter T, and is
    // not found. The next one differs only in T and is found.
    EXPECT_FALSE(store.QueryValue(names, "\xC3\x89T\xC3\x89"));
    EXPECT_EQ(*store.QueryValue(names, "\xC3\xA9T\xC3\xA9")->AsString(), "lower");
}

TEST_F(SettingsStoreTest, ValuesKeepTheirTypeAndBytes)
{
    SettingsStore store(m_path);
    SettingsKeyId key = store.CreateKey("k");
    const std::string nul("a\0b\0", 4);
    const std::string big(100 * 1024, 'x');
    // Bytes that are not valid UTF-8 must come back unchanged.
    const std::string invalid = "\xFF\xC3(";
    struct Case {
        std::string name;
        std::optional<uint32_t> dword;
        std::string text;
    };
    // Dwords cover the extremes 0xFFFFFFFF and 0. Strings cover the empty name, embedded NULs, 100
    // KiB, empty text and a backslash in a value name. One name with SQL quoting and comment
    // syntax must be stored as plain text.
    const Case cases[] = {
        {"minus one", 0xFFFFFFFFu, ""},
        {"zero", 0u, ""},
        {"", std::nullopt, "the empty name"},
        {"nul", std::nullopt, nul},
        {"big", std::nullopt, big},
        {"invalid", std::nullopt, invalid},
        {"empty", std::nullopt, ""},
        {"back\\slash", std::nullopt, "a value name is never split"},
        {"x'); DROP TABLE vals;--", 7u, ""},
    };
    for (const Case& c : cases) {
        if (c.dword)
            store.SetDword(key, c.name, *c.dword);
        else
            store.SetString(key, c.name, c.text);
    }
    for (const Case& c : cases) {
        std::optional<StoredValue> value = store.QueryValue(key, c.name);
        ASSERT_TRUE(value) << c.name;
        if (c.dword) {
            EXPECT_EQ(value->AsDword(), c.dword) << c.name;
            // Each value has one type: a dword has no string, and a string has no dword.
            EXPECT_EQ(value->AsString(), nullptr) << c.name;
        } else {
            ASSERT_NE(value->AsString(), nullptr) << c.name;
            EXPECT_EQ(*value->AsString(), c.text) << c.name;
            EXPECT_FALSE(value->AsDword()) << c.name;
        }
    }
    // The dword is stored unsigned; cast to int32_t, 0xFFFFFFFF reads as -1.
    EXPECT_EQ(static_cast<int32_t>(*store.QueryValue(key, "minus one")->AsDword()), -1);
    // A value changes its type when written with another.
    store.SetString(key, "zero", "now a string");
    EXPECT_FALSE(store.QueryValue(key, "zero")->AsDword());
    // The value named back\slash created no key k\back.
    EXPECT_FALSE(store.KeyExists("k\\back"));

    // Deletion also ignores case and reports whether a value was removed, so the second delete
    // returns false.
    EXPECT_TRUE(store.DeleteValue(key, "NUL"));
    EXPECT_FALSE(store.DeleteValue(key, "nul"));
    EXPECT_FALSE(store.QueryValue(key, "nul"));
    EXPECT_FALSE(store.QueryValue(key, "absent"));
}

TEST_F(SettingsStoreTest, HandWrittenValuesOfOtherShapesAreNotMistaken)
{
    {
        SettingsStore store(m_path);
        // Opening once creates the schema and key k; the rows below use key id 1 for it.
        store.CreateKey("k");
    }
    // Each row holds a key id, a name, a type number and data. SQLite's column typing lets the
    // data be of any kind, including kinds the store never writes.
    RawSql(m_path, "INSERT INTO vals VALUES(1, 'neg', 4, -1);"
                   "INSERT INTO vals VALUES(1, 'wide', 4, 4294967296);"
                   "INSERT INTO vals VALUES(1, 'low', 4, -2147483649);"
                   "INSERT INTO vals VALUES(1, 'text', 4, '12');"
                   "INSERT INTO vals VALUES(1, 'binary', 3, x'0001');"
                   "INSERT INTO vals VALUES(1, 'number string', 1, 42);"
                   "INSERT INTO vals VALUES(1, 'null string', 1, NULL);"
                   "INSERT INTO vals VALUES(1, 'bad type', 'x', 'y');");
    SettingsStore store(m_path);
    SettingsKeyId key = *store.FindKey("k");
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t dword;
        std::string bytes;
    };
    // A type 4 row reads as a dword only when its data is an integer that fits 32 bits, signed or
    // unsigned. So -1 gives 0xFFFFFFFF, while 4294967296, -2147483649 and the text '12' give
    // kSettingNone. A type 1 row is a string even when holding an integer, and NULL gives an empty
    // string. Type 3 keeps its number and raw bytes. A non-numeric type gives kSettingNone.
    const Case cases[] = {
        {"neg", kSettingDword, 0xFFFFFFFFu, ""},
        {"wide", kSettingNone, 0, ""},
        {"low", kSettingNone, 0, ""},
        {"text", kSettingNone, 0, ""},
        {"binary", 3, 0, std::string("\0\1", 2)},
        {"number string", kSettingString, 0, "42"},
        {"null string", kSettingString, 0, ""},
        {"bad type", kSettingNone, 0, ""},
    };
    for (const Case& c : cases) {
        std::optional<StoredValue> value = store.QueryValue(key, c.name);
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(value->type, c.type) << c.name;
        EXPECT_EQ(value->dword, c.dword) << c.name;
        EXPECT_EQ(value->bytes, c.bytes) << c.name;
    }
}

TEST_F(SettingsStoreTest, KeysExistApartFromTheirValues)
{
    SettingsStore store(m_path);
    SettingsKeyId empty = store.CreateKey("a\\empty");
    EXPECT_TRUE(store.KeyExists("A\\Empty"));
    // A key with no values still exists.
    EXPECT_TRUE(store.ListValueNames(empty).empty());
    EXPECT_FALSE(store.KeyExists("a\\missing"));
    EXPECT_FALSE(store.KeyExists("missing\\empty"));
    // The empty path names the root key.
    EXPECT_TRUE(store.KeyExists(""));
    // Names hold any text but a NUL byte; the root holds no values.
    EXPECT_THROW(store.CreateKey(std::string("a\0b", 3)), SettingsStoreError);
    EXPECT_THROW(store.SetDword(empty, std::string("\0", 1), 1), SettingsStoreError);
    // The root takes no values and cannot be deleted; both attempts throw SettingsStoreError.
    EXPECT_THROW(store.SetDword(kRootKey, "x", 1), SettingsStoreError);
    EXPECT_THROW(store.DeleteKeyTree(""), SettingsStoreError);
}

TEST_F(SettingsStoreTest, TreesAreDeletedByIdentityNotByPattern)
{
    SettingsStore store(m_path);
    // The keys cover LIKE wildcards (_ and %), the near-prefix a_b2, a case variant of a_b with
    // children, and quoted SQL text. Deleting a_b must remove only a_b and the keys below it.
    const char* const keys[] = {"Sites\\a_b", "Sites\\axb", "Sites\\a%b", "Sites\\a_b2", "Sites\\A_B\\deeper\\still",
                                "Sites\\x'); DROP TABLE vals;--"};
    for (const char* path : keys)
        store.SetString(store.CreateKey(path), "v", path);

    // Deletion ignores case and returns true only when something was removed, so the second call
    // finds nothing.
    EXPECT_TRUE(store.DeleteKeyTree("sites\\a_b"));
    EXPECT_FALSE(store.DeleteKeyTree("Sites\\a_b"));
    EXPECT_FALSE(store.KeyExists("Sites\\a_b\\deeper"));
    for (const char* path : {"Sites\\axb", "Sites\\a%b", "Sites\\a_b2", "Sites\\x'); DROP TABLE vals;--"}) {
        std::optional<SettingsKeyId> key = store.FindKey(path);
        ASSERT_TRUE(key) << path;
        EXPECT_EQ(*store.QueryValue(*key, "v")->AsString(), path);
    }
    // No value is left behind without its key.
    {
        // A second connection reads the result from the file: four of the five sites remain.
        SettingsStore other(m_path);
        EXPECT_EQ(other.ListSubKeyNames(*other.FindKey("Sites")).size(), 4u);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Counts value rows whose key id no longer exists in keys. Zero means the deleted subtree took
    // its values with it.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM vals WHERE key NOT IN (SELECT id FROM keys)", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(SettingsStoreTest, TransactionsCommitOrRollBackAsAWhole)
{
    SettingsStore store(m_path);
    SettingsKeyId key = store.CreateKey("k");
    store.SetDword(key, "kept", 1);

    try {
        // The exception leaves the scope without Commit, and the transaction rolls back both
        // writes.
        SettingsTransaction transaction(store, SettingsAccess::Write);
        store.SetDword(key, "kept", 2);
        store.SetDword(key, "new", 2);
        throw std::runtime_error("half-way");
    } catch (const std::runtime_error&) {
    }
    // Depth 0 shows the failed transaction did not stay open.
    EXPECT_EQ(store.GetTransactionDepth(), 0);
    EXPECT_EQ(store.QueryValue(key, "kept")->AsDword(), 1u);
    EXPECT_FALSE(store.QueryValue(key, "new"));

    {
        SettingsTransaction outer(store, SettingsAccess::Write);
        store.SetDword(key, "outer", 1);
        {
            SettingsTransaction inner(store, SettingsAccess::Write);
            store.SetDword(key, "inner", 1);
        } // left without commit: only the inner part is undone
        {
            // A Read transaction can nest inside a Write one and sees the outer one's uncommitted
            // value.
            SettingsTransaction inner(store, SettingsAccess::Read);
            EXPECT_TRUE(store.QueryValue(key, "outer"));
            inner.Commit();
        }
        outer.Commit();
    }
    EXPECT_TRUE(store.QueryValue(key, "outer"));
    EXPECT_FALSE(store.QueryValue(key, "inner"));
    // Commit with no transaction open throws.
    EXPECT_THROW(store.Commit(), SettingsStoreError);
}

TEST_F(SettingsStoreTest, TwoConnectionsKeepEachOthersValues)
{
    SettingsStore a(m_path);
    // Two stores on one file act as two separate connections.
    SettingsStore b(m_path);
    SettingsKeyId keyA = a.CreateKey("Software\\Q");
    a.SetDword(keyA, "PageTimeout", 1);
    a.SetDword(keyA, "PageDelay", 1);

    SettingsKeyId keyB = *b.FindKey("software\\q");
    std::atomic<bool> holding = false;
    std::thread writer([&] {
        SettingsTransaction transaction(b, SettingsAccess::Write);
        b.SetDword(keyB, "PageTimeout", 2);
        b.SetDword(b.CreateKey("Software\\Q\\Sites\\s"), "x", 2);
        // Set once b's write transaction holds its writes, so a's transaction below starts while
        // the file is locked.
        holding = true;
        // The lock is held for 200 ms, long enough for a's write to run into it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        transaction.Commit();
    });
    while (!holding)
        std::this_thread::yield();
    // Waits for the other writer instead of failing.
    {
        SettingsTransaction transaction(a, SettingsAccess::Write);
        a.SetDword(keyA, "PageDelay", 3);
        transaction.Commit();
    }
    writer.join();

    SettingsStore check(m_path);
    SettingsKeyId key = *check.FindKey("Software\\Q");
    // Each connection kept the other's write: PageTimeout from b and PageDelay from a. Neither
    // overwrote the other with a value it had read earlier.
    EXPECT_EQ(check.QueryValue(key, "PageTimeout")->AsDword(), 2u);
    EXPECT_EQ(check.QueryValue(key, "PageDelay")->AsDword(), 3u);
    EXPECT_TRUE(check.KeyExists("Software\\Q\\Sites\\s"));
}

// Damaged, foreign and newer files: never a crash, never a loss.
TEST_F(SettingsStoreTest, DamagedOrForeignFilesAreMovedAsideAndReplaced)
{
    std::string valid;
    {
        TempDir seed;
        std::string path = seed / "s.sqlite";
        {
            SettingsStore store(path);
            SettingsKeyId key = store.CreateKey("Software\\Zentrova\\Quorvale 3.0");
            // 200 values of 100 bytes spread over several pages. The size check below confirms it,
            // so truncating at 5000 bytes cuts a real database.
            for (int i = 0; i < 200; ++i)
                store.SetString(key, "v" + std::to_string(i), std::string(100, 'a' + i % 26));
        }
        valid = ReadFile(path);
        ASSERT_GT(valid.size(), 8192u);
    }
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
    };
    // In the cases, a table named keys together with user_version 1 is not enough for a file to
    // count as a store.
    const Case cases[] = {
        {"garbage", [](const std::string& p) { std::ofstream(p) << "this is no database at all, just text\n"; }},
        {"truncated", [&](const std::string& p) { std::ofstream(p, std::ios::binary) << valid.substr(0, 5000); }},
        {"bad header", [&](const std::string& p) {
             std::string bytes = valid;
             // Changing the first byte breaks SQLite's file header.
             bytes[0] = 'X';
             std::ofstream(p, std::ios::binary) << bytes;
         }},
        {"foreign schema", [](const std::string& p) { RawSql(p, "CREATE TABLE other(a, b); INSERT INTO other VALUES(1, 2);"); }},
        {"foreign with our version", [](const std::string& p) { RawSql(p, "CREATE TABLE keys(a); PRAGMA user_version=1;"); }},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir / "settings.sqlite";
        c.make(path);
        // A folder has no bytes to compare, so before stays empty and the content check is
        // skipped.
        std::string before = fs::is_regular_file(path) ? ReadFile(path) : "";
        SettingsStore store(path);
        EXPECT_EQ(store.GetCondition(), StoreCondition::Recovered) << c.what << ": " << store.GetOpenReport();
        EXPECT_NE(store.GetOpenReport().find("damaged"), std::string::npos) << c.what;
        // The damaged file is moved aside with its exact bytes, and a new store is made in its
        // place.
        ASSERT_FALSE(store.GetMovedAsidePath().empty()) << c.what;
        EXPECT_TRUE(fs::exists(store.GetMovedAsidePath())) << c.what;
        if (!before.empty()) {
            EXPECT_TRUE(ReadFile(store.GetMovedAsidePath()) == before) << c.what;
        }
        // The new store works.
        store.SetDword(store.CreateKey("k"), "v", 5);
        EXPECT_EQ(store.QueryValue(*store.FindKey("k"), "v")->AsDword(), 5u) << c.what;
    }
}

TEST_F(SettingsStoreTest, EmptyFileIsANewStore)
{
    fs::create_directories(fs::path(m_path).parent_path());
    // SQLite treats a zero-length file as an empty database, so the file is used as it is and
    // nothing is moved aside.
    std::ofstream(m_path).close();
    SettingsStore store(m_path);
    EXPECT_EQ(store.GetCondition(), StoreCondition::Ready) << store.GetOpenReport();
    EXPECT_TRUE(store.GetMovedAsidePath().empty());
}

TEST_F(SettingsStoreTest, CompanionFilesMoveWithTheDamagedFile)
{
    fs::create_directories(fs::path(m_path).parent_path());
    std::string firstMoved;
    for (int round = 0; round < 2; ++round) {
        // Removes the previous round's files so each round starts with a fresh set of three.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(m_path + suffix);
        std::ofstream(m_path) << "garbage that is no database " << round;
        std::ofstream(m_path + "-wal") << "wal" << round;
        std::ofstream(m_path + "-shm") << "shm" << round;
        SettingsStore store(m_path);
        ASSERT_EQ(store.GetCondition(), StoreCondition::Recovered) << store.GetOpenReport();
        std::string moved = store.GetMovedAsidePath();
        // The -wal and -shm files move with the database, under the moved-aside name plus the same
        // suffix.
        EXPECT_EQ(ReadFile(moved + "-wal"), "wal" + std::to_string(round));
        EXPECT_EQ(ReadFile(moved + "-shm"), "shm" + std::to_string(round));
        // A second damaged file, within the same second or not, never replaces the first.
        if (round == 0)
            firstMoved = moved;
        else
            EXPECT_NE(moved, firstMoved);
    }
    // After the second recovery, the first moved-aside file still holds round 0's bytes.
    EXPECT_EQ(ReadFile(firstMoved), "garbage that is no database 0");
}

TEST_F(SettingsStoreTest, NewerFileIsLeftUntouched)
{
    {
        SettingsStore store(m_path);
        store.SetDword(store.CreateKey("k"), "v", 1);
    }
    // A user_version above what the store knows marks the file as newer.
    RawSql(m_path, "PRAGMA user_version=99;");
    std::string before = ReadFile(m_path);
    {
        SettingsStore store(m_path);
        EXPECT_EQ(store.GetCondition(), StoreCondition::Newer);
        EXPECT_FALSE(store.IsUsable());
        // A newer file refuses reads as well as writes.
        EXPECT_THROW(store.FindKey("k"), SettingsStoreError);
        try {
            store.CreateKey("k");
            ADD_FAILURE() << "wrote into a newer file";
        } catch (const SettingsStoreError& e) {
            EXPECT_EQ(e.GetSystemError(), 5u);
        }
    }
    // The file keeps every byte and no write-ahead log appears.
    EXPECT_TRUE(ReadFile(m_path) == before);
    EXPECT_FALSE(fs::exists(m_path + "-wal"));
}

TEST_F(SettingsStoreTest, UnopenableStoreFailsEveryOperation)
{
    // Write makes a regular file. Using it as the store's folder makes the path impossible to
    // create.
    std::string blocker = m_dir.Write("file");
    SettingsStore store(blocker + "/settings.sqlite");
    EXPECT_EQ(store.GetCondition(), StoreCondition::Unavailable);
    EXPECT_FALSE(store.GetOpenReport().empty());
    EXPECT_THROW(store.CreateKey("k"), SettingsStoreError);
    EXPECT_THROW(store.Begin(SettingsAccess::Read), SettingsStoreError);
    // The blocking file keeps its content, so the store neither replaced nor moved it.
    EXPECT_EQ(ReadFile(blocker), "x");
}

TEST_F(SettingsStoreTest, ReadOnlyStoreFailsWritesWhole)
{
    // Root ignores permission bits, so the read-only setup would not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes through file modes";
    {
        SettingsStore store(m_path);
        store.SetDword(store.CreateKey("k"), "v", 1);
    }
    const fs::path folder = fs::path(m_path).parent_path();
    struct Case {
        const char* what;
        bool folderWritable;
    };
    const Case cases[] = {{"read-only file", true}, {"read-only file and folder", false}};
    for (const Case& c : cases) {
        fs::permissions(m_path, fs::perms::owner_read);
        if (!c.folderWritable)
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        {
            SettingsStore store(m_path);
            // Reading may work or not: a read-only folder that lacks the log's index file
            // cannot give one. It is never taken for damage.
            if (store.IsUsable()) {
                SettingsKeyId key = *store.FindKey("k");
                EXPECT_EQ(store.QueryValue(key, "v")->AsDword(), 1u) << c.what;
            }
            // Both writes must fail together. After the error no transaction is left open, and the
            // file was not moved aside as damaged.
            EXPECT_THROW(
                {
                    SettingsTransaction transaction(store, SettingsAccess::Write);
                    store.SetDword(store.CreateKey("k"), "v", 2);
                    store.SetDword(store.CreateKey("k"), "w", 2);
                    transaction.Commit();
                },
                SettingsStoreError)
                << c.what;
            EXPECT_EQ(store.GetTransactionDepth(), 0) << c.what;
            EXPECT_TRUE(store.GetMovedAsidePath().empty()) << c.what;
        }
        // Permissions are restored before reopening, so the check reads the file as the failed
        // attempt left it: v still 1 and no w.
        fs::permissions(folder, fs::perms::owner_all);
        fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_write);
        SettingsStore store(m_path);
        SettingsKeyId key = *store.FindKey("k");
        EXPECT_EQ(store.QueryValue(key, "v")->AsDword(), 1u) << c.what;
        EXPECT_FALSE(store.QueryValue(key, "w")) << c.what;
    }
}

// Single damaged bytes and cuts anywhere in a valid file: the store either opens it and every
// operation works or fails with its own error, or moves it aside intact.
TEST_F(SettingsStoreTest, CorruptedFilesNeverCrashOrLoseTheOriginal)
{
    TempDir seed;
    std::string seedPath = seed / "s.sqlite";
    {
        SettingsStore store(seedPath);
        // 20 sites of 20 values spread the data over many pages, so random damage hits different
        // structures.
        for (int site = 0; site < 20; ++site) {
            SettingsKeyId key = store.CreateKey("Software\\Q\\Sites\\s" + std::to_string(site));
            for (int i = 0; i < 20; ++i)
                store.SetString(key, "Url" + std::to_string(i), std::string(50, 'u'));
        }
    }
    const std::string valid = ReadFile(seedPath);
    // The fixed seed makes the 60 rounds the same on every run.
    std::mt19937 random(12345);
    for (int round = 0; round < 60; ++round) {
        std::string bytes = valid;
        // One round in three truncates the file to a random length below its full size. The others
        // overwrite 1 to 7 random bytes; round 5, for example, changes 1 + 5 % 7 = 6 bytes.
        if (round % 3 == 0) {
            bytes.resize(random() % bytes.size());
        } else {
            for (int n = 0; n < 1 + round % 7; ++n)
                bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        TempDir dir;
        std::string path = dir / "settings.sqlite";
        std::ofstream(path, std::ios::binary) << bytes;
        SettingsStore store(path);
        // When the file was recovered, the moved-aside file must hold the damaged bytes exactly.
        if (store.GetCondition() == StoreCondition::Recovered) {
            EXPECT_TRUE(ReadFile(store.GetMovedAsidePath()) == bytes) << round;
        }
        // Whatever the store made of the file, a full pass of reads, writes and a tree delete may
        // only throw SettingsStoreError. Any other exception, or a crash, fails the test.
        try {
            SettingsTransaction transaction(store, SettingsAccess::Write);
            for (int site = 0; site < 20; ++site) {
                if (std::optional<SettingsKeyId> key = store.FindKey("Software\\Q\\Sites\\s" + std::to_string(site))) {
                    for (const std::string& name : store.ListValueNames(*key))
                        store.QueryValue(*key, name);
                    store.SetDword(*key, "x", 1);
                }
            }
            store.DeleteKeyTree("Software\\Q\\Sites\\s3");
            transaction.Commit();
        } catch (const SettingsStoreError&) {
        }
    }
}
