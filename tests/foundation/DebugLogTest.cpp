// The debug log, written into a folder of the test's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Fixture that gives each test a fresh temporary root and points QUORVALE_LOG_DIR at a two-level
// folder under it that does not exist yet, so a test can check whether logging created the folder.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logging is switched off first, so state left on by an earlier test cannot write into
        // this test's folder.
        DisableLogging();
        // mkdtemp overwrites the trailing six X characters in place, which is why the pattern is a
        // writable array and not a string literal.
        char pattern[] = "/tmp/qvlogtestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_folder = m_root / "deep" / "log";
        // The final argument 1 replaces any value the variable already has.
        setenv("QUORVALE_LOG_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        // Logging is switched off before the folder is removed, so no later test starts with
        // logging on.
        DisableLogging();
        unsetenv("QUORVALE_LOG_DIR");
        fs::remove_all(m_root);
    }
    std::string ReadLog() const
    {
        // Reads the whole log file into a string. When the file does not exist the stream fails,
        // nothing is copied, and the result is empty.
        std::ifstream in(m_folder / "Kelvor.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path m_root;
    fs::path m_folder;
};

} // namespace

TEST_F(DebugLogTest, OffWritesNothingAndCreatesNoFile)
{
    LogPrintf(LOG_ERRORS, "never %d\n", 1);
    // With logging off, not even the log folder is created.
    EXPECT_FALSE(fs::exists(m_folder));
}

TEST_F(DebugLogTest, MaskSelectsCategories)
{
    // Only entries whose category is in the mask are written. Here the TRACE and DETAIL lines are
    // dropped, and the TIMINGS line has its arguments expanded by printf rules.
    EnableLogging(LOG_TIMINGS);
    LogPrintf(LOG_TRACE, "trace\n");
    LogPrintf(LOG_TIMINGS, "Crawl:\t%d\tmillisecs\n", 42);
    LogPrintf(LOG_DETAIL, "detail\n");
    EXPECT_EQ(ReadLog(), "Crawl:\t42\tmillisecs\n");
}

TEST_F(DebugLogTest, ErrorCategoryHasPrefix)
{
    EnableLogging(LOG_ALL);
    LogPrintf(LOG_ERRORS, "bad %s\n", "thing");
    // An error entry gets the fixed prefix directly ahead of the formatted text, with no
    // separator.
    EXPECT_EQ(ReadLog(), "************ERROR************bad thing\n");
}

TEST_F(DebugLogTest, ReenablingEmptiesTheFile)
{
    EnableLogging(LOG_ALL);
    LogPrintf(LOG_TRACE, "first\n");
    DisableLogging();
    // Enabling again starts the file from empty, so only the entry written after the second enable
    // remains.
    EnableLogging(LOG_ALL);
    LogPrintf(LOG_TRACE, "second\n");
    EXPECT_EQ(ReadLog(), "second\n");
}

TEST_F(DebugLogTest, LongEntryIsCutAtCharacterBoundary)
{
    EnableLogging(LOG_ALL);
    std::string text;
    // Builds whole three-byte characters until the text is just past kMaxLogEntry, so a cut at
    // exactly kMaxLogEntry bytes could land inside a character.
    while (text.size() < kMaxLogEntry + 10)
        text += "\xE2\x82\xAC"; // three-byte character
    LogPrintf(LOG_TRACE, "%s", text.c_str());
    std::string written = ReadLog();
    // The entry fits the limit, is a whole number of three-byte characters, and matches
    // Utf8Truncate at the same limit, so the log cuts where Utf8Truncate cuts.
    EXPECT_LE(written.size(), kMaxLogEntry);
    EXPECT_EQ(written.size() % 3, 0u);
    EXPECT_EQ(Utf8Truncate(text, kMaxLogEntry), written);
}

