// The scheduler over the stand-in crontab and a fake window: task names, the command line a task
// runs and its round trip through the table, the task sheet, scheduling the open document, the
// task list page, the task menu, renaming, and the scheduled line run as cron runs it.
#include "app/schedule/ScheduledTask.h"
#include "app/schedule/Scheduler.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "CrontabTestSupport.h"
#include "app/CommandRegistry.h"
#include "foundation/Error.h"
#include "foundation/RunState.h"
#include "foundation/TempFiles.h"
#include "platform/Process.h"
#include "foundation/Prefs.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using crontab_test::CronTranslate;
using crontab_test::ErrorText;
using crontab_test::FakeCrontabProgram;
using crontab_test::ReadAll;

// The window as the scheduler sees it: answers set by the test, calls recorded.
class FakeScheduleUi : public IScheduleUi {
public:
    // Records the caption, the tab flag and a copy of the values as the scheduler offered them,
    // before editSheet runs. With sheetOk false it answers as Cancel and leaves the values alone;
    // otherwise editSheet plays the user's edits on the caller's values.
    bool ShowTaskSheet(const std::string& caption, bool showPublishTab, TaskSheetValues& values) override
    {
        sheets.push_back({caption, showPublishTab, values});
        if (!sheetOk)
            return false;
        if (editSheet)
            editSheet(values);
        return true;
    }
    // Besides recording, reads the scheduler's context task name while the menu is open, so a test
    // can check that the name is set during tracking and cleared afterwards. The returned id is
    // the user's pick, 0 for a dismissed menu.
    uint32_t TrackTaskMenu(const PopupMenu& menu, const std::optional<BrowserRect>& rect) override
    {
        menus.push_back(menu);
        menuRects.push_back(rect);
        contextDuringMenu = scheduler != nullptr ? scheduler->GetContextTaskName() : "";
        return menuChoice;
    }
    // Returns newName as the user's entry; std::nullopt answers as a cancelled edit.
    std::optional<std::string> EditName(const std::string& name) override
    {
        editedNames.push_back(name);
        return newName;
    }
    bool AskSaveBeforeScheduling() override
    {
        ++asked;
        return saveAnswer;
    }
    // An empty savedPath answers as a cancelled Save As. Otherwise the path is written through
    // documentPath, which the fixture points at FakeContext::documentPath, so the scheduler's next
    // GetDocumentPath returns it. documentPath must be set before this is called.
    bool SaveDocumentAs() override
    {
        ++savesAs;
        if (savedPath.empty())
            return false;
        *documentPath = savedPath;
        return true;
    }
    void ShowFileInView(const std::string& fileUrl) override { shown.push_back(fileUrl); }

    struct Sheet {
        std::string caption;
        bool publishTab;
        TaskSheetValues values;
    };
    // Answers the test sets before a call; the fields after the blank line are what the fake
    // recorded.
    bool sheetOk = true;
    std::function<void(TaskSheetValues&)> editSheet;
    uint32_t menuChoice = 0;
    std::optional<std::string> newName;
    bool saveAnswer = false;
    std::string savedPath;
    std::string* documentPath = nullptr;
    CScheduler* scheduler = nullptr;

    std::vector<Sheet> sheets;
    std::vector<PopupMenu> menus;
    std::vector<std::optional<BrowserRect>> menuRects;
    std::string contextDuringMenu;
    std::vector<std::string> editedNames;
    int asked = 0;
    int savesAs = 0;
    std::vector<std::string> shown;
};

// Templates come from the source tree, so pages are made with the shipped task list template; the
// other answers are fields a test sets.
class FakeContext : public IScheduleContext {
public:
    std::string GetDocumentPath() const override { return documentPath; }
    bool HasCurrentMap() const override { return hasMap; }
    std::string GetTemplatesFolder() const override { return std::string(QV_SOURCE_DIR) + "/data/Templates/"; }
    std::string GetGraphicsFolder() const override { return "/opt/quorvale/Graphics/"; }

    std::string documentPath;
    bool hasMap = false;
};

// A scheduler over the stand-in crontab, a fake window and a fake document, in UTC with a fixed
// kept environment.
class SchedulerTest : public ::testing::Test {
protected:
    // Fixes TZ to UTC and calls tzset, so triggers built from local time match on every machine.
    // It also fixes QUORVALE_HOME, the one variable the stored task environment is expected to
    // carry. Members are built in declaration order: the fake crontab exists before the store
    // takes its lock path, and the fake window and context exist before the scheduler takes them.
    SchedulerTest()
        : m_tz("TZ", "UTC"), m_home("QUORVALE_HOME", "/opt/quorvale/"), m_settings("QUORVALE_SETTINGS", nullptr),
          m_config("XDG_CONFIG_HOME", nullptr), m_data("XDG_DATA_HOME", nullptr),
          m_store(FindCrontabCommand(), m_crontab.LockPath()), m_scheduler(&m_store, m_ui, &m_context)
    {
        ::tzset();
        // Connects the fakes: Save As writes into the context's path, and the menu reads the
        // scheduler's context task name.
        m_ui.documentPath = &m_context.documentPath;
        m_ui.scheduler = &m_scheduler;
    }
    ~SchedulerTest() override
    {
        RemoveProcessTempFolder();
        ::tzset();
    }

