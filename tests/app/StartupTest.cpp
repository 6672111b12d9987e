// The start-up in this process, without a display or engine: the logged steps in their order,
// the support text from fixed facts, and the document's opening and its core commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/AutomaticRun.h"
#include "app/CmdLine.h"
#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "app/RecentFiles.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "maps/SiteMap.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A started application over the build tree's install folder, settings in a sandbox.
class StartedApp {
public:
    explicit StartedApp(std::vector<std::string> args = {})
        : m_home("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER), m_args(std::move(args))
    {
        m_app = std::make_unique<CKelvorApp>(m_args.Count(), m_args.Values());
        auto probe = std::make_unique<FakeProbe>();
        m_app->SetSystemProbe(std::move(probe));
        started = m_app->InitInstance();
    }
    ~StartedApp()
    {
        m_app->ExitInstance();
        SetAutomaticRun(false);
    }
    CKelvorApp& App() { return *m_app; }
    const SettingsSandbox& Sandbox() const { return m_sandbox; }

    bool started = false;

private:
    SettingsSandbox m_sandbox;
    ScopedEnv m_home;
    ProgramArguments m_args;
    std::unique_ptr<CKelvorApp> m_app;
};

TEST(Startup, LogsEveryStepInOrder)
{
    std::string log;
    std::string logFolder;
    {
        StartedApp started({"/LOG"});
        ASSERT_TRUE(started.started);
        logFolder = started.Sandbox().Dir() / "logs";
        EXPECT_EQ(started.App().GetExitStatus(), 0);
        EXPECT_EQ(GetRunState(), kRunIdle);
        EXPECT_EQ(GetDocumentExtension(), ".qchk");
        EXPECT_NE(GetMapDoc(), nullptr);
        log = ReadText(logFolder + "/Kelvor.log");
    }
    EXPECT_EQ(StartupSteps(log), ReadText(QV_TEST_DATA_DIR "/app/startup.log"));
}

TEST(Startup, CommandLineWithoutAutomaticRun)
{
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        // Restart restores the recorded state (none here) and opens no file.
        {{"/Restart", dir / "site.qchk"}, 0},
        {{dir / "missing.qchk"}, 3},
        {{dir / "page.htm"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        StderrCapture err;
        StartedApp started(c.args);
        ASSERT_TRUE(started.started);
        EXPECT_EQ(started.App().GetExitStatus(), c.status);
        EXPECT_EQ(started.App().GetDocument()->GetPathName(), "");
        EXPECT_EQ(err.Take().empty(), c.status == 0);
    }
}

TEST(Startup, SupportInformationFromFixedFacts)
{
    StartedApp started;
    ASSERT_TRUE(started.started);
    std::string text = started.App().GetSupportInfo("Help");
    // The engine's version is unknown without an engine; the libraries' versions vary.
    std::regex expected("subject=Help&body=Essential Support Information: standard\\.desktop\\.qvd 3\\.0 Rule Version: "
                        "[0-9.]+ Engine: unknown libxml2: [0-9]+\\.[0-9]+\\.[0-9]+ libxslt: [0-9]+\\.[0-9]+\\.[0-9]+ "
                        "OS: Linux 6\\.1\\.0-test x86_64 64-bit 16384 MB ");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_EQ(started.App().GetSupportInfo().rfind("subject=Quorvale 3.0 Support Request&body=", 0), 0u);
}

TEST(Startup, DocumentOpeningByName)
{
    StartedApp started;
    ASSERT_TRUE(started.started);
    CKelvorApp& app = started.App();
    CMapDoc& document = *app.GetDocument();
    TempDir dir;
    std::string page = dir.Write("site/index.htm", "<html><head><title>Index</title></head><body>"
                                                    "<a href=\"a.htm\">a</a></body></html>");
    dir.Write("site/a.htm", "<html><head><title>A</title></head><body>a</body></html>");
    // A check of a local site, saved under two names.
    ASSERT_EQ(document.Build(("file://" + page).c_str(), 4), 1);
    EXPECT_EQ(document.GetCrawlError(), 0u);
    ASSERT_TRUE(document.OnSaveDocument(dir / "X.QCHK"));
    std::filesystem::copy_file(dir / "X.QCHK", dir / "x.sit");

    for (const std::string name : {"X.QCHK", "x.sit"}) {
        SCOPED_TRACE(name);
        GetGlobalPrefs().defaultDir = "";
        EXPECT_EQ(app.OpenDocumentFile(dir / name), &document);
        EXPECT_EQ(document.GetPathName(), dir / name);
        EXPECT_TRUE(document.HasCurrentMap());
        EXPECT_EQ(GetGlobalPrefs().defaultDir.Get(), dir.Path().string());
    }
    // A page is for the window: remembered, not opened.
    EXPECT_EQ(app.OpenDocumentFile(page), nullptr);
    EXPECT_EQ(LoadRecentFileList().front(), page);
    EXPECT_EQ(app.OpenDocumentFile("http://127.0.0.1:1/site.qchk"), nullptr);
    // A FIFO named like a document is an error at once, never a read that blocks.
    ASSERT_EQ(::mkfifo((dir / "x.qchk").c_str(), 0600), 0);
    CError* error = nullptr;
    try {
        app.OpenDocumentFile(dir / "x.qchk");
    } catch (CError* e) {
        error = e;
    }
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->FormatReportText().find(dir / "x.qchk"), std::string::npos);
    DeleteError(error);
}

TEST(Startup, DocumentCore)
{
    StartedApp started;
    ASSERT_TRUE(started.started);
    CMapDoc& document = *started.App().GetDocument();
    // No map yet: an update does nothing.
    EXPECT_EQ(document.Update(2), 0);
    EXPECT_FALSE(document.HasMap());
    // A script address never starts a check (and nothing is shown to start from).
    for (const char* text : {"JavaScript:x", "jscript:alert(1)"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(document.Build(text, 4), 0);
        EXPECT_FALSE(document.HasCurrentMap());
    }
    // The code of the error the crawl reported stays with the document.
    TempDir blocked;
    std::string start = blocked.Write("index.htm", "<html><head><meta name=\"robots\" content=\"nofollow\">"
                                                   "<title>I</title></head><body>i</body></html>");
    StderrCapture reported;
    EXPECT_EQ(document.Build(("file://" + start).c_str(), 4), 1);
    EXPECT_EQ(document.GetCrawlError(), 0xE0012u) << reported.Take();

    // The restart state is recorded outside an automatic run.
    TempDir dir;
    std::string page = dir.Write("index.htm", "<html><head><title>I</title></head><body>i</body></html>");
    ASSERT_EQ(document.Build(("file://" + page).c_str(), 4), 1);
    ASSERT_TRUE(document.OnSaveDocument(dir / "site.qchk"));
    document.SetModifiedFlag(true);
    EXPECT_EQ(GetGlobalPrefs().restartSiteFile.Get(), dir / "site.qchk");
    EXPECT_FALSE(GetGlobalPrefs().restartStateFile.Get().empty());

    // A damaged document named by the restart state: untitled, no path, no map.
    std::ofstream(dir / "damaged.qchk") << "not a document";
    GetGlobalPrefs().restartStateFile = dir / "damaged.qchk";
    GetGlobalPrefs().restartSiteFile = dir / "damaged.qchk";
    StderrCapture err;
    document.RestoreRestartState();
    EXPECT_EQ(document.GetPathName(), "");
    EXPECT_EQ(document.GetTitle(), "Untitled");
    EXPECT_FALSE(document.HasMap());
}

TEST(Startup, SaveModifiedAsksOnlyWhenSomethingIsLost)
{
    StartedApp started;
    ASSERT_TRUE(started.started);
    CMapDoc& document = *started.App().GetDocument();
    std::vector<std::pair<std::string, unsigned>> asked;
    int answer = 0;
    SetMessageBoxHook([&](const std::string& text, unsigned style) {
        asked.emplace_back(text, style);
        return answer;
    });
    // Nothing checked yet: nothing to lose.
    EXPECT_TRUE(document.SaveModified());
    EXPECT_TRUE(asked.empty());

    TempDir dir;
    std::string page = dir.Write("index.htm", "<html><head><title>I</title></head><body>i</body></html>");
    ASSERT_EQ(document.Build(("file://" + page).c_str(), 4), 1);
    ASSERT_TRUE(document.IsModified());
    struct Case {
        int answer;
        bool result;
    } cases[] = {{2, false}, {7, true}, {6, false}}; // Cancel; No; Yes without a path saves nothing
    for (const Case& c : cases) {
        asked.clear();
        answer = c.answer;
        EXPECT_EQ(document.SaveModified(), c.result) << c.answer;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, "Do you want to save the site report Untitled?");
        EXPECT_EQ(asked[0].second, 0x23u);
    }
    // Yes with a path saves there.
    ASSERT_TRUE(document.OnSaveDocument(dir / "site.qchk"));
    document.SetModifiedFlag(true);
    asked.clear();
    answer = 6;
    std::filesystem::remove(dir / "site.qchk");
    EXPECT_TRUE(document.SaveModified());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "site.qchk"));
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(asked.at(0).first, "Do you want to save the site report site.qchk?");

    // No question without a crawl, and none in an automatic run.
    document.SetModifiedFlag(true);
    asked.clear();
    FindWeb()->SetCrawlScope(0);
    EXPECT_TRUE(document.SaveModified());
    FindWeb()->SetCrawlScope(4);
    SetAutomaticRun(true);
    EXPECT_TRUE(document.SaveModified());
    SetAutomaticRun(false);
    EXPECT_TRUE(asked.empty());
    SetMessageBoxHook(nullptr);
}

