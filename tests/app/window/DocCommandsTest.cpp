// The document's commands in the started window over a copy of the fixture site's check (saved
// once by qcrawl): the save prompt before a check, New and the check commands with the typed
// address, Rebuild, Recheck Page, Save As and Export, the Publish command's save and the states
// the registry gives the commands. The window's side of the commands is a fake, and the crawls
// they start are recorded, not run.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "app/CommandRegistry.h"
#include "app/DocCommands.h"
#include "app/DocumentSeams.h"
#include "app/MapDoc.h"
#include "app/RecentFiles.h"
#include "app/window/MapCoolBar.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "maps/SiteMap.h"
#include "platform/Url.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using window_test::FixtureDocument;
using window_test::ModalAnswers;
using window_test::PumpUntil;
using window_test::WindowApp;

constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// The window side of the commands, as the test sets it up.
class FakeDocUi final : public IDocUi {
public:
    std::string GetLocation() const override { return location; }
    std::string GetAddressText() const override { return addressText; }
    bool IsAddressModified() const override { return addressModified; }
    void RepaintNow() override { calls.push_back("RepaintNow"); }
    void Navigate(const std::string& address) override { calls.push_back("Navigate " + address); }
    void ViewSource(int32_t pageId, int32_t line, int32_t column) override
    {
        calls.push_back("ViewSource " + std::to_string(pageId) + " " + std::to_string(line) + " " +
                        std::to_string(column));
        runStateInViewSource = GetRunState();
        const CPage* page = GetWeb().FindPageById(pageId);
        refetchInViewSource = page != nullptr && page->HasFlag(kPageRefetch);
    }
    WizardAnswer RunCheckWizard(const std::string& startText) override
    {
        calls.push_back("Wizard " + startText);
        return wizard;
    }
    std::optional<SaveDialogAnswer> RunSaveAs(const SaveDialogRequest& request) override
    {
        calls.push_back("SaveAs");
        saveAsRequest = request;
        return saveAs;
    }
    std::optional<SaveDialogAnswer> RunExport(const SaveDialogRequest& request) override
    {
        calls.push_back("Export");
        exportRequest = request;
        return exportAnswer;
    }
    void RunFindPage() override { calls.push_back("FindPage"); }

    std::string location = "http://127.0.0.1/";
    std::string addressText;
    bool addressModified = false;
    WizardAnswer wizard;
    std::optional<SaveDialogAnswer> saveAs;
    std::optional<SaveDialogAnswer> exportAnswer;
    std::optional<SaveDialogRequest> saveAsRequest;
    std::optional<SaveDialogRequest> exportRequest;
    std::vector<std::string> calls;
    int runStateInViewSource = -1;
    bool refetchInViewSource = false;
};

// The crawls the commands start, recorded.
class RecordingCommands final : public CDocCommands {
public:
    std::vector<std::string> crawls;

protected:
    int Build(const char* text, int mode) override
    {
        crawls.push_back("Build " + std::string(text != nullptr ? text : "(null)") + " " + std::to_string(mode));
        return 1;
    }
    int Update(int mode) override
    {
        crawls.push_back("Update " + std::to_string(mode));
        return 1;
    }
};

// The browser object's loads, recorded (nothing is fetched: no session).
class LoadRecorder final : public HeadlessFetcher {
public:
    CPageHeaders& LoadUrl(CPageHeaders& out, std::string_view address, uint32_t flags) override
    {
        loads.emplace_back(std::string(address), flags);
        return out;
    }

    std::vector<std::pair<std::string, uint32_t>> loads;
};