    // The table with this program's path in place of the scheduling program's.
    std::string Table() const
    {
        // Each spelling of this test binary's path, cron-quoted and percent-encoded, is replaced
        // by @PROGRAM@, so golden tables do not depend on where the binary is built. Each find
        // starts again from the beginning after a replacement.
        std::string table = m_crontab.Table();
        const std::string program = GetProgramPath();
        for (const std::string& form : {QuoteForCron(program), PercentEncode(program)})
            for (size_t at; (at = table.find(form)) != std::string::npos;)
                table.replace(at, form.size(), "@PROGRAM@");
        return table;
    }
    // Compares the table with the golden file of that name (rewritten with QV_UPDATE_GOLDEN).
    void ExpectGoldenTable(const std::string& name) const
    {
        // With QV_UPDATE_GOLDEN set, the golden file is rewritten from this table before the
        // comparison, which then cannot fail.
        const std::string path = std::string(QV_TEST_DATA_DIR) + "/app/crontab/" + name;
        if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
            std::ofstream(path, std::ios::binary) << Table();
        EXPECT_EQ(Table(), ReadAll(path)) << name;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const TaskItem& item : m_store.List())
            names.push_back(item.name);
        return names;
    }

    // The ScopedEnv members come first in declaration order, so the environment is in place before
    // the crontab, store and scheduler are made.
    ScopedEnv m_tz, m_home, m_settings, m_config, m_data;
    FakeCrontabProgram m_crontab;
    CCrontabTaskStore m_store;
    FakeScheduleUi m_ui;
    FakeContext m_context;
    CScheduler m_scheduler;
};

// The task name is the prefix and the file name with one trailing .qchk dropped in any letter case
// ("x.qchk.qchk" keeps one). Other extensions stay and a path without a folder works. An invalid
// UTF-8 byte is replaced in the task name, while the file name keeps it. The document path is kept
// exactly.
TEST(ScheduledTask, Naming)
{
    struct Case {
        const char* path;
        const char* name;
        const char* file;
    } const cases[] = {
        {"/d/site.QCHK", "Quorvale - site", "site.QCHK"},
        {"/d/site.htm", "Quorvale - site.htm", "site.htm"},
        {"/d/x.qchk.qchk", "Quorvale - x.qchk", "x.qchk.qchk"},
        {"/d/\xff.qchk", "Quorvale - \xef\xbf\xbd", "\xff.qchk"},
        {"site.qchk", "Quorvale - site", "site.qchk"},
    };
    for (const Case& c : cases) {
        CScheduledTask task(c.path);
        EXPECT_EQ(task.GetTaskName(), c.name) << c.path;
        EXPECT_EQ(task.GetFileName(), c.file) << c.path;
        EXPECT_EQ(task.GetDocumentPath(), c.path);
    }
    // NextTaskName trims outer blanks and takes trailing digits as the number even without a blank
    // ("site2" gives "site 3"). It drops leading zeros ("009" gives 10) and adds " 1" when there
    // is no number. It counts in decimal text, so twenty nines carry into twenty-one digits
    // without overflow.
    const std::pair<const char*, const char*> next[] = {
        {"site", "site 1"},
        {"site 1", "site 2"},
        {"site2", "site 3"},
        {" site 009 ", "site 10"},
        {"site 99999999999999999999", "site 100000000000000000000"},
        {"2024", "2025"},
    };
    for (const auto& [name, expected] : next)
        EXPECT_EQ(NextTaskName(name), expected) << name;
}

// A plain parameter is non-empty, does not begin with '-', and is not a switch word in any letter
// case; "/Publish.qchk" is no switch and passes, while "/Publish" and "-automap" are refused.
TEST(ScheduledTask, PlainParameters)
{
    for (const char* value : {"/d/site.qchk", "web 1", "a'b\"c", "/Publish.qchk", "/d/-x.qchk"})
        EXPECT_TRUE(IsPlainParameter(value)) << value;
    for (const char* value : {"", "-x", "/Publish", "/AUTOMAP", "-automap", "/LOG", "/unittest"})
        EXPECT_FALSE(IsPlainParameter(value)) << value;
}

