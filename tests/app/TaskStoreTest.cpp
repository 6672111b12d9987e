// The crontab task store: our blocks, the cron line, the table around them, the lock and the
// crontab program (a fake shell script keeping its table in a file).
#include "app/schedule/TaskStore.h"
#include "foundation/Error.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "CrontabTestSupport.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using crontab_test::CronTranslate;
using crontab_test::ErrorText;
using crontab_test::ReadAll;

// FormatTaskBlock of this item must equal block.txt, so changing any field here also changes that
// expectation. The trigger runs daily at 14:00 from 2 January 2025.
TaskItem SampleItem(std::string name = "Quorvale - site")
{
    TaskItem item;
    item.name = std::move(name);
    item.comment = "Created by Quorvale";
    item.creator = "Zentrova";
    item.program = "/usr/bin/quorvale";
    item.workFolder = "/home/u/sites/";
    item.arguments = {"/home/u/sites/site.qchk", "/AUTOMAP", "/PUBLISH", "web 1"};
    item.trigger = {TaskTrigger::Kind::daily, 2025, 1, 2, 14, 0, 0, 0};
    return item;
}

// Runs the command with sh after changing into the folder, and collects everything it prints to
// standard output. The exit status is discarded, so tests judge only by the output.
std::string RunSh(const std::string& command, const std::string& folder)
{
    std::string full = "cd '" + folder + "' && " + command;
    FILE* pipe = ::popen(full.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A crontab program keeping its table in a file, logging each call, failing on request.
class FakeCrontab {
public:
    // Each call appends its arguments to table.log. QV_FAKE_CRONTAB_FAIL set to read makes -l exit
    // 2, write makes "-" exit 1, and hang sleeps 30 s. A write goes to table.new, is refused if it
    // is non-empty without a final newline, and only then replaces the table, so a refused write
    // leaves the table as it was.
    FakeCrontab()
    {
        program = dir.Write("crontab", R"sh(#!/bin/sh
f="$QV_FAKE_CRONTAB_FILE"
echo "$*" >> "$f.log"
case "$QV_FAKE_CRONTAB_FAIL" in
  read) if [ "$1" = -l ]; then echo "crontab: cannot read the table" >&2; exit 2; fi ;;
  write) if [ "$1" = - ]; then echo "crontab: the table was refused" >&2; exit 1; fi ;;
  hang) exec sleep 30 ;;
esac
if [ "$1" = -l ]; then
  [ -f "$f" ] || { echo "no crontab for u" >&2; exit 1; }
  exec cat "$f"
fi
cat > "$f.new"
if [ -s "$f.new" ] && [ -n "$(tail -c 1 "$f.new")" ]; then echo "crontab: missing newline" >&2; exit 1; fi
mv "$f.new" "$f"
)sh");
        ::chmod(program.c_str(), 0755);
        // The script finds its table through QV_FAKE_CRONTAB_FILE. QUORVALE_CRONTAB makes
        // FindCrontabCommand return the script instead of searching PATH.
        table = dir / "table";
        ::setenv("QV_FAKE_CRONTAB_FILE", table.c_str(), 1);
        ::unsetenv("QV_FAKE_CRONTAB_FAIL");
        ::setenv("QUORVALE_CRONTAB", program.c_str(), 1);
    }
    // QV_FAKE_CRONTAB_FILE stays set; the next fake overwrites it.
    ~FakeCrontab()
    {
        ::unsetenv("QV_FAKE_CRONTAB_FAIL");
        ::unsetenv("QUORVALE_CRONTAB");
    }

    // The lock file sits in the fake's folder. lockWait bounds the wait for that lock, and
    // runLimit bounds how long a crontab call may take before the store gives up.
    CCrontabTaskStore Store(std::chrono::milliseconds lockWait = std::chrono::seconds(10),
                            std::chrono::milliseconds runLimit = std::chrono::seconds(10)) const
    {
        return CCrontabTaskStore(FindCrontabCommand(), dir / "crontab.lock", lockWait, runLimit);
    }
    // This writes the table directly, not through the script, so it neither logs nor counts as a
    // write.
    void SetTable(std::string_view text) const { dir.Write("table", text); }
    std::string Table() const { return ReadAll(table); }
    // The script logs "$*", so each write, whose only argument is "-", leaves a log line that is
    // exactly "-". Matching "-\n" only at line starts finds those lines and never a "-l" line.
    int Writes() const
    {
        std::string log = ReadAll(table + ".log");
        int count = 0;
        // The ++at moves past each match, so the next search cannot find the same position again.
        for (size_t at = 0; (at = log.find("-\n", at)) != std::string::npos; ++at)
            if (at == 0 || log[at - 1] == '\n')
                ++count;
        return count;
    }

    TempDir dir;
    std::string program;
    std::string table;
};

