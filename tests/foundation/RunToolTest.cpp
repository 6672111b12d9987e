// RunTool with a recording stand-in tool: arguments pass unchanged and without a shell,
// the tool inherits nothing, errors are reported and the busy state stays balanced.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/BusyState.h"
#include "foundation/Error.h"
#include "foundation/RunTool.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Holds one field for each line kind that ReadRecord understands: the tool's process id, its
// arguments in order, and each open descriptor with the target it points to.
struct Record {
    long pid = 0;
    std::vector<std::string> args;
    std::map<int, std::string> fds;
};

// Turns each pair of hex digits back into one byte, so "6162" gives "ab". An odd last digit is
// dropped, and a pair that is not hex makes std::stoi throw. Hex lets arguments with spaces or
// line breaks pass through the record, which is read one whitespace-separated token at a time.
std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Polls every 5 ms. Answers true as soon as done holds, and false once the deadline has passed
// without it.
bool WaitFor(const std::function<bool()>& done)
{
    // Generous: only a machine under heavy load gets near it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Each test starts the recording tool through RunTool and then reads what the tool wrote down. The
// message-box and busy hooks replace the user interface, so the test can count what would have
// been shown.
class RunToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record path reaches the tool through the environment. This runs in SetUp because
        // m_record must already be built from m_dir.
        m_recordEnv.emplace("QV_RECORD_FILE", m_record.c_str());
        // Each message and its style are kept for the test to check. The hook answers 1 instead of
        // a user, and it fails the test if a busy state is still open while a message shows.
        SetMessageBoxHook([this](const std::string& text, unsigned style) {
            m_messages.push_back(text);
            m_styles.push_back(style);
            EXPECT_EQ(m_busyDepth, 0) << "the busy state ends before the message box";
            return 1;
        });
        // Begin raises the depth and counts one more begin, and end lowers the depth. A nested or
        // unpaired call shows up as a depth other than 0 or a begin count other than 1.
        SetBusyHooks({[this] { ++m_busyDepth, ++m_busyBegins; }, [this] { --m_busyDepth; }});
    }
    void TearDown() override
    {
        // The hooks are removed before the checks, so a failed check cannot leave this fixture's
        // lambdas in place for later tests.
        SetMessageBoxHook(nullptr);
        SetBusyHooks({});
        SetToolFetchHook(nullptr);
        EXPECT_EQ(m_busyDepth, 0);
        // Every test here must cause exactly one busy begin. FailuresAreReportedWithTheStopIcon
        // resets the count before each case so that its last case still meets this.
        EXPECT_EQ(m_busyBegins, 1);
    }

    // Waits for the tool's record and reads it.
    Record ReadRecord()
    {
        Record record;
        // If the file never appears, the test fails and gets an empty Record, so later size checks
        // fail instead of crashing.
        if (!WaitFor([this] { return fs::exists(m_record); })) {
            ADD_FAILURE() << "the tool wrote no record";
            return record;
        }
        std::ifstream in(m_record);
        std::string kind;
        // Tokens are read in pairs or triples by kind. An unknown kind is skipped one token at a
        // time.
        while (in >> kind) {
            if (kind == "pid") {
                in >> record.pid;
            } else if (kind == "arg") {
                std::string hex;
                in >> hex;
                record.args.push_back(Unhex(hex));
            } else if (kind == "fd") {
                int fd = 0;
                std::string target;
                in >> fd >> target;
                // If a descriptor is listed twice, the later target wins.
                record.fds[fd] = target;
            }
        }
        return record;
    }

    TempDir m_dir;
    // This is declared after m_dir because members are built in declaration order and the path
    // uses the folder.
    std::string m_record = m_dir / "record.txt";
    std::optional<ScopedEnv> m_recordEnv;
    std::vector<std::string> m_messages;
    std::vector<unsigned> m_styles;
    int m_busyDepth = 0;
    int m_busyBegins = 0;
};

} // namespace