// A command is a scheduled check only when the document path comes first and /AUTOMAP second,
// optionally followed by /PUBLISH and a site; /PUBLISH with no site reads as an empty site. A
// refused command leaves path and site empty and keeps no work item. In every case the task name
// stays the one given to FromName.
TEST(ScheduledTask, ReadCommandTakesOnlyScheduledChecks)
{
    struct Case {
        std::vector<std::string> args;
        bool taken;
        const char* path;
        const char* site;
    } const cases[] = {
        {{"/d/site.qchk", "/AUTOMAP"}, true, "/d/site.qchk", ""},
        {{"/d/site.qchk", "/AUTOMAP", "/PUBLISH", "web 1"}, true, "/d/site.qchk", "web 1"},
        {{"/d/site.qchk", "/AUTOMAP", "/PUBLISH"}, true, "/d/site.qchk", ""},
        {{"/AUTOMAP", "/d/site.qchk"}, false, "", ""},
        {{"/d/site.qchk"}, false, "", ""},
        {{}, false, "", ""},
    };
    for (const Case& c : cases) {
        TaskItem item;
        item.name = "t";
        item.arguments = c.args;
        CScheduledTask task = CScheduledTask::FromName("t");
        EXPECT_EQ(task.ReadCommand(item), c.taken) << testing::PrintToString(c.args);
        EXPECT_EQ(task.GetDocumentPath(), c.path);
        EXPECT_EQ(task.GetPublishSite(), c.site);
        EXPECT_EQ(task.GetTaskName(), "t");
        EXPECT_EQ(task.GetWorkItem().has_value(), c.taken);
    }
}

// Paths and sites of every awkward kind go through the table and come back exactly.
TEST_F(SchedulerTest, CommandRoundTripsThroughTheTable)
{
    // Spaces, both quotes, ampersand and angle brackets, shell substitutions and backticks, cron's
    // % and backslashes, invalid UTF-8 in path and site, and an empty site; each must come back
    // from the table unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/my sites/site one.qchk", "web 1"},
        {"/d/a\"b'c&d<e.qchk", "it's \"mine\" & <yours>"},
        {"/d/100% $(touch x) `id` \\%e\\;f.qchk", "50% $HOME \\"},
        {"/d/caf\xc3\xa9/\xff\xfe.qchk", "s\xc3\xa9te \xff"},
        {"/d/site.qchk", ""},
    };
    int n = 0;
    for (const auto& [path, site] : cases) {
        CScheduledTask task(path);
        task.SetPublishSite(site);
        std::optional<TaskItem> item = m_scheduler.CreateWorkItem("task " + std::to_string(++n));
        ASSERT_TRUE(item);
        task.SetWorkItem(*item);
        task.WriteCommand();
        m_store.Save(*task.GetWorkItem());
        std::optional<TaskItem> read = m_store.Find(item->name);
        ASSERT_TRUE(read) << path;
        // The stored item must equal the written one as a whole, not only in its decoded command.
        EXPECT_EQ(*read, *task.GetWorkItem());
        CScheduledTask back = CScheduledTask::FromName(read->name);
        ASSERT_TRUE(back.ReadCommand(*read)) << path;
        EXPECT_EQ(back.GetDocumentPath(), path);
        EXPECT_EQ(back.GetFileName(), task.GetFileName());
        EXPECT_EQ(back.GetPublishSite(), site);
        EXPECT_EQ(read->program, GetProgramPath());
        // The work folder is the document's folder with its trailing slash: for "/d/site.qchk" it
        // is "/d/".
        EXPECT_EQ(read->workFolder, path.substr(0, path.rfind('/') + 1));
        EXPECT_EQ(read->environment, std::vector<std::string>{"QUORVALE_HOME=/opt/quorvale/"});
        // Expected order: the path, /AUTOMAP, then /PUBLISH and the site only when a site is set.
        std::vector<std::string> args{path, "/AUTOMAP"};
        if (!site.empty())
            args.insert(args.end(), {"/PUBLISH", site});
        EXPECT_EQ(read->arguments, args);
    }
}

// A refused site or document must raise an error naming the value and write nothing: the table
// keeps its one foreign line and the write count stays 0.
TEST_F(SchedulerTest, RefusedSitesAndDocumentsWriteNothing)
{
    m_crontab.SetTable("# mine\n");
    // Each site is refused as not plain, and the error text quotes it in double quotes.
    for (const char* site : {"-x", "/Publish", "/automap"}) {
        m_context.documentPath = "/d/site.qchk";
        m_ui.editSheet = [site](TaskSheetValues& values) { values.publishSite = site; };
        std::string text = ErrorText([&] { m_scheduler.ScheduleDocument(); });
        EXPECT_NE(text.find(std::string("\"") + site + "\""), std::string::npos) << text;
    }
    m_ui.editSheet = nullptr;
    // A document not ending in .qchk, or whose path begins with '-', is refused with
    // kErrorNoScheduler.
    for (const char* path : {"/d/site.htm", "/d/site", "-d.qchk"}) {
        m_context.documentPath = path;
        uint32_t code = 0;
        std::string text = ErrorText([&] { m_scheduler.ScheduleDocument(); }, &code);
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_EQ(code, kErrorNoScheduler);
    }
    EXPECT_EQ(m_crontab.Table(), "# mine\n");
    EXPECT_EQ(m_crontab.Writes(), 0);
}