// These are lines the store did not write: a comment, a variable, a job ending in CRLF, and a last
// line with no newline. Tests expect these bytes to survive every change unchanged.
const std::string kForeign = "# m h dom mon dow command\nMAILTO=me\n5 4 * * * /bin/true 'a b'\r\n*/5 * * * * echo x";

} // namespace

TEST(TaskStore, BlockMatchesGoldenAndReadsBack)
{
    std::string block = FormatTaskBlock(SampleItem());
    EXPECT_EQ(block, ReadAll(std::string(QV_TEST_DATA_DIR) + "/app/crontab/block.txt"));
    // The name and environment values carry non-ASCII text, percent signs, quotes, slashes and
    // commas. Together with an empty argument and a comma in the first one, they show that every
    // field survives Parse after formatting.
    TaskItem item = SampleItem("é site 100% 'x' a/b");
    item.environment = {"XDG_DATA_HOME=/tmp/it's 100%", "QUORVALE_HOME=/opt/q,1"};
    item.arguments.push_back("");
    item.arguments.insert(item.arguments.begin(), "a,b");
    CrontabTable table = CrontabTable::Parse(FormatTaskBlock(item));
    ASSERT_EQ(table.segments.size(), 1u);
    ASSERT_TRUE(table.segments[0].ours);
    EXPECT_EQ(table.segments[0].item, item);
}

// Each text, quoted for cron, translated as cron does and run by sh, arrives unchanged; nothing
// of the text's making runs.
TEST(TaskStore, QuotedTextsSurviveCronAndShell)
{
    TempDir dir;
    const std::string texts[] = {"plain",
                                 "a b  c",
                                 "it's",
                                 "'",
                                 "50%",
                                 "%%",
                                 "a\\%b",
                                 "a\\\\%b",
                                 "\\",
                                 "end\\",
                                 "\"q\"",
                                 "$(touch x)",
                                 "`touch x`;touch x",
                                 "&|<>*?",
                                 "é ü 中",
                                 std::string("\xff\xfe", 2),
                                 "-x",
                                 ""};
    // In cron a bare % would end the command, so the format is written as \%s. After translation
    // printf receives %s and prints the argument alone, with no newline, so the output must equal
    // the text exactly.
    for (const std::string& text : texts) {
        std::string command = "printf \\%s " + QuoteForCron(text);
        EXPECT_EQ(RunSh(CronTranslate(command), dir.Path().string()), text) << command;
    }
    // Any substitution that ran from one of the texts would have created x in this folder.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "x"));
}

TEST(TaskStore, ScheduleLineRunsTheProgramWithTheTaskValues)
{
    TempDir dir;
    // The quote, percent sign and backslash-percent in the work folder's name exercise the quoting
    // of the folder the line changes into.
    std::string work = dir.Path().string() + "/it's 100%\\%/";
    std::filesystem::create_directories(work);
    TaskItem item = SampleItem();
    item.workFolder = work;
    item.program = "/bin/echo";
    item.arguments = {"/d/a'b\"c$(touch x)%d\\%e;f.qchk", "/AUTOMAP", "/PUBLISH", "-web 1"};
    item.environment = {"XDG_DATA_HOME=/x/'y'"};
    std::string line = FormatScheduleLine(item);
    // The line starts with the cron fields, and the command begins at the date guard's first '['.
    // Only that part is translated and run.
    std::string command = CronTranslate(line.substr(line.find('[')));
    // echo joins its arguments with spaces, so the first argument must arrive with its quotes,
    // $(...), % and backslashes intact.
    EXPECT_EQ(RunSh(command, dir.Path().string()), item.arguments[0] + " /AUTOMAP /PUBLISH -web 1\n");
    item.program = "/usr/bin/env";
    item.arguments.clear();
    // The position found in the first line still fits here, because the trigger, and so the fields
    // before the guard, are unchanged.
    std::string env = RunSh(CronTranslate(FormatScheduleLine(item).substr(line.find('['))), dir.Path().string());
    EXPECT_NE(env.find("\nXDG_DATA_HOME=/x/'y'\n"), std::string::npos);
    item.program = "/bin/pwd";
    // Run from /, pwd prints the task's folder without its trailing slash, showing that the line
    // changes into the folder before running the program.
    EXPECT_EQ(RunSh(CronTranslate(FormatScheduleLine(item).substr(line.find('['))), "/"),
              work.substr(0, work.size() - 1) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "x"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work) / "x"));
    // A start date still to come stops the run at the guard.
    item.trigger.year = 2999;
    EXPECT_EQ(RunSh(CronTranslate(FormatScheduleLine(item).substr(line.find('['))), "/"), "");
}

