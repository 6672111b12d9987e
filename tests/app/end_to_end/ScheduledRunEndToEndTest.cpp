// A scheduled update end to end: the check is scheduled through the scheduler's own code into the
// stand-in crontab, and the line it wrote runs as cron runs it (cron's % translation, /bin/sh -c,
// cron's small environment, no display). A second run of the same check while the first one runs
// ends with status 7.
#include "EndToEndSupport.h"

#include "app/CrontabTestSupport.h"
#include "app/schedule/ScheduledTask.h"
#include "app/schedule/Scheduler.h"
#include "support/ScopedEnv.h"

namespace end_to_end {
namespace {

using crontab_test::CronTranslate;
using crontab_test::FakeCrontabProgram;

// A window that accepts the task sheet as it is proposed.
class AcceptingUi : public IScheduleUi {
public:
    bool ShowTaskSheet(const std::string&, bool, TaskSheetValues&) override { return true; }
    uint32_t TrackTaskMenu(const PopupMenu&, const std::optional<BrowserRect>&) override { return 0; }
    std::optional<std::string> EditName(const std::string&) override { return std::nullopt; }
    bool AskSaveBeforeScheduling() override { return false; }
    bool SaveDocumentAs() override { return false; }
    void ShowFileInView(const std::string&) override {}
};

// The command of the only task's schedule line, as cron hands it to the shell.
std::string ScheduledCommand(const std::string& table)
{
    size_t begin = table.find('\n', table.find("# quorvale-task-data")) + 1;
    std::string line = table.substr(begin, table.find('\n', begin) - begin);
    return CronTranslate(line.substr(line.find('[')));
}

// /bin/sh -c command with exactly cron's environment (env -i), its output in folder.
std::vector<std::string> CronRun(const std::string& command, const std::string& home)
{
    return {"/usr/bin/env", "-i", "HOME=" + home, "LOGNAME=u", "PATH=/usr/bin:/bin", "SHELL=/bin/sh",
            "/bin/sh", "-c", command};
}

class ScheduledRunEndToEnd : public AutomaticRunEndToEnd {};

TEST_F(ScheduledRunEndToEnd, TheScheduledLineUpdatesTheCheckAndASecondRunEndsWithSeven)
{
    FirstCheck();
    const std::string before = ReadFile(Document());

    // Scheduled from a window whose install folder and settings are the test's: the task keeps them.
    std::vector<std::unique_ptr<ScopedEnv>> kept;
    for (const char* name : {"QUORVALE_HOME", "QUORVALE_SETTINGS", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        kept.push_back(std::make_unique<ScopedEnv>(name, m_env.at(name).c_str()));
    FakeCrontabProgram crontab;
    CCrontabTaskStore store(FindCrontabCommand(), crontab.LockPath());
    AcceptingUi ui;
    CScheduler scheduler(&store, ui);
    CScheduledTask task(Document());
    task.Create(scheduler);
    std::optional<TaskItem> item = store.Find("Quorvale - site");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->arguments, (std::vector<std::string>{Document(), "/AUTOMAP"}));
    // The line runs the program under test in place of this test program.
    item->program = QV_QUORVALE;
    item->trigger.year = 2000;
    store.Save(*item);
    const std::string command = ScheduledCommand(crontab.Table());

    m_server.SetRoute(LoopbackServer::kDefaultHost, "/b.htm",
                      Page("<p>Page b, <a href=\"new.htm\">new</a>.</p>", kNew));
    // The first run waits on a page while a second copy starts.
    LoopbackResponse slow = Page("<p>Page c.</p>", kNew);
    slow.delay = std::chrono::seconds(4);
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/c.htm", slow);
    m_server.Clear();
    fs::create_directories(m_dir / "tmp/first");
    fs::create_directories(m_dir / "tmp/second");
    Child first(CronRun(command, m_dir / "home"), {}, m_dir / "tmp/first");
    bool asked = false;
    for (auto end = std::chrono::steady_clock::now() + kChildBound; !asked && std::chrono::steady_clock::now() < end;) {
        m_server.WaitForRequests(m_server.Requests().size() + 1, std::chrono::milliseconds(200));
        for (const RecordedRequest& request : m_server.Requests())
            asked = asked || request.target == "/c.htm";
    }
    ASSERT_TRUE(asked);
    Child second(CronRun(command, m_dir / "home"), {}, m_dir / "tmp/second");
    RunResult held = second.Wait();
    EXPECT_EQ(held.status, 7) << held.err;
    RunResult result = first.Wait();
    ASSERT_FALSE(result.killed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ReadFile(Document()) != before) << "the document was not rewritten";
}

} // namespace
} // namespace end_to_end