// The window's scheduler: the crontab found, its lock in the data folder, the Publish tab as the
// setting says; no store without a crontab program.
TEST(SchedulerFactory, StoreLockAndPublishTab)
{
    // Runs against the global preferences inside a settings sandbox; the DestroyPrefs guard frees
    // them at scope end, even when an ASSERT returns early.
    SettingsSandbox sandbox;
    FakeCrontabProgram crontab;
    CreateGlobalPrefs();
    struct DestroyPrefs {
        ~DestroyPrefs() { DestroyGlobalPrefs(); }
    } destroy;
    GetGlobalPrefs().showPublishMenu = 1;
    // Created first, since the lock file is expected in this folder.
    fs::create_directories(GetGlobalPrefs().dataFolder);
    FakeScheduleUi ui;
    // The sheet is cancelled, so Create shows it once and writes nothing.
    ui.sheetOk = false;
    std::unique_ptr<CScheduler> scheduler = MakeScheduler(ui);
    ASSERT_NE(scheduler->GetStore(), nullptr);
    CScheduledTask task("/d/site.qchk");
    task.Create(*scheduler);
    ASSERT_EQ(ui.sheets.size(), 1u);
    EXPECT_TRUE(ui.sheets[0].publishTab);
    EXPECT_TRUE(fs::exists(GetGlobalPrefs().dataFolder + "crontab.lock"));
    EXPECT_EQ(crontab.Writes(), 0);

    // With QUORVALE_CRONTAB empty and PATH leading nowhere, no crontab program is found, and
    // MakeScheduler gives a scheduler without a store.
    ScopedEnv noCrontab("QUORVALE_CRONTAB", "");
    ScopedEnv path("PATH", "/nonexistent");
    EXPECT_EQ(MakeScheduler(ui)->GetStore(), nullptr);
}

// Only blocks of ours whose command is a scheduled check are listed; every line stays.
TEST_F(SchedulerTest, ListingTakesScheduledChecksOnly)
{
    // Formats a block the way the store writes it, with a fixed daily trigger, so the table below
    // holds blocks in the exact layout the listing reads.
    auto block = [](const std::string& name, std::vector<std::string> args) {
        TaskItem item;
        item.name = name;
        item.program = "/usr/bin/quorvale";
        item.arguments = std::move(args);
        item.trigger = {TaskTrigger::Kind::daily, 2025, 1, 2, 14, 0, 0, 1};
        return FormatTaskBlock(item);
    };
    // Of these, only "listed" is a scheduled check. The switch comes first in one block and is
    // missing in another, the bare cron line is in no block, and the last block holds no valid
    // task data.
    const std::string table = block("listed", {"/d/site.qchk", "/AUTOMAP"}) +
                              block("switch first", {"/AUTOMAP", "/d/site.qchk"}) + block("no switch", {"/d/site.qchk"}) +
                              "0 3 * * * /usr/bin/quorvale /d/site.qchk /AUTOMAP\n"
                              "# BEGIN quorvale-task broken\n# quorvale-task-data 9 x\n# END quorvale-task broken\n";
    m_crontab.SetTable(table);
    // For the one listed task, the XML holds its path, its file name, an empty url and its trigger
    // written as a sentence.
    const std::string xml = MakeTaskListXml(m_store.List());
    EXPECT_EQ(xml, "<tasks><task><name>listed</name><site-path>/d/site.qchk</site-path><site-file>site.qchk</site-file>"
                   "<url></url><trigger>At 14:00 every day, starting 2025-01-02</trigger></task></tasks>");
    TaskItem added;
    added.name = "added";
    added.arguments = {"/d/b.qchk", "/AUTOMAP"};
    // Saving appends the new block after the whole old table, unlisted lines included, byte for
    // byte.
    m_store.Save(added);
    EXPECT_EQ(m_crontab.Table(), table + FormatTaskBlock(added));
}