// Each case holds something a cron line cannot carry. Save must throw with a message naming a
// control character, the 1000 limit, or the name, and must never write the table.
TEST(TaskStore, SaveRefusesWhatCronCannotRun)
{
    FakeCrontab fake;
    fake.SetTable(kForeign);
    CCrontabTaskStore store = fake.Store();
    struct Case {
        const char* what;
        TaskItem item;
    };
    std::vector<Case> cases;
    cases.push_back({"line break", SampleItem()});
    cases.back().item.arguments[3] = "web\n1";
    cases.push_back({"control character", SampleItem()});
    cases.back().item.program = "/usr/bin/quor\x01vale";
    cases.push_back({"carriage return", SampleItem()});
    cases.back().item.environment = {"QUORVALE_HOME=/a\r"};
    cases.push_back({"long line", SampleItem()});
    // 990 characters of path alone, plus the rest of the line, take the schedule line past the
    // 1000 named in the message.
    cases.back().item.arguments[0] = "/d/" + std::string(990, 'a') + ".qchk";
    cases.push_back({"name", SampleItem("")});
    for (const Case& c : cases) {
        std::string text = ErrorText([&] { store.Save(c.item); });
        EXPECT_FALSE(text.empty()) << c.what;
        std::string what = c.what;
        EXPECT_NE(text.find(what == "long line" ? "1000"
                            : what == "name"    ? "name"
                                                : "control character"),
                  std::string::npos)
            << c.what << ": " << text;
    }
    EXPECT_EQ(fake.Table(), kForeign);
    EXPECT_EQ(fake.Writes(), 0);
}

TEST(TaskStore, ChangesKeepForeignLinesByteForByte)
{
    FakeCrontab fake;
    fake.SetTable(kForeign);
    CCrontabTaskStore store = fake.Store();
    // The foreign lines hold no task blocks, so nothing is listed.
    EXPECT_TRUE(store.List().empty());
    TaskItem item = SampleItem();
    ASSERT_TRUE(store.Add(item.name, item));
    // Add first ends the unterminated last foreign line with a newline, then appends the block.
    EXPECT_EQ(fake.Table(), kForeign + "\n" + FormatTaskBlock(item));
    // A second Add under a name already present returns false and writes nothing, so only one
    // write is logged.
    EXPECT_FALSE(store.Add(item.name, SampleItem()));
    EXPECT_EQ(fake.Writes(), 1);

    TaskItem other = SampleItem("other");
    // 0b100010 sets bits 1 and 5, so this task runs on Mon and Fri.
    other.trigger = {TaskTrigger::Kind::weekly, 2025, 3, 4, 6, 30, 0b100010, 0};
    store.Save(other);
    item.trigger.hour = 9;
    // Save of an existing name replaces that block where it stands, so item stays ahead of other.
    store.Save(item); // replaced in place
    EXPECT_EQ(fake.Table(), kForeign + "\n" + FormatTaskBlock(item) + FormatTaskBlock(other));
    EXPECT_EQ(store.List(), (std::vector<TaskItem>{item, other}));

    // Rename refuses a name already taken, a task that does not exist, and an empty new name.
    EXPECT_FALSE(store.Rename(item.name, "other"));
    EXPECT_FALSE(store.Rename("missing", "new"));
    EXPECT_FALSE(store.Rename(item.name, ""));
    ASSERT_TRUE(store.Rename(item.name, "renamed 100%"));
    TaskItem renamed = item;
    renamed.name = "renamed 100%";
    EXPECT_EQ(fake.Table(), kForeign + "\n" + FormatTaskBlock(renamed) + FormatTaskBlock(other));
    EXPECT_FALSE(store.Find(item.name).has_value());
    EXPECT_EQ(store.Find("renamed 100%"), renamed);

    EXPECT_TRUE(store.Remove("renamed 100%"));
    EXPECT_TRUE(store.Remove("other"));
    EXPECT_FALSE(store.Remove("other"));
    EXPECT_EQ(fake.Table(), kForeign + "\n");
    // Six writes: Add, two Saves, the successful Rename and two Removes. None of the refused calls
    // wrote.
    EXPECT_EQ(fake.Writes(), 6);
}