// Answers the message boxes in order (OK when none is left) and keeps what they said.
class BoxAnswers {
public:
    explicit BoxAnswers(std::deque<int> answers = {}) : m_answers(std::move(answers))
    {
        SetMessageBoxHook([this](const std::string& text, unsigned style) {
            texts.push_back(text);
            styles.push_back(style);
            if (m_answers.empty())
                return kAnswerOk;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
    }
    ~BoxAnswers() { SetMessageBoxHook(nullptr); }
    BoxAnswers(const BoxAnswers&) = delete;
    BoxAnswers& operator=(const BoxAnswers&) = delete;

    std::vector<std::string> texts;
    std::vector<unsigned> styles;

private:
    std::deque<int> m_answers;
};

// The window with a copy of the fixture check open, the fake window side and the recording
// browser object installed for the test.
struct OpenCheck {
    WindowApp app;
    TempDir folder;
    std::string document;
    FakeDocUi ui;
    LoadRecorder browser;
    CBrowserControl* realBrowser = nullptr;
    IDocUi* realUi = nullptr;
    RecordingCommands commands;

    bool Open()
    {
        if (!app.started || FixtureDocument().empty())
            return false;
        document = folder / "site.qchk";
        std::filesystem::copy_file(FixtureDocument(), document);
        if (!app.App().OpenDocumentFile(document) || CSiteMap::GetCurrentMap() == nullptr)
            return false;
        realUi = GetDocUi();
        SetDocUi(&ui);
        realBrowser = GetBrowser();
        SetBrowser(&browser);
        return true;
    }
    ~OpenCheck()
    {
        if (realBrowser != nullptr)
            SetBrowser(realBrowser);
        if (realUi != nullptr)
            SetDocUi(realUi);
    }
    CMapDoc& Doc() { return *GetMapDoc(); }
};

TEST(DocCommandsWindow, SavePromptBeforeEveryCheck)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMapDoc& doc = check.Doc();
    check.ui.addressText = "http://127.0.0.1/page.htm";
    check.ui.wizard = {WizardAnswer::Result::Ok, "http://127.0.0.1/", 0};
    RecordingCommands& commands = check.commands;
    const std::vector<std::function<void()>> checks = {
        [&] { commands.OnNew(); },
        [&] { commands.OnCheck(kModeEntireSite); },
        [&] { commands.OnCheck(kModeSinglePage); },
        [&] { commands.OnCheck(kModePageAndLinks); },
    };
    const std::vector<std::string> builds = {"Build http://127.0.0.1/ 4", "Build (null) 4",
                                             "Build http://127.0.0.1/page.htm 5",
                                             "Build http://127.0.0.1/page.htm 6"};
    for (size_t i = 0; i < checks.size(); ++i) {
        // Cancel stops; No goes on without saving.
        doc.SetModifiedFlag(true);
        commands.crawls.clear();
        {
            BoxAnswers boxes({kAnswerCancel});
            checks[i]();
            ASSERT_EQ(boxes.texts.size(), 1u) << i;
            EXPECT_NE(boxes.texts[0].find("Do you want to save the site report"), std::string::npos);
        }
        EXPECT_TRUE(commands.crawls.empty()) << i;
        {
            BoxAnswers boxes({kAnswerNo});
            checks[i]();
        }
        EXPECT_EQ(commands.crawls, std::vector<std::string>{builds[i]}) << i;
    }
    // Yes with a save that fails stops the check after the failure was reported.
    commands.crawls.clear();
    doc.SetPathName((check.folder.Path() / "missing" / "site.qchk").string());
    doc.SetModifiedFlag(true);
    {
        BoxAnswers boxes({kAnswerYes});
        commands.OnCheck(kModeEntireSite);
        EXPECT_EQ(boxes.texts.size(), 2u) << "the question and the failed save";
    }
    EXPECT_TRUE(commands.crawls.empty());
}

TEST(DocCommandsWindow, NewDocumentAsksFirst)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    check.Doc().SetModifiedFlag(true);
    BoxAnswers boxes({kAnswerCancel});
    EXPECT_FALSE(check.Doc().OnNewDocument());
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(CSiteMap::GetCurrentMap(), nullptr) << "the check stays";
    SetRunState(kRunStarting);
    EXPECT_TRUE(check.Doc().OnNewDocument());
    SetRunState(kRunIdle);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST(DocCommandsWindow, UntitledYesOpensSaveAs)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMapDoc& doc = check.Doc();
    // An untitled check: the path goes, the check stays.
    doc.SetPathName("");
    doc.SetModifiedFlag(true);
    BoxAnswers boxes({kAnswerYes});
    check.commands.OnCheck(kModeEntireSite);
    EXPECT_EQ(check.ui.calls, std::vector<std::string>{"SaveAs"});
    EXPECT_TRUE(check.commands.crawls.empty());
}