// The sheet: Cancel writes nothing; OK writes the block with the sheet's values; a third task of
// one document is numbered; without the Publish setting the sheet has no Publish tab.
TEST_F(SchedulerTest, TaskSheetOkAndCancel)
{
    const std::string foreign = "MAILTO=me\n5 4 * * * /bin/true 'a b'\n# a comment";
    m_crontab.SetTable(foreign);
    m_context.documentPath = "/home/u/sites/site.qchk";
    m_ui.sheetOk = false;
    m_scheduler.ScheduleDocument();
    ASSERT_EQ(m_ui.sheets.size(), 1u);
    EXPECT_EQ(m_ui.sheets[0].caption, "Schedule update of site.qchk");
    EXPECT_FALSE(m_ui.sheets[0].publishTab);
    // The proposed trigger: daily from the next full hour.
    const TaskTrigger& proposed = m_ui.sheets[0].values.trigger;
    // The expected trigger is recomputed the same way: from the next full hour of now, in local
    // time, which the fixture fixes to UTC.
    std::time_t next = NextFullHour(std::time(nullptr));
    std::tm local{};
    localtime_r(&next, &local);
    EXPECT_EQ(proposed.kind, TaskTrigger::Kind::daily);
    EXPECT_EQ(proposed.hour, local.tm_hour);
    EXPECT_EQ(proposed.minute, 0);
    EXPECT_EQ(proposed.day, local.tm_mday);
    EXPECT_EQ(m_crontab.Table(), foreign);
    EXPECT_EQ(m_crontab.Writes(), 0);
    // The list is shown even so (with no task).
    EXPECT_EQ(m_ui.shown.size(), 1u);

    m_ui.sheetOk = true;
    m_ui.editSheet = [](TaskSheetValues& values) {
        // Each run writes a weekly trigger and a site, so the golden table holds the Publish
        // switch.
        values.trigger = {TaskTrigger::Kind::weekly, 2025, 3, 4, 6, 30, 0b100010, 1};
        values.publishSite = "web 1";
    };
    // Three runs for one document give the base name, then "site 1" and "site 2", with one write
    // each.
    for (int i = 0; i < 3; ++i)
        m_scheduler.ScheduleDocument();
    EXPECT_EQ(m_crontab.Writes(), 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Quorvale - site", "Quorvale - site 1", "Quorvale - site 2"}));
    ExpectGoldenTable("sheet.txt");
    // The foreign text stays at the start, with a newline added after its unterminated last line.
    EXPECT_EQ(m_crontab.Table().substr(0, foreign.size() + 1), foreign + "\n");
}

TEST_F(SchedulerTest, SchedulingAnUnsavedDocument)
{
    // The context has no document path, so each ScheduleDocument first asks whether to save.
    m_crontab.SetTable("");
    // No: nothing asked of the sheet, nothing shown.
    m_ui.saveAnswer = false;
    m_scheduler.ScheduleDocument();
    EXPECT_EQ(m_ui.asked, 1);
    EXPECT_EQ(m_ui.savesAs, 0);
    // Yes, then Save As cancelled.
    m_ui.saveAnswer = true;
    // Yes with Save As cancelled stops before the sheet and before the list is shown.
    m_scheduler.ScheduleDocument();
    EXPECT_EQ(m_ui.savesAs, 1);
    EXPECT_TRUE(m_ui.sheets.empty());
    EXPECT_TRUE(m_ui.shown.empty());
    // Yes, then saved: the sheet, then the list.
    m_ui.savedPath = "/d/new.qchk";
    // SaveDocumentAs writes "/d/new.qchk" into the context, so the sheet's caption and the task
    // name come from the new file.
    m_scheduler.ScheduleDocument();
    ASSERT_EQ(m_ui.sheets.size(), 1u);
    EXPECT_EQ(m_ui.sheets[0].caption, "Schedule update of new.qchk");
    EXPECT_EQ(Names(), std::vector<std::string>{"Quorvale - new"});
    ASSERT_EQ(m_ui.shown.size(), 1u);
    EXPECT_EQ(m_ui.shown[0], "file://" + CScheduler::TaskListPath());
    EXPECT_EQ(m_crontab.Writes(), 1);
}

// The page of three awkward names: well formed, the golden page, the names exact in data-.
TEST(TaskListPage, MatchesTheGoldenPage)
{
    // Names with an ampersand, angle brackets and an apostrophe test escaping in text and in
    // attributes; the third item also gets a site made of markup characters.
    std::vector<TaskItem> items;
    for (const char* name : {"a&b", "<c>", "O'Neil"}) {
        TaskItem item;
        item.name = name;
        item.arguments = {std::string("/d/") + name + ".qchk", "/AUTOMAP"};
        item.trigger = {TaskTrigger::Kind::monthly, 2025, 1, 2, 14, 0, 0, 31};
        items.push_back(item);
    }
    items[2].arguments = {"/d/O'Neil's.qchk", "/AUTOMAP", "/PUBLISH", "<web> & 'co'"};
    TempDir dir;
    const std::string page = dir / "tasks.htm";
    // The current document is O'Neil's path, so that row gets class="current"; the page is
    // compared with the checked-in copy, which is rewritten first when QV_UPDATE_GOLDEN is set.
    TaskListParams params{"file:///opt/quorvale/Graphics/", "/d/O'Neil's.qchk", false};
    WriteTaskListPage(MakeTaskListXml(items), std::string(QV_SOURCE_DIR) + "/data/Templates/_TaskList.htm.xsl",
                      params, page);
    const std::string golden = std::string(QV_TEST_DATA_DIR) + "/app/tasks.htm";
    if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
        fs::copy_file(page, golden, fs::copy_options::overwrite_existing);
    const std::string html = ReadAll(page);
    EXPECT_EQ(html, ReadAll(golden));
    for (const char* attribute : {"data-task-name=\"a&amp;b\"", "data-task-name=\"&lt;c&gt;\"",
                                  "data-task-name=\"O'Neil\" class=\"current\"", "disabled"})
        EXPECT_NE(html.find(attribute), std::string::npos) << attribute;
    // Only the one script element, and no handler attribute.
    EXPECT_EQ(html.find("<script", html.find("<script") + 1), std::string::npos);
    EXPECT_EQ(html.find(" onclick"), std::string::npos);

    // An empty list with the third parameter true shows the empty message and has no disabled
    // element.
    WriteTaskListPage(MakeTaskListXml({}), std::string(QV_SOURCE_DIR) + "/data/Templates/_TaskList.htm.xsl",
                      {"file:///g/", "", true}, page);
    const std::string empty = ReadAll(page);
    EXPECT_NE(empty.find("No updates are scheduled."), std::string::npos);
    EXPECT_EQ(empty.find("disabled"), std::string::npos);
}

TEST_F(SchedulerTest, TaskMenu)
{
    TaskItem item;
    item.name = "Quorvale - site";
    item.arguments = {"/d/site.qchk", "/AUTOMAP"};
    item.trigger = {TaskTrigger::Kind::daily, 2025, 1, 2, 14, 0, 0, 1};
    m_store.Save(item);
    const BrowserRect rect{10, 20, 100, 16};
    struct Case {
        const char* what;
        uint32_t choice;
        std::optional<BrowserRect> rect;
        std::optional<std::string> newName;
        std::vector<std::string> names;
        size_t sheets;
        size_t editNames;
    } const cases[] = {
        {"dismissed", 0, rect, std::nullopt, {"Quorvale - site"}, 0, 0},
        {"properties", kIdTaskProperties, rect, std::nullopt, {"Quorvale - site"}, 1, 0},
        {"rename without a rectangle", kIdRenameTask, std::nullopt, "x", {"Quorvale - site"}, 0, 0},
        {"rename cancelled", kIdRenameTask, rect, std::nullopt, {"Quorvale - site"}, 0, 1},
        {"rename", kIdRenameTask, rect, "renamed", {"renamed"}, 0, 1},
        {"delete", kIdDeleteTask, rect, std::nullopt, {}, 0, 0},
    };
    std::string name = item.name;
    for (const Case& c : cases) {
        // Assigning a fresh fake clears the records and answers but also its pointers, so both are
        // set again.
        m_ui = FakeScheduleUi();
        m_ui.scheduler = &m_scheduler;
        m_ui.documentPath = &m_context.documentPath;
        m_ui.sheetOk = false;
        m_ui.menuChoice = c.choice;
        m_ui.newName = c.newName;
        // An empty BrowserRect reaches TrackTaskMenu as no rectangle; rename then edits no name,
        // even with an answer set.
        if (c.rect)
            m_scheduler.ShowTaskMenu(*c.rect, name);
        else
            m_scheduler.ShowTaskMenu(BrowserRect{}, name);
        ASSERT_EQ(m_ui.menus.size(), 1u) << c.what;
        const PopupMenu& menu = m_ui.menus[0];
        // The menu layout is fixed: Rename, Delete, a separator with id 0, and Properties as the
        // default.
        ASSERT_EQ(menu.items.size(), 4u);
        EXPECT_EQ(menu.items[0].id, kIdRenameTask);
        EXPECT_EQ(menu.items[1].id, kIdDeleteTask);
        EXPECT_EQ(menu.items[2].id, 0u);
        EXPECT_EQ(menu.items[3].text, "&Properties...");
        EXPECT_EQ(menu.defaultId, kIdTaskProperties);
        EXPECT_EQ(m_ui.menuRects[0].has_value(), c.rect.has_value()) << c.what;
        // The context name is set while the menu tracks and cleared once ShowTaskMenu returns.
        EXPECT_EQ(m_ui.contextDuringMenu, name) << c.what;
        EXPECT_EQ(m_scheduler.GetContextTaskName(), "") << c.what;
        EXPECT_EQ(Names(), c.names) << c.what;
        EXPECT_EQ(m_ui.sheets.size(), c.sheets) << c.what;
        EXPECT_EQ(m_ui.editedNames.size(), c.editNames) << c.what;
        EXPECT_GE(m_ui.shown.size(), 1u) << c.what << ": the list is shown again";
        // Follows a rename, so the next case opens the menu under the new name.
        if (!c.names.empty())
            name = c.names[0];
    }
}

// The menu's commands reach the scheduler through the command registry while the menu is open.
TEST_F(SchedulerTest, MenuCommandsRouteToTheScheduler)
{
    TaskItem item;
    item.name = "a";
    item.arguments = {"/d/site.qchk", "/AUTOMAP"};
    m_store.Save(item);
    // The scheduler's commands route once the program has started.
    const int runState = GetRunState();
    // Idle lets the scheduler's commands route; the guard restores the earlier state at scope end.
    SetRunState(kRunIdle);
    struct RestoreRunState {
        int state;
        ~RestoreRunState() { SetRunState(state); }
    } restore{runState};
    CCommandRegistry registry;
    m_scheduler.RegisterCommands(registry);
    // Without a context task the commands do nothing.
    EXPECT_TRUE(registry.Execute(kIdDeleteTask));
    EXPECT_EQ(Names(), std::vector<std::string>{"a"});
    // Runs Delete from inside the tracking call, as a pick sent through the registry would, while
    // the context task is "a". Returning 0 keeps ShowTaskMenu from acting on a pick of its own.
    struct RoutingUi : FakeScheduleUi {
        CCommandRegistry* registry = nullptr;
        uint32_t TrackTaskMenu(const PopupMenu& menu, const std::optional<BrowserRect>& rect) override
        {
            FakeScheduleUi::TrackTaskMenu(menu, rect);
            registry->Execute(kIdDeleteTask);
            return 0;
        }
    } ui;
    // A second scheduler over the same store, using the routing window.
    CScheduler scheduler(&m_store, ui, &m_context);
    CCommandRegistry routed;
    scheduler.RegisterCommands(routed);
    ui.registry = &routed;
    scheduler.ShowTaskMenu(BrowserRect{0, 0, 10, 10}, "a");
    EXPECT_TRUE(Names().empty());
}

TEST_F(SchedulerTest, Rename)
{
    for (const char* name : {"a", "b"}) {
        TaskItem item;
        item.name = name;
        item.arguments = {"/d/site.qchk", "/AUTOMAP"};
        m_store.Save(item);
    }
    // Renaming onto an existing name, to a blank name, or a missing task changes nothing; the two
    // writes counted are the two Saves above.
    m_scheduler.RenameTask("a", "b");
    m_scheduler.RenameTask("a", "  ");
    m_scheduler.RenameTask("missing", "c");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m_crontab.Writes(), 2);
    // A name with path parts, 240 letters, a newline and a % is accepted exactly, yet the raw
    // newline followed by 100% never appears in the table, so the name is stored there in another
    // form.
    const std::string odd = "../x/" + std::string(240, 'n') + "\n100%";
    m_scheduler.RenameTask("a", odd);
    EXPECT_EQ(Names(), (std::vector<std::string>{odd, "b"}));
    EXPECT_EQ(m_crontab.Table().find("\n100%"), std::string::npos);
}