TEST(Startup, AutomaticRunLeavesTheRestartStateAlone)
{
    StartedApp started;
    ASSERT_TRUE(started.started);
    CMapDoc& document = *started.App().GetDocument();
    TempDir dir;
    std::string page = dir.Write("index.htm", "<html><head><title>I</title></head><body>i</body></html>");
    ASSERT_EQ(document.Build(("file://" + page).c_str(), 4), 1);
    ASSERT_TRUE(document.OnSaveDocument(dir / "site.qchk"));
    // The user's session left its restart state in the store.
    CPrefs& prefs = GetGlobalPrefs();
    prefs.restartSiteFile = "/home/u/mine.qchk";
    prefs.restartStateFile = "/home/u/mine/map.htm";
    prefs.restartUrl = "http://example.invalid/";
    ASSERT_TRUE(prefs.Save());

    SetAutomaticRun(true);
    CMapCmdLine commandLine;
    commandLine.automap = true;
    commandLine.fileName = dir / "site.qchk";
    StderrCapture err;
    EXPECT_EQ(RunAutomatic(document, commandLine, {}), 0) << err.Take();
    started.App().ExitInstance();

    CreateGlobalPrefs();
    EXPECT_EQ(GetGlobalPrefs().restartSiteFile.Get(), "/home/u/mine.qchk");
    EXPECT_EQ(GetGlobalPrefs().restartStateFile.Get(), "/home/u/mine/map.htm");
    EXPECT_EQ(GetGlobalPrefs().restartUrl.Get(), "http://example.invalid/");
    GetGlobalPrefs().saveAtEnd = false;
    GetGlobalPrefs().keepRestartState = true;
    DestroyGlobalPrefs();
}

} // namespace