TEST(DocCommandsWindow, NewAndTheTypedAddress)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    RecordingCommands& commands = check.commands;
    // Cancel in the wizard: nothing, not even the save prompt.
    check.Doc().SetModifiedFlag(true);
    {
        BoxAnswers boxes;
        commands.OnNew();
        EXPECT_TRUE(boxes.texts.empty());
    }
    EXPECT_TRUE(commands.crawls.empty());
    check.Doc().SetModifiedFlag(false);
    // The third choice checks the page and its links; the wizard's text is typed as the bar's.
    check.ui.wizard = {WizardAnswer::Result::Ok, " www.example.org/a ", 2};
    commands.OnNew();
    EXPECT_EQ(commands.crawls, std::vector<std::string>{"Build http://www.example.org/a 6"});
    // An edited address is loaded with its scheme before the check starts; unedited, not.
    check.ui.addressText = "www.example.org";
    check.ui.addressModified = true;
    commands.crawls.clear();
    commands.OnCheck(kModeSinglePage);
    ASSERT_EQ(check.browser.loads.size(), 1u);
    EXPECT_EQ(check.browser.loads[0].first, "http://www.example.org");
    EXPECT_EQ(check.browser.loads[0].second, 0u);
    EXPECT_EQ(commands.crawls, std::vector<std::string>{"Build http://www.example.org 5"});
    commands.crawls.clear();
    commands.OnCheck(kModeEntireSite);
    EXPECT_EQ(commands.crawls, std::vector<std::string>{"Build http://www.example.org 4"});
    ASSERT_EQ(check.browser.loads.size(), 2u);
    check.ui.addressModified = false;
    commands.OnCheck(kModeEntireSite);
    EXPECT_EQ(check.browser.loads.size(), 2u);
    // A text longer than an address may be is loaded as typed (the load refuses it).
    check.ui.addressText = "www.a.b/" + std::string(10000, 'x');
    check.ui.addressModified = true;
    commands.OnCheck(kModeSinglePage);
    ASSERT_EQ(check.browser.loads.size(), 3u);
    EXPECT_EQ(check.browser.loads.back().first, check.ui.addressText);
    // A script address is never loaded.
    check.ui.addressText = "javascript:alert(1)";
    check.ui.addressModified = true;
    commands.OnCheck(kModeEntireSite);
    EXPECT_EQ(check.browser.loads.size(), 3u);
    // In an automatic run New does nothing.
    SetAutomaticRun(true);
    check.ui.calls.clear();
    commands.crawls.clear();
    commands.OnNew();
    SetAutomaticRun(false);
    EXPECT_TRUE(check.ui.calls.empty());
    EXPECT_TRUE(commands.crawls.empty());
}

TEST(DocCommandsWindow, RebuildAsksFirst)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    LogCapture log;
    {
        BoxAnswers boxes({kAnswerCancel});
        check.commands.OnRebuild();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("Rebuild All discards all changes"), std::string::npos);
        EXPECT_EQ(boxes.styles[0], 0x31u);
    }
    EXPECT_TRUE(check.commands.crawls.empty());
    EXPECT_NE(log.Read().find("######### CError::CError err=917546 sev=0"), std::string::npos) << log.Read();
    {
        BoxAnswers boxes({kAnswerOk});
        check.commands.OnRebuild();
    }
    EXPECT_EQ(check.commands.crawls, std::vector<std::string>{"Update 3"});
    check.commands.OnUpdate(kModeUpdateChanged);
    check.commands.OnUpdate(kModeUpdateThumbs);
    EXPECT_EQ(check.commands.crawls, (std::vector<std::string>{"Update 3", "Update 2", "Update 8"}));
}