// Golden tables: a task added to a table of foreign lines without a final newline, renamed, its
// trigger edited through the sheet, deleted; one write per change.
TEST_F(SchedulerTest, GoldenTables)
{
    m_crontab.SetTable("# m h dom mon dow command\nMAILTO=me\n5 4 * * * /bin/true 'a b'\n*/5 * * * * echo x");
    m_context.documentPath = "/home/u/sites/site.qchk";
    m_ui.editSheet = [](TaskSheetValues& values) {
        values.trigger = {TaskTrigger::Kind::daily, 2025, 1, 2, 14, 0, 0, 1};
    };
    m_scheduler.ScheduleDocument();
    ExpectGoldenTable("added.txt");
    m_scheduler.RenameTask("Quorvale - site", "nightly 100%");
    ExpectGoldenTable("renamed.txt");
    m_ui.editSheet = [](TaskSheetValues& values) {
        values.trigger = {TaskTrigger::Kind::monthly, 2025, 2, 3, 23, 45, 0, 31};
        values.publishSite = "web 1";
    };
    m_scheduler.EditTask("nightly 100%");
    ExpectGoldenTable("edited.txt");
    m_scheduler.DeleteTask("nightly 100%");
    ExpectGoldenTable("deleted.txt");
    EXPECT_EQ(m_crontab.Writes(), 4);
}