TEST_F(DebugLogTest, ThreadsNeverInterleaveWithinAnEntry)
{
    EnableLogging(LOG_ALL);
    std::vector<std::thread> threads;
    // Four threads each write 200 entries, and each entry is 200 copies of one letter.
    for (char c : {'a', 'b', 'c', 'd'})
        threads.emplace_back([c] {
            std::string line(200, c);
            for (int i = 0; i < 200; ++i)
                LogPrintf(LOG_TRACE, "%s\n", line.c_str());
        });
    for (auto& t : threads)
        t.join();
    std::istringstream in(ReadLog());
    std::string line;
    int lines = 0;
    // Every line must be exactly 200 bytes of one letter; a mixed or shorter line would mean two
    // entries interleaved.
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_EQ(line.size(), 200u);
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
    }
    // 4 threads times 200 entries gives 800 lines, so no entry was lost.
    EXPECT_EQ(lines, 800);
}

TEST_F(DebugLogTest, CommandLineSwitch)
{
    // Each case is an argv and whether logging should be on after InitDebugLog reads it.
    struct Case {
        std::vector<const char*> argv;
        bool on;
    } cases[] = {
        {{"quorvale", "/LOG"}, true},
        {{"quorvale", "site.qchk", "-log"}, true},
        {{"quorvale", "/Log", "http://x/"}, true},
        {{"quorvale", "/home/u/log/site.qchk"}, false},
        {{"quorvale", "http://example.com/LOG"}, false},
        {{"quorvale", "/LOGS"}, false},
        {{"/LOG"}, false}, // the program's own name is no switch
    };
    // The cases show that /LOG or -log matches in any letter case and at any position after
    // argv[0], but only as a whole argument: paths or URLs containing it, and /LOGS, do not count.
    for (const Case& c : cases) {
        // Reset before each case, so a switch seen in an earlier case cannot carry over.
        DisableLogging();
        InitDebugLog(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(GetLogMask() != 0, c.on) << c.argv.back();
        if (c.on) {
            // When the switch turns logging on, a notice line naming the command line is written
            // to the log.
            EXPECT_NE(ReadLog().find("Logging enabled via command line: "), std::string::npos);
        }
    }
}

TEST_F(DebugLogTest, UnwritableFolderLeavesLoggingWithoutFile)
{
    // A folder under /proc cannot be created, so the log file cannot be opened.
    setenv("QUORVALE_LOG_DIR", "/proc/no/such/folder", 1);
    EnableLogging(LOG_ALL);
    // The mask is still set even without a file, and an entry written in that state must be
    // dropped without a crash.
    EXPECT_EQ(GetLogMask(), LOG_ALL);
    LogPrintf(LOG_ERRORS, "dropped\n"); // must not crash
    DisableLogging();
    EXPECT_EQ(GetLogMask(), 0u);
}

TEST(Utf8TruncateTest, Cuts)
{
    EXPECT_EQ(Utf8Truncate("abc", 5), "abc");
    EXPECT_EQ(Utf8Truncate("abc", 2), "ab");
    EXPECT_EQ(Utf8Truncate("a\xC3\xA9", 2), "a");           // never half a character
    EXPECT_EQ(Utf8Truncate("a\xE2\x82\xAC" "b", 3), "a");
    EXPECT_EQ(Utf8Truncate("a\xE2\x82\xAC" "b", 4), "a\xE2\x82\xAC");
    EXPECT_EQ(Utf8Truncate("\xF0\x9F\x98\x80", 3), "");
}

// Callers log a failure before they report its errno, even when the log cannot be written.
TEST_F(DebugLogTest, WritingAnEntryKeepsErrno)
{
    fs::create_directories(m_folder);
    // The log file name is made a link to /dev/full, so every write to the log fails.
    fs::create_symlink("/dev/full", m_folder / "Kelvor.log");
    EnableLogging(LOG_ERRORS);
    errno = ENOENT;
    LogPrintf(LOG_ERRORS, "open failed %d\n", errno);
    // errno after LogPrintf must equal the value set before the call, despite the failed write.
    EXPECT_EQ(errno, ENOENT);
}