TEST(DocCommandsWindow, RecheckPage)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CSiteMap* map = CSiteMap::GetCurrentMap();
    const std::string mapPath = map->GetMapPath();
    ASSERT_FALSE(mapPath.empty());
    struct stat before {};
    ASSERT_EQ(::stat(mapPath.c_str(), &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CPage* page = GetWeb().GetMainSite()->GetFirstPage();
    ASSERT_NE(page, nullptr);
    // The address bar shows the page's address, as after its source view.
    check.ui.addressText = page->GetUrl().str();
    check.commands.OnRecheckPage();
    EXPECT_EQ(check.ui.calls, std::vector<std::string>{"ViewSource " + std::to_string(page->GetPageId()) + " 0 0"});
    EXPECT_EQ(check.ui.runStateInViewSource, kRunChecking);
    EXPECT_TRUE(check.ui.refetchInViewSource);
    EXPECT_EQ(GetRunState(), kRunIdle);
    struct stat after {};
    ASSERT_EQ(::stat(mapPath.c_str(), &after), 0);
    EXPECT_TRUE(after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        << "the document is rewritten";
    EXPECT_EQ(check.app.Frame()->Pane(kStatusPaneStats)->text(), " ");
    EXPECT_EQ(check.app.Frame()->Pane(0)->text(), "Done");
    // An address that is no known page: nothing.
    check.ui.calls.clear();
    check.ui.addressText = "http://unknown.invalid/";
    check.commands.OnRecheckPage();
    EXPECT_TRUE(check.ui.calls.empty());
}

TEST(DocCommandsWindow, SaveAs)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMapDoc& doc = check.Doc();
    CPrefs& prefs = GetGlobalPrefs();
    // Cancel: false, nothing changes; the request offers the document's name.
    EXPECT_FALSE(doc.DoSaveAs());
    ASSERT_TRUE(check.ui.saveAsRequest);
    EXPECT_EQ(check.ui.saveAsRequest->name, "site");
    EXPECT_EQ(check.ui.saveAsRequest->filter, "Site Check (*.qchk)|*.qchk|Site XML (*.xml)|*.xml||");
    EXPECT_EQ(check.ui.saveAsRequest->typeIndex, 1);
    EXPECT_EQ(check.ui.saveAsRequest->extension, ".qchk");
    EXPECT_EQ(doc.GetPathName(), check.document);

    // Type 2: the site XML, false, the path kept.
    const std::string xml = (check.folder.Path() / "out" / "site.xml").string();
    std::filesystem::create_directories(check.folder.Path() / "out");
    check.ui.saveAs = SaveDialogAnswer{xml, 2, (check.folder.Path() / "out").string()};
    EXPECT_FALSE(doc.DoSaveAs());
    std::ifstream written(xml);
    std::string head((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(head.find("<sitemap"), std::string::npos);
    EXPECT_EQ(doc.GetPathName(), check.document);
    EXPECT_EQ(prefs.defaultDir.Get(), (check.folder.Path() / "out").string());

    // Type 1: saved there, its map page shown without a history entry, path, title, recent list.
    const std::string target = (check.folder.Path() / "out" / "other.qchk").string();
    check.ui.saveAs = SaveDialogAnswer{target, 1, (check.folder.Path() / "out").string()};
    check.browser.loads.clear();
    EXPECT_TRUE(doc.DoSaveAs());
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
    EXPECT_EQ(doc.GetPathName(), target);
    EXPECT_EQ(doc.GetTitle(), "other");
    EXPECT_FALSE(doc.IsModified());
    const std::vector<std::string> recent = LoadRecentFileList();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), target);
    const std::string pagePath = CSiteMap::GetCurrentMap()->GetPagePath();
    EXPECT_EQ(std::filesystem::path(pagePath).parent_path(), check.folder.Path() / "out" / "other");
    ASSERT_FALSE(check.browser.loads.empty());
    EXPECT_NE(check.browser.loads.back().first.find("/out/other/map.htm"), std::string::npos);
    EXPECT_EQ(check.browser.loads.back().second, kNavNoHistory);

    // An untitled check offers its first page's short title.
    doc.SetPathName("");
    check.ui.saveAs.reset();
    doc.DoSaveAs();
    const std::string shortTitle = GetWeb().GetMainSite()->GetFirstPage()->GetShortTitle().str();
    EXPECT_EQ(check.ui.saveAsRequest->name, DefaultSaveName(shortTitle, ""));
}

TEST(DocCommandsWindow, SaveAsWithoutMapOrWindow)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    ASSERT_EQ(CSiteMap::GetCurrentMap(), nullptr);
    FakeDocUi ui;
    IDocUi* real = GetDocUi();
    SetDocUi(&ui);
    EXPECT_FALSE(GetMapDoc()->DoSaveAs());
    EXPECT_FALSE(GetMapDoc()->DoFileSave());
    SetDocUi(real);
    EXPECT_TRUE(ui.calls.empty());
}