TEST_F(SchedulerTest, NoSchedulerAndFailingCrontab)
{
    FakeScheduleUi ui;
    // A scheduler with no store: every operation must fail with kErrorNoScheduler, the lookups
    // return nothing, and the window is never used.
    CScheduler none(nullptr, ui, &m_context);
    m_context.documentPath = "/d/site.qchk";
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"ScheduleDocument", [&] { none.ScheduleDocument(); }},
        {"EditTask", [&] { none.EditTask("a"); }},
        {"RenameTask", [&] { none.RenameTask("a", "b"); }},
        {"DeleteTask", [&] { none.DeleteTask("a"); }},
        {"ShowTaskList", [&] { none.ShowTaskList(true); }},
        {"ShowTaskMenu", [&] { none.ShowTaskMenu(BrowserRect{0, 0, 1, 1}, "a"); }},
    };
    for (const auto& [what, call] : operations) {
        uint32_t code = 0;
        ErrorText(call, &code);
        EXPECT_EQ(code, kErrorNoScheduler) << what;
    }
    EXPECT_FALSE(none.FindTask("a"));
    EXPECT_FALSE(none.CreateWorkItem("a"));
    EXPECT_TRUE(ui.sheets.empty() && ui.menus.empty() && ui.shown.empty());

    // crontab failing: its own text, nothing written.
    m_crontab.SetTable("# mine\n");
    // With QV_FAKE_CRONTAB_FAIL set to "read", reading the table fails, and the error carries
    // crontab's text under kErrorNoScheduler.
    ScopedEnv fail("QV_FAKE_CRONTAB_FAIL", "read");
    uint32_t code = 0;
    std::string text = ErrorText([&] { m_scheduler.ShowTaskList(true); }, &code);
    EXPECT_EQ(code, kErrorNoScheduler);
    EXPECT_NE(text.find("cannot read the table"), std::string::npos) << text;
    ::setenv("QV_FAKE_CRONTAB_FAIL", "write", 1);
    text = ErrorText([&] { m_scheduler.ScheduleDocument(); });
    EXPECT_NE(text.find("the table was refused"), std::string::npos) << text;
    EXPECT_EQ(m_crontab.Table(), "# mine\n");
}