// The table mixes blocks the store cannot read: one left open, one with version 2, a bad percent
// escape, one without data, one whose END names another task, and one with CRLF endings. Only the
// good block is listed, and saves append after all of them without touching their text.
TEST(TaskStore, BrokenBlocksAreNeitherListedNorRewritten)
{
    FakeCrontab fake;
    std::string good = FormatTaskBlock(SampleItem("good"));
    std::string v2 = FormatTaskBlock(SampleItem("v2"));
    v2.replace(v2.find("task-data 1"), 11, "task-data 2");
    std::string badEscape = FormatTaskBlock(SampleItem("bad"));
    badEscape.replace(badEscape.find("Created%20"), 10, "Created%2G");
    std::string noData = "# BEGIN quorvale-task nodata\n0 1 * * * true\n# END quorvale-task nodata\n";
    std::string open = "# BEGIN quorvale-task open\n";
    std::string otherEnd = "# BEGIN quorvale-task a\n# END quorvale-task b\n";
    std::string crlf = FormatTaskBlock(SampleItem("crlf"));
    // A \r is put before each \n, and at += 2 steps over both characters so each newline is
    // treated once.
    for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2)
        crlf.insert(at, "\r");
    std::string table = "MAILTO=x\n" + open + v2 + badEscape + noData + otherEnd + crlf + good;
    fake.SetTable(table);
    CCrontabTaskStore store = fake.Store();
    std::vector<TaskItem> listed = store.List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "good");
    store.Save(SampleItem("new"));
    EXPECT_EQ(fake.Table(), table + FormatTaskBlock(SampleItem("new")));
    // The unreadable v2 block is not counted as a task, so saving "v2" appends a new block rather
    // than replacing it.
    store.Save(SampleItem("v2")); // the broken one stays; ours is added
    EXPECT_EQ(fake.Table(), table + FormatTaskBlock(SampleItem("new")) + FormatTaskBlock(SampleItem("v2")));
}

// When two blocks share a name, Find returns the later one, and names are matched with case. List
// shows both, and Remove deletes only the one Find returns.
TEST(TaskStore, FindTakesTheLastOfEqualNames)
{
    FakeCrontab fake;
    TaskItem first = SampleItem("same");
    TaskItem second = SampleItem("same");
    second.arguments = {"/d/second.qchk", "/AUTOMAP"};
    fake.SetTable(FormatTaskBlock(first) + "# between\n" + FormatTaskBlock(second));
    CCrontabTaskStore store = fake.Store();
    EXPECT_EQ(store.Find("same"), second);
    EXPECT_FALSE(store.Find("Same").has_value());
    EXPECT_EQ(store.List().size(), 2u);
    EXPECT_TRUE(store.Remove("same"));
    EXPECT_EQ(fake.Table(), FormatTaskBlock(first) + "# between\n");
}