TEST(DocCommandsWindow, Export)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CSiteMap* map = CSiteMap::GetCurrentMap();
    const std::string mapPath = map->GetMapPath();
    const std::string pagePath = map->GetPagePath();
    CPrefs& prefs = GetGlobalPrefs();
    const std::vector<std::string> templates = prefs.xslExportTemplates.GetItems();
    const auto issues = std::find(templates.begin(), templates.end(), "Issues.csv.xsl");
    ASSERT_NE(issues, templates.end());
    const int issuesType = static_cast<int>(issues - templates.begin()) + 2;
    std::filesystem::create_directories(check.folder.Path() / "elsewhere");

    // HTML: the map's page elsewhere; the map stays the document's (and so does publishing).
    const std::string html = (check.folder.Path() / "elsewhere" / "Export.htm").string();
    check.ui.exportAnswer = SaveDialogAnswer{html, 1, {}};
    {
        BoxAnswers boxes;
        check.commands.OnExport();
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    }
    ASSERT_TRUE(check.ui.exportRequest);
    EXPECT_EQ(check.ui.exportRequest->name, "Export");
    EXPECT_EQ(check.ui.exportRequest->typeIndex, 1);
    EXPECT_EQ(check.ui.exportRequest->filter, ExportFilter(templates));
    EXPECT_TRUE(std::filesystem::is_regular_file(html));
    EXPECT_EQ(map->GetMapPath(), mapPath);
    EXPECT_EQ(map->GetPagePath(), pagePath);
    EXPECT_EQ(check.ui.calls.back(), "Navigate " + CreateFileUrl((check.folder.Path() / "elsewhere").string() + "/"));

    // A template: the name as chosen ("..": the user's), the type kept for the next export.
    const std::string csv = (check.folder.Path() / "elsewhere" / "report..csv").string();
    check.ui.exportAnswer = SaveDialogAnswer{csv, issuesType, {}};
    check.commands.OnExport();
    EXPECT_TRUE(std::filesystem::is_regular_file(csv));
    EXPECT_FALSE(std::filesystem::exists(check.folder.Path() / "elsewhere" / "report.csv"));
    EXPECT_FALSE(std::filesystem::exists(csv + ".tmp.xml"));
    EXPECT_EQ(CDocCommands::ExportTypeIndex(), issuesType);
    check.commands.OnExport();
    EXPECT_EQ(check.ui.exportRequest->typeIndex, issuesType);

    // A failing template: reported with the information icon (the path its insert); its XML stays.
    const std::string broken = (check.folder.Path() / "Broken.csv.xsl").string();
    std::ofstream(broken) << "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                             "<xsl:template match='/'><xsl:value-of select='no-such-function()'/></xsl:template>"
                             "</xsl:stylesheet>";
    const std::string savedFolder = prefs.exportReportsFolder;
    prefs.exportReportsFolder = (check.folder.Path() / "").string();
    prefs.xslExportTemplates.SetItems({"Broken.csv.xsl"});
    const std::string failed = (check.folder.Path() / "elsewhere" / "failed.csv").string();
    check.ui.exportAnswer = SaveDialogAnswer{failed, 2, {}};
    {
        BoxAnswers boxes;
        check.commands.OnExport();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.styles[0], 0x40u);
        EXPECT_NE(boxes.texts[0].find("problem with this XSL file"), std::string::npos) << boxes.texts[0];
    }
    EXPECT_TRUE(std::filesystem::exists(failed + ".tmp.xml"));
    EXPECT_FALSE(std::filesystem::exists(failed));
    prefs.exportReportsFolder = savedFolder;
    prefs.xslExportTemplates.SetItems(templates);
    EXPECT_EQ(GetRunState(), kRunIdle);
}