TEST_F(RunToolTest, HostileFileNameArrivesAsOneArgument)
{
    // The name mixes spaces, both quote kinds, a command substitution, a semicolon, a line break
    // followed by a dash, and a byte that is not valid UTF-8. Through a shell, any of these would
    // split the argument, run code or change the name.
    std::string file = m_dir / "a b'\"$(touch x);c\n-d\xff";
    RunTool({"", kProtocolKindFile, file}, QV_RECORD_TOOL);
    Record record = ReadRecord();
    // Exactly two arguments: the tool's own path as argument zero, then the file, with nothing
    // added and nothing split off.
    ASSERT_EQ(record.args.size(), 2u);
    EXPECT_EQ(record.args[0], QV_RECORD_TOOL);
    EXPECT_EQ(record.args[1], file);
    // x would exist here, or in the current folder, only if the $(touch x) part had been run by a
    // shell.
    EXPECT_FALSE(fs::exists(m_dir.Path() / "x"));
    EXPECT_FALSE(fs::exists("x"));
    EXPECT_TRUE(m_messages.empty());

    // Only the standard descriptors, all on /dev/null.
    std::map<int, std::string> expected = {{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
    // Any other descriptor that the test process had open would appear as an extra map entry.
    EXPECT_EQ(record.fds, expected);

    // Reaped once it has ended: no zombie stays behind.
    ASSERT_GT(record.pid, 0);
    // Signal 0 only checks that the process exists. ESRCH means the id is gone, which for a child
    // happens only after it has been waited for.
    EXPECT_TRUE(WaitFor([&] { return ::kill(static_cast<pid_t>(record.pid), 0) != 0 && errno == ESRCH; }));
}

TEST_F(RunToolTest, RelativePathArrivesAbsolute)
{
    fs::path current = fs::current_path();
    // The working folder is changed so that "-n.htm" resolves inside m_dir. It is put back before
    // ReadRecord so that a failing check cannot leave it changed.
    fs::current_path(m_dir.Path());
    // Passed as it is, a name beginning with a dash could be read as an option. Made absolute, it
    // begins with '/'.
    RunTool({"", kProtocolKindFile, "-n.htm"}, QV_RECORD_TOOL);
    fs::current_path(current);
    Record record = ReadRecord();
    ASSERT_EQ(record.args.size(), 2u);
    EXPECT_EQ(record.args[1], m_dir / "-n.htm");
}

TEST_F(RunToolTest, FetchedPageIsHandedToTheTool)
{
    std::string fetched = m_dir / "page.htm";
    std::vector<std::string> addresses;
    // Stands in for fetching a web address: it notes each address asked for and answers status 200
    // with a local path.
    SetToolFetchHook([&](const std::string& address) {
        addresses.push_back(address);
        return FetchedFile{200, fetched};
    });
    RunTool({"http://h/p", 1, ""}, QV_RECORD_TOOL);
    Record record = ReadRecord();
    ASSERT_EQ(record.args.size(), 2u);
    EXPECT_EQ(record.args[1], fetched);
    // Exactly one fetch, made with the address exactly as it was given.
    EXPECT_EQ(addresses, std::vector<std::string>{"http://h/p"});
}

TEST_F(RunToolTest, FailuresAreReportedWithTheStopIcon)
{
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    std::string missingTool = m_dir / "no-such-tool";
    // All three failures must end in the same single message, with one busy begin and end around
    // the attempt.
    const Case cases[] = {
        {"missing tool",
         [&] {
             RunTool({"", kProtocolKindFile, m_dir / "f.htm"}, missingTool);
         }},
        {"fetch gives 404",
         [&] {
             // A path is given, but the 404 status alone must count as failure.
             SetToolFetchHook([](const std::string&) { return FetchedFile{404, "/tmp/whatever"}; });
             RunTool({"http://h/missing", 1, ""}, QV_RECORD_TOOL);
         }},
        {"no fetcher",
         [&] {
             // With no fetch hook, a web address cannot be turned into a file.
             SetToolFetchHook(nullptr);
             RunTool({"http://h/p", 1, ""}, QV_RECORD_TOOL);
         }},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        m_styles.clear();
        // Reset for each case so that each case is checked for its own single busy begin.
        m_busyBegins = 0;
        c.run();
        EXPECT_EQ(m_messages, std::vector<std::string>{"The file cannot be found.\r\n"}) << c.name;
        EXPECT_EQ(m_styles, std::vector<unsigned>{0x10}) << c.name;
        EXPECT_EQ(m_busyBegins, 1) << c.name;
        EXPECT_EQ(m_busyDepth, 0) << c.name;
    }
    // Nothing was started.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The 50 ms pause above gives a tool that was wrongly started time to write its record.
    EXPECT_FALSE(fs::exists(m_record));
}