// The written line, as cron runs it: the table's schedule line through cron's translation and
// /bin/sh -c in a minimal environment, the program replaced by the recording tool.
TEST_F(SchedulerTest, ScheduledLineRunsExactlyTheTask)
{
    // Each case writes a task whose file name and site hold shell and cron specials. It runs the
    // schedule line as cron would and checks, through a recording program, that exactly the task's
    // arguments, folder and environment arrive and that no embedded command ran.
    TempDir dir;
    struct Case {
        std::string file;
        std::string site;
    } const cases[] = {
        {"a'b\"c$(touch x)%d\\%e;f.qchk", "-web 1"},
        {"\xff\xfe name `touch x` & | > x.qchk", "it's 100% \"mine\""},
        {"plain.qchk", ""},
    };
    // A data folder with a quote, a $ and a % must reach the program unchanged.
    ScopedEnv data("XDG_DATA_HOME", "/x/'y' $z %1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string folder = dir / ("in 'q' %x\\%/");
        fs::create_directories(folder);
        const std::string path = folder + c.file;
        CScheduledTask task(path);
        task.SetPublishSite(c.site);
        std::optional<TaskItem> item = m_scheduler.CreateWorkItem("t");
        ASSERT_TRUE(item);
        task.SetWorkItem(*item);
        // The site "-web 1" is no plain parameter: refused before anything is written.
        if (!c.site.empty() && c.site[0] == '-') {
            EXPECT_FALSE(ErrorText([&] { task.WriteCommand(); }).empty());
            task.SetPublishSite("web 1");
        }
        task.WriteCommand();
        TaskItem written = *task.GetWorkItem();
        // The program is swapped for the recording tool before saving, so the run records its
        // inputs.
        written.program = QV_RECORD_TOOL;
        m_store.Save(written);
        // The schedule line of the block, as cron reads it from the table.
        std::string table = m_crontab.Table();
        // The schedule line is the line after the block's data comment. The command is taken from
        // its first '[', past the time fields, and CronTranslate applies cron's translation to it.
        size_t begin = table.find("\n", table.find("# quorvale-task-data")) + 1;
        std::string line = table.substr(begin, table.find('\n', begin) - begin);
        const std::string command = CronTranslate(line.substr(line.find('[')));
        const std::string record = dir / "record.txt";
        std::remove(record.c_str());
        // Runs the command with /bin/sh -c in a child process with only a cron-like environment
        // and the temp folder as working folder; exit code 127 marks a failed exec.
        auto run = [&](const std::string& cmd) {
            pid_t pid = ::fork();
            if (pid == 0) {
                const std::string recordEnv = "QV_RECORD_FILE=" + record;
                const char* envp[] = {"HOME=/nonexistent", "LOGNAME=u", "PATH=/usr/bin:/bin", "SHELL=/bin/sh",
                                      recordEnv.c_str(), nullptr};
                ::chdir(dir.Path().c_str());
                ::execle("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr), envp);
                ::_exit(127);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            return status;
        };
        run(command);
        // The record: arguments, folder and environment, hex-encoded.
        std::ifstream in(record);
        ASSERT_TRUE(in.good()) << line;
        // Decodes two hex digits per byte; an odd trailing digit is dropped.
        auto unhex = [](const std::string& hex) {
            std::string out;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            return out;
        };
        std::vector<std::string> args;
        std::string cwd;
        std::map<std::string, std::string> env;
        // Reads records made of a kind word and a hex field; lines of any other kind are skipped
        // to their end.
        for (std::string kind, hex; in >> kind;) {
            if (kind == "arg" || kind == "cwd" || kind == "env") {
                in >> hex;
                std::string text = unhex(hex);
                if (kind == "arg")
                    args.push_back(text);
                else if (kind == "cwd")
                    cwd = text;
                else
                    env[text.substr(0, text.find('='))] = text.substr(text.find('=') + 1);
            } else {
                std::string rest;
                std::getline(in, rest);
            }
        }
        // The recorded argv starts with the tool itself, then the written arguments in order.
        std::vector<std::string> expected{QV_RECORD_TOOL};
        expected.insert(expected.end(), written.arguments.begin(), written.arguments.end());
        EXPECT_EQ(args, expected);
        // The recorded folder has no trailing slash; the written one does.
        EXPECT_EQ(cwd + "/", folder);
        EXPECT_EQ(env["XDG_DATA_HOME"], "/x/'y' $z %1");
        EXPECT_EQ(env["QUORVALE_HOME"], "/opt/quorvale/");
        // No file named x in the working or document folder means no $(touch x) or backtick in a
        // name was run.
        EXPECT_FALSE(fs::exists(dir / "x"));
        EXPECT_FALSE(fs::exists(folder + "x"));

        // A start still to come stops the run at the guard.
        written.trigger.year = 2999;
        m_store.Save(written);
        table = m_crontab.Table();
        begin = table.find("\n", table.find("# quorvale-task-data")) + 1;
        line = table.substr(begin, table.find('\n', begin) - begin);
        std::remove(record.c_str());
        run(CronTranslate(line.substr(line.find('['))));
        EXPECT_FALSE(fs::exists(record));
    }
}

} // namespace