TEST(DocCommandsWindow, PublishCommandSavesFirst)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMapDoc& doc = check.Doc();
    // Modified: the question; Cancel publishes nothing (no box of the publishing either).
    doc.SetModifiedFlag(true);
    {
        BoxAnswers boxes({kAnswerCancel});
        check.commands.OnPublish();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "You cannot publish a map with unsaved changes. Do you want to save changes?");
        EXPECT_EQ(boxes.styles[0], 0x21u);
    }
    EXPECT_TRUE(doc.IsModified());
    // OK saves where the document lies, then the window's Publish to Web dialog asks for the
    // site; its Cancel publishes nothing and reports nothing.
    {
        BoxAnswers boxes({kAnswerOk});
        window_test::ModalAnswers dialogs;
        bool asked = false;
        dialogs.OnDialog([&asked](QWidget* modal) {
            asked = modal->objectName() == "publish";
            window_test::Control<QPushButton>(*modal, "cancel")->click();
        });
        check.commands.OnPublish();
        EXPECT_TRUE(asked);
        EXPECT_EQ(boxes.texts.size(), 1u);
    }
    EXPECT_FALSE(doc.IsModified());
    // Untitled: Save As; its Cancel stops before publishing.
    doc.SetPathName("");
    doc.SetModifiedFlag(true);
    {
        BoxAnswers boxes({kAnswerOk});
        check.commands.OnPublish();
        EXPECT_EQ(boxes.texts.size(), 1u);
    }
    EXPECT_EQ(check.ui.calls, std::vector<std::string>{"SaveAs"});
}

// A scheduler that records what it was asked.
class FakeScheduler final : public IScriptScheduler {
public:
    void ScheduleDocument() override { Call("ScheduleDocument"); }
    void EditTask(const std::string& name) override { Call("EditTask " + name); }
    void ShowTaskMenu(const BrowserRect&, const std::string& name) override { Call("ShowTaskMenu " + name); }
    void ShowTaskList(bool refresh) override { Call(refresh ? "ShowTaskList refresh" : "ShowTaskList"); }
    void Call(const std::string& text)
    {
        calls.push_back(text);
        if (fail)
            throw new CError(0xE0001, 0, QV_SOURCE_FILE, __LINE__);
    }
    std::vector<std::string> calls;
    bool fail = false;
};

TEST(DocCommandsWindow, StatesAndSeamsThroughTheRegistry)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMainFrame& frame = *check.app.Frame();
    auto enabled = [&frame](uint32_t id) {
        frame.RefreshCommands();
        return frame.Registry().Action(id)->isEnabled();
    };
    const int32_t scope = GetWeb().GetCrawlScope();
    ASSERT_NE(scope, 0);
    for (uint32_t id : {kDocCmdSave, kDocCmdSaveAs, kDocCmdExport, kDocCmdFindPage, kDocCmdTreeFindPage})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_EQ(enabled(kDocCmdUpdate), scope == 2);
    // The window installs the site-properties sheet and the rule options dialog.
    for (uint32_t id : {kDocCmdProperties, kDocCmdCrawlingProblems, kDocCmdChooseRules})
        EXPECT_TRUE(enabled(id)) << id;
    SetSitePropertiesSheet({});
    SetRulesDialog({});
    // The window installs its scheduler too; taken away here like the other seams.
    SetDocumentScheduler(nullptr);
    // The publish menu is off by default; empty seams keep their commands greyed.
    for (uint32_t id : {kDocCmdPublish, kDocCmdProperties, kDocCmdCrawlingProblems, kDocCmdChooseRules,
                        kDocCmdScheduleUpdate, kDocCmdViewSchedule, kDocCmdRecheckPage})
        EXPECT_FALSE(enabled(id)) << id;

    std::vector<int> sheetPages;
    int rulesDialogs = 0;
    FakeScheduler scheduler;
    SetSitePropertiesSheet([&sheetPages](int page) { sheetPages.push_back(page); });
    SetRulesDialog([&rulesDialogs] { return ++rulesDialogs > 0; });
    SetDocumentScheduler(&scheduler);
    for (uint32_t id : {kDocCmdProperties, kDocCmdCrawlingProblems, kDocCmdChooseRules, kDocCmdScheduleUpdate,
                        kDocCmdViewSchedule})
        EXPECT_TRUE(enabled(id)) << id;
    frame.Registry().Execute(kDocCmdProperties);
    frame.Registry().Execute(kDocCmdCrawlingProblems);
    frame.Registry().Execute(kDocCmdChooseRules);
    frame.Registry().Execute(kDocCmdScheduleUpdate);
    frame.Registry().Execute(kDocCmdViewSchedule);
    EXPECT_EQ(sheetPages, (std::vector<int>{0, 1}));
    EXPECT_EQ(rulesDialogs, 1);
    EXPECT_EQ(scheduler.calls, (std::vector<std::string>{"ScheduleDocument", "ShowTaskList refresh"}));
    // A scheduler's error is reported with the warning icon.
    scheduler.fail = true;
    {
        BoxAnswers boxes;
        frame.Registry().Execute(kDocCmdScheduleUpdate);
        ASSERT_EQ(boxes.styles.size(), 1u);
        EXPECT_EQ(boxes.styles[0], 0x30u);
    }
    frame.Registry().Execute(kDocCmdFindPage);
    frame.Registry().Execute(kDocCmdTreeFindPage);
    EXPECT_EQ(check.ui.calls, (std::vector<std::string>{"FindPage", "FindPage"}));
    SetSitePropertiesSheet({});
    SetRulesDialog({});
    SetDocumentScheduler(nullptr);
    EXPECT_FALSE(enabled(kDocCmdProperties));

    // Recheck Page: a source view of a known page after a check.
    ASSERT_EQ(scope, 4) << "the fixture check is a check of every site";
    {
        check.ui.calls.clear();
        check.app.View()->currentUrl = "file:///tmp/x.view.htm?a";
        frame.CoolBar()->SetAddress(GetWeb().GetMainSite()->GetFirstPage()->GetUrl().str(), false);
        EXPECT_TRUE(enabled(kDocCmdRecheckPage));
        frame.CoolBar()->SetAddress("http://unknown.invalid/", false);
        EXPECT_FALSE(enabled(kDocCmdRecheckPage));
    }
}