TEST(TaskStore, AChangeWaitsForTheLock)
{
    FakeCrontab fake;
    // The lock is held through this test's own descriptor. Because flock locks belong to the open
    // file, the store's separate open of the same path conflicts with it.
    int held = ::open((fake.dir / "crontab.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    CCrontabTaskStore impatient = fake.Store(std::chrono::milliseconds(100));
    // A 100 ms wait runs out while the lock is held, so Save fails with a message mentioning the
    // lock and writes nothing.
    EXPECT_NE(ErrorText([&] { impatient.Save(SampleItem()); }).find("locked"), std::string::npos);
    EXPECT_EQ(fake.Writes(), 0);

    // The lock is released after 200 ms, well within the patient store's 10 s wait, so its Save
    // goes through.
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(held);
    });
    CCrontabTaskStore patient = fake.Store(std::chrono::seconds(10));
    patient.Save(SampleItem());
    release.join();
    EXPECT_EQ(fake.Table(), FormatTaskBlock(SampleItem()));

    // A data folder not made yet is made for the lock.
    CCrontabTaskStore fresh(FindCrontabCommand(), fake.dir / "data/Quorvale/crontab.lock");
    TaskItem second = SampleItem();
    second.name = "second";
    fresh.Save(second);
    EXPECT_EQ(fake.Table(), FormatTaskBlock(SampleItem()) + FormatTaskBlock(second));
}

TEST(TaskStore, CrontabFailuresAndNoScheduler)
{
    FakeCrontab fake;
    fake.SetTable(kForeign);
    // A 300 ms run limit makes the hanging script fail quickly, instead of after its 30 s sleep.
    CCrontabTaskStore store = fake.Store(std::chrono::seconds(10), std::chrono::milliseconds(300));
    uint32_t code = 0;
    ::setenv("QV_FAKE_CRONTAB_FAIL", "read", 1);
    EXPECT_NE(ErrorText([&] { store.List(); }, &code).find("cannot read the table"), std::string::npos);
    // A crontab that cannot read its table is reported with the no-scheduler code.
    EXPECT_EQ(code, kErrorNoScheduler);
    ::setenv("QV_FAKE_CRONTAB_FAIL", "write", 1);
    EXPECT_NE(ErrorText([&] { store.Save(SampleItem()); }).find("the table was refused"), std::string::npos);
    ::setenv("QV_FAKE_CRONTAB_FAIL", "hang", 1);
    EXPECT_NE(ErrorText([&] { store.Find("x"); }).find("did not answer"), std::string::npos);
    // None of the three failures changed the table.
    EXPECT_EQ(fake.Table(), kForeign);

    ::unsetenv("QV_FAKE_CRONTAB_FAIL");
    std::filesystem::remove(fake.table);
    // The script's "no crontab" failure when the table is missing is read as an empty table, not
    // as an error.
    EXPECT_TRUE(store.List().empty()); // "no crontab for u": an empty table

    // With no crontab command, every operation, read or write, fails with kErrorNoScheduler.
    CCrontabTaskStore none("", fake.dir / "crontab.lock");
    std::vector<std::function<void()>> operations = {[&] { none.List(); },
                                                     [&] { none.Find("a"); },
                                                     [&] { none.Save(SampleItem()); },
                                                     [&] { none.Add("a", SampleItem()); },
                                                     [&] { none.Remove("a"); },
                                                     [&] { none.Rename("a", "b"); }};
    for (auto& operation : operations) {
        code = 0;
        ErrorText(operation, &code);
        EXPECT_EQ(code, kErrorNoScheduler);
    }

    // QUORVALE_CRONTAB is used first. Without it, crontab is searched for on PATH, and an empty
    // result means it was not found. PATH is restored at the end.
    EXPECT_EQ(FindCrontabCommand(), fake.program);
    ::unsetenv("QUORVALE_CRONTAB");
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", fake.dir.Path().c_str(), 1);
    EXPECT_EQ(FindCrontabCommand(), fake.program);
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(FindCrontabCommand(), "");
    ::setenv("PATH", path.c_str(), 1);
}

