// A stop during a check with several checking threads: the markup parses of the workers and of
// the loop end at once, however long their time limit, with their parser programs killed and
// reaped; the page whose check was stopped stays unvisited, and no worker's file is left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "HtmlTestSupport.h"
#include "LoopbackCheckTest.h"
#include "foundation/TempFiles.h"
#include "support/MirrorChecker.h"
#include "support/TempDir.h"

namespace checking_test {

namespace {

namespace fs = std::filesystem;

using StopCheckTest = LoopbackCheckTest;

// The process ids the stand-in parser programs wrote into folder ("<pid>.pid").
std::vector<pid_t> StartedPrograms(const fs::path& folder)
{
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pid")
            pids.push_back(static_cast<pid_t>(std::stol(entry.path().stem().string())));
    return pids;
}

TEST_F(StopCheckTest, AStopEndsTheParsesOfTheWorkersAndTheLoop)
{
    TempDir dir;
    fs::path programs = fs::path(dir / "programs");
    fs::create_directories(programs);
    // The first program started (the loop's, for the start page) is the real parser; every other
    // one (the workers') takes its request, notes its process id and never answers.
    const std::string folder = programs.string();
    dir.Write("stand-in", "#!/bin/sh\nif mkdir '" + folder + "/first' 2>/dev/null; then exec '" QV_SGML_PROGRAM
                              "' \"$@\"; fi\nhead -c 1 >/dev/null\necho $$ > '" + folder + "/tmp.'$$ && mv '" + folder +
                              "/tmp.'$$ '" + folder + "/'$$.pid\nexec sleep 100000\n");
    std::string program = dir / "stand-in";
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    UseBuiltMarkupParser();
    MarkupParserSetup setup{program};
    // Without the stop the parses would wait the whole hour.
    setup.timeLimitMs = 3600 * 1000;
    SetMarkupParserSetup(setup);
    ScopedChecker html("html", [](CValidator& creator) { return std::make_unique<CHtmlValidator>(creator); });
    Prefs().checkThreads = 8;
    std::string links;
    for (char name = 'a'; name <= 'h'; ++name) {
        std::string page = std::string("/") + name + ".html";
        links += "<a href=\"" + page.substr(1) + "\">" + name + "</a>\n";
        Serve(kLoopbackHost, page, "text/html", Xhtml(std::string("<p>page ") + name + "</p>"));
    }
    Serve(kLoopbackHost, "/", "text/html", Xhtml("<p>" + links + "</p>"));

    // The user presses Stop once two workers hang in their parses.
    std::atomic<bool> ended{false};
    std::thread user([&] {
        while (!ended.load() && StartedPrograms(programs).size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!ended.load())
            m_runState.Set(kRunStopping);
    });
    m_runState.Set(kRunChecking);
    CCrawler(Url("/")).Crawl(CrawlCheckSite);
    ended.store(true);
    user.join();
    SetMarkupParserSetup(MarkupParserSetup{QV_SGML_PROGRAM});

    ASSERT_EQ(GetRunState(), kRunStopping);
    std::vector<pid_t> started = StartedPrograms(programs);
    EXPECT_GE(started.size(), 2u);
    for (pid_t pid : started) {
        // Killed and reaped.
        EXPECT_TRUE(::kill(pid, 0) == -1 && errno == ESRCH) << pid << " still runs";
    }
    std::vector<std::string> ownFiles;
    // The loop checks the start page and "a" itself (the workers fetch what lies ahead of it);
    // it waits for the workers' "b" when the stop comes, or is still at "a": either way the
    // page it was at when stopped stays unvisited, as do the ones after it.
    GetWeb().ForEachPage([&](CPage& page) {
        std::string url = page.GetUrl().str();
        if (url == Url("/a.html")) {
            EXPECT_TRUE(page.GetStatus() == HttpOk || page.GetStatus() == HttpNotVisited) << page.GetStatus();
        } else if (url != Url("/")) {
            EXPECT_EQ(page.GetStatus(), HttpNotVisited) << url;
        }
        ownFiles.push_back(GetBrowser()->GetPageFileName(page));
    });
    for (const auto& entry : fs::directory_iterator(GetProcessTempFolder()))
        if (entry.is_regular_file()) {
            EXPECT_NE(std::find(ownFiles.begin(), ownFiles.end(), entry.path().string()), ownFiles.end())
                << entry.path() << " was left behind";
        }
}

} // namespace

} // namespace checking_test