// The window's own side: the New Site Check dialog and Find Page, answered as a person would.
TEST(DocCommandsWindow, TheWindowsDialogs)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    SetDocUi(check.realUi);
    check.app.Frame()->CoolBar()->SetAddress("http://127.0.0.1/typed.htm", false);
    ModalAnswers answers;
    std::string offered;
    answers.OnDialog([&offered](QWidget* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("ctl10000"));
        offered = combo->currentText().toStdString();
        combo->setEditText(QStringLiteral("www.example.org"));
        dialog->findChild<QRadioButton*>(QStringLiteral("ctl10091"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    });
    check.commands.OnNew();
    EXPECT_TRUE(answers.AllUsed());
    EXPECT_EQ(offered, "http://127.0.0.1/typed.htm");
    EXPECT_EQ(check.commands.crawls, std::vector<std::string>{"Build http://www.example.org 6"});
    std::string found;
    answers.OnDialog([&found](QWidget* dialog) {
        found = dialog->objectName().toStdString();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    check.commands.OnFindPage();
    EXPECT_EQ(found, "dialog222");
    SetDocUi(&check.ui);
}

// A changed check that was never saved is saved from the close question through Save As.
TEST(DocCommandsWindow, CloseSavesAnUntitledCheckThroughSaveAs)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMainFrame& frame = *check.app.Frame();
    check.Doc().SetPathName("");
    check.Doc().SetModifiedFlag(true);
    BoxAnswers boxes({kAnswerYes, kAnswerYes});
    // Save As cancelled: the window stays.
    frame.close();
    ASSERT_TRUE(PumpUntil([&] { return !frame.IsClosePending(); }));
    EXPECT_FALSE(frame.ClosedWith().has_value());
    EXPECT_EQ(check.ui.calls, std::vector<std::string>{"SaveAs"});
    // Saved there: the window closes.
    const std::string target = (check.folder.Path() / "closing.qchk").string();
    check.ui.saveAs = SaveDialogAnswer{target, 1, check.folder.Path().string()};
    frame.close();
    ASSERT_TRUE(PumpUntil([&] { return frame.ClosedWith().has_value(); }));
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
    EXPECT_EQ(boxes.texts.size(), 2u);
}

} // namespace