// The result is always strictly later, so an exact 14:00:00 moves to 15:00. In Berlin, 01:30 on
// the spring change day gives 03:00, because 02:00 does not exist. The ambiguous autumn 02:30
// gives 03:00.
TEST(TaskStore, NextFullHour)
{
    struct Case {
        const char* zone;
        std::tm now;
        std::tm expected;
    };
    auto at = [](int y, int mo, int d, int h, int mi, int s) {
        std::tm t{};
        t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
        t.tm_isdst = -1;
        return t;
    };
    const Case cases[] = {
        {"UTC", at(2025, 6, 1, 14, 20, 0), at(2025, 6, 1, 15, 0, 0)},
        {"UTC", at(2025, 6, 1, 14, 0, 0), at(2025, 6, 1, 15, 0, 0)},
        {"UTC", at(2025, 6, 1, 23, 30, 0), at(2025, 6, 2, 0, 0, 0)},
        {"UTC", at(2025, 12, 31, 23, 10, 0), at(2026, 1, 1, 0, 0, 0)},
        {"Europe/Berlin", at(2025, 3, 30, 1, 30, 0), at(2025, 3, 30, 3, 0, 0)},
        {"Europe/Berlin", at(2025, 10, 26, 2, 30, 0), at(2025, 10, 26, 3, 0, 0)},
    };
    // TZ is set for each case and then restored, or unset if it had no value, followed by tzset.
    std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    for (const Case& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        std::tm now = c.now, expected = c.expected;
        std::time_t next = NextFullHour(std::mktime(&now));
        std::tm got{};
        localtime_r(&next, &got);
        // The local fields printed on a mismatch show which hour was actually returned.
        EXPECT_EQ(std::mktime(&expected), next)
            << c.zone << " " << got.tm_mday << " " << got.tm_hour << ":" << got.tm_min;
        EXPECT_GT(next, std::mktime(&now));
    }
    if (saved.empty())
        ::unsetenv("TZ");
    else
        ::setenv("TZ", saved.c_str(), 1);
    ::tzset();
}

TEST(TaskStore, TriggerFieldsAndTexts)
{
    using K = TaskTrigger::Kind;
    struct Case {
        TaskTrigger trigger;
        const char* fields;
        const char* text;
    };
    // Weekday bit 0 is Sunday and bit 6 is Saturday, so 0b1000001 gives the fields 0,6 and the
    // text Sat, Sun.
    const Case cases[] = {
        {{K::daily, 2025, 1, 2, 14, 0, 0, 0}, "0 14 * * *", "At 14:00 every day, starting 2025-01-02"},
        {{K::weekly, 2025, 1, 2, 14, 0, 0b0100010, 0},
         "0 14 * * 1,5",
         "At 14:00 every week on Mon, Fri, starting 2025-01-02"},
        {{K::weekly, 2025, 1, 2, 6, 5, 0b1000001, 0},
         "5 6 * * 0,6",
         "At 06:05 every week on Sat, Sun, starting 2025-01-02"},
        {{K::monthly, 2025, 1, 2, 14, 0, 0, 31},
         "0 14 31 * *",
         "At 14:00 on day 31 of every month, starting 2025-01-02"},
        {{K::once, 2025, 1, 2, 14, 0, 0, 0}, "0 14 2 1 *", "At 14:00 on 2025-01-02"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatCronFields(c.trigger), c.fields);
        EXPECT_EQ(FormatTriggerText(c.trigger), c.text);
        TaskItem item = SampleItem();
        item.trigger = c.trigger;
        std::string line = FormatScheduleLine(item);
        // Each schedule line starts with the fields and then the date guard. A once trigger
        // requires the exact start date with -eq, while recurring ones accept any date from the
        // start with -ge.
        EXPECT_EQ(line.rfind(std::string(c.fields) + " [ ", 0), 0u) << line;
        EXPECT_NE(line.find(c.trigger.kind == K::once ? " -eq 20250102 ]" : " -ge 20250102 ]"), std::string::npos);
    }
}

// Only these four variables can be kept, and only those that are set. Each is given as NAME=value,
// and the expectation has QUORVALE_HOME first.
TEST(TaskStore, KeptEnvironmentIsTheSetOnesOnly)
{
    const char* names[] = {"QUORVALE_HOME", "QUORVALE_SETTINGS", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
    EXPECT_TRUE(GetKeptEnvironment().empty());
    ::setenv("XDG_DATA_HOME", "/home/u/it's data", 1);
    ::setenv("QUORVALE_HOME", "/opt/q", 1);
    EXPECT_EQ(GetKeptEnvironment(),
              (std::vector<std::string>{"QUORVALE_HOME=/opt/q", "XDG_DATA_HOME=/home/u/it's data"}));
    // Each variable gets its earlier value back, or is unset if it had none.
    for (const auto& [name, value] : saved)
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
}
