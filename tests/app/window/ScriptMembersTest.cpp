// The members of window.external on the web view's browser: the rule and page menus through a
// scripted presenter, the idle rule, the check and source-view members, the task members and the
// auto-update setting, over the program started with its window and a small check.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QMenu>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "support/DesktopCounter.h"
#include "app/MenuTable.h"
#include "app/window/MapCoolBar.h"
#include "app/window/MapWebView.h"
#include "app/window/MenuPresenter.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusSink.h"
#include "maps/ErrMapStyle.h"
#include "maps/SiteMap.h"
#include "maps/sourceview/ViewPageThread.h"
#include "platform/Url.h"

using namespace window_test;

namespace {

// Answers each menu from a script: a command id, or an action run while the menu is open that
// returns the id.
class ScriptedMenus : public IMenuPresenter {
public:
    // Records every menu, then runs the oldest scripted answer and returns its id. With no answers
    // queued it returns 0, which the tests read as a dismissed menu. Because the answer runs
    // inside Track, a test can act while the menu counts as open, such as calling another member
    // or clearing the web.
    uint32_t Track(const PopupMenu& menu) override
    {
        shown.push_back(menu);
        if (answers.empty())
            return 0;
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer();
    }
    // Answers are used first in, first out, one per Track call. An answer queued but never used
    // stays for the next menu this fixture instance opens.
    void Answer(uint32_t id)
    {
        answers.push_back([id] { return id; });
    }

    // Copies of the menus in the order they were shown; tests clear this before each case so the
    // menu under test is always index 0.
    std::vector<PopupMenu> shown;
    std::deque<std::function<uint32_t()>> answers;
};

// Counts help requests; the count is one of the terms of the effects sum in the idle test.
class FakeHelp : public IScriptHelp {
public:
    void ShowHelpTopics() override { ++shown; }
    int shown = 0;
};

// Records call names in order, so HelpAndPrinting can compare the exact sequence that got through.
class FakePrint : public IScriptPrint {
public:
    void Print() override { calls.push_back("Print"); }
    void PageSetup() override { calls.push_back("PageSetup"); }
    std::vector<std::string> calls;
};

class FakeDocument : public IScriptDocument {
public:
    // Counts each save question and answers with allowSave. CheckSite sets allowSave to false to
    // show that a refused save leads to no build.
    bool SaveModified() override
    {
        ++saveQuestions;
        return allowSave;
    }
    // The run state is recorded at call time; CheckSite expects it to be kRunModal. After the
    // crawl enter and leave, the CheckSite test expects kRunIdle and a wait-cursor depth of 0.
    void Build(const std::string& address, int mode) override
    {
        builds.push_back({address, mode, GetRunState()});
        // As a check does: the crawling state ends the modal one.
        EnterCrawlingState();
        LeaveCrawlingState();
    }
    // Reports a document as present in every case.
    bool HasTreeDocument() const override { return true; }
    // Records the page id instead of rechecking, so PageMenu can compare the list of rechecked
    // ids.
    void RecheckPage(CPage& page) override { rechecked.push_back(page.GetPageId()); }

    // One entry per Build call: the address, the mode and the run state seen inside the call.
    struct BuildCall {
        std::string address;
        int mode;
        int runState;
    };
    bool allowSave = true;
    int saveQuestions = 0;
    std::vector<BuildCall> builds;
    std::vector<int32_t> rechecked;
};

// Turns each call into one text line. For example, a rect of width 100 and height 20 with the name
// "daily" gives "ShowTaskMenu 100x20 daily". Only the width and height reach the text.
class FakeScheduler : public IScriptScheduler {
public:
    void ScheduleDocument() override { Call("ScheduleDocument"); }
    void EditTask(const std::string& name) override { Call("EditTask " + name); }
    void ShowTaskMenu(const BrowserRect& rect, const std::string& name) override
    {
        Call("ShowTaskMenu " + std::to_string(rect.width) + "x" + std::to_string(rect.height) + " " + name);
    }
    void ShowTaskList(bool refresh) override { Call(refresh ? "ShowTaskList refresh" : "ShowTaskList"); }
    // The call is recorded before the fail check, so a failing call still shows up in calls.
    void Call(std::string text)
    {
        calls.push_back(std::move(text));
        if (fail)
            throw new CError(0xE0001, 0, QV_SOURCE_FILE, __LINE__);
    }
    bool fail = false;
    std::vector<std::string> calls;
};

class ScriptMembersTest : public ::testing::Test {
protected:
    // The browser is reached through the frame's web view, and the fakes are installed as its
    // script services. Every message box goes to the hook, which records it and returns 1, so no
    // dialog blocks. The test starts from kRunIdle whatever state the small check left.
    void SetUp() override
    {
        m_app = std::make_unique<WindowApp>();
        ASSERT_TRUE(m_app->started);
        ASSERT_NE(m_app->Frame(), nullptr);
        m_browser = &m_app->Frame()->WebView()->Browser();
        ScriptServices services;
        services.menus = &menus;
        services.help = &help;
        services.print = &print;
        services.document = &document;
        services.scheduler = &scheduler;
        // The services hold pointers to this fixture's members. TearDown clears them before the
        // app is destroyed.
        m_browser->SetScriptServices(services);
        SetMessageBoxHook([this](const std::string& text, unsigned style) {
            reports.push_back({text, style});
            return 1;
        });
        StartSmallCheck();
        SetRunState(kRunIdle);
    }
    // The rules live in GetRuleSet and StartSmallCheck enters them only when missing, so they can
    // outlive one test. Their ignore state is therefore put back to 0 here. Services are cleared
    // before m_app.reset so the browser keeps no pointers to fakes.
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetRunState(kRunIdle);
        m_browser->SetScriptServices({});
        for (const char* id : {"T.On", "T.Help", "T.Gone"})
            if (CRule* rule = GetRuleSet().FindRule(id))
                rule->SetIgnoreState(0);
        m_app.reset();
    }

    // A check of three pages, and test rules with issues on the second page.
    void StartSmallCheck()
    {
        // The robots hook is replaced by one that does nothing before the set-up traverse.
        SetRobotsTxtHook([](CLink&, CSite&) {});
        // The start address is traversed with the set-up scope, then the scope is narrowed to the
        // map scope. The home page is the first page of the main site.
        GetWeb().Traverse(std::make_unique<CLink>(LinkNormal, "http://site.test/", nullptr), ScopeSetUp, TraverseFull);
        GetWeb().SetCrawlScope(ScopeMap);
        home = GetWeb().GetMainSite()->GetFirstPage();
        ASSERT_NE(home, nullptr);
        // Both pages are links from home. The third address has a UTF-8 é in its path and a
        // percent-escaped '#' in its query; ViewSource uses it to check encoding.
        second = home->AddLink(std::make_unique<CLink>(LinkNormal, "http://site.test/b.html", home));
        third = home->AddLink(std::make_unique<CLink>(LinkNormal, "http://site.test/caf\xc3\xa9.html?q=%23", home));
        ASSERT_NE(second, nullptr);
        ASSERT_NE(third, nullptr);
        // A rule is entered only when the set does not already have it, since an earlier test may
        // have left it there.
        for (const char* id : {"T.On", "T.Help", "T.Gone"}) {
            if (GetRuleSet().FindRule(id) == nullptr)
                GetRuleSet().EnterRule(std::make_unique<CRule>(id));
        }
        // Quotes, an ampersand and a closing script tag; GetRuleHelp must give this text back
        // unchanged.
        Rule("T.Help").help = "Help with \"quotes\" & </script>";
        // One T.On issue on second and one on third. ReportBrokenRule expects second's address
        // because second comes first in stored order.
        CIssue issue;
        issue.rule = &Rule("T.On");
        second->GetIssues().push_back(issue);
        third->GetIssues().push_back(issue);
    }

    // Precondition: the id must be in the rule set, because the result of FindRule is dereferenced
    // without a check.
    static CRule& Rule(const std::string& id) { return *GetRuleSet().FindRule(id); }
    // The two ignore lists RuleMenu watches: the global preferences list and the open check's own
    // list.
    static std::vector<std::string> GlobalList() { return GetGlobalPrefs().ignoredRuleList.GetItems(); }
    static std::vector<std::string> CheckList() { return GetWeb().GetCheckSettings()->ignoredRuleList.GetItems(); }
    browser_test::FakeBrowserView& View() { return *m_app->View(); }

    struct Report {
        std::string text;
        unsigned style;
    };

    ScriptedMenus menus;
    FakeHelp help;
    FakePrint print;
    FakeDocument document;
    FakeScheduler scheduler;
    std::vector<Report> reports;
    CPage* home = nullptr;
    CPage* second = nullptr;
    CPage* third = nullptr;
    std::unique_ptr<WindowApp> m_app;
    CWebBrowserAdaptor* m_browser = nullptr;
};

TEST_F(ScriptMembersTest, RuleEnabledAndHelp)
{
    struct Case {
        int state;
        bool enabled;
    };
    // States 0, 3 and 4 count as enabled; 1 and 2 do not. Resetting to 0 first and clearing the
    // meta ignore afterwards keeps each case independent of the one before.
    for (const Case& c : {Case{0, true}, Case{3, true}, Case{4, true}, Case{1, false}, Case{2, false}}) {
        Rule("T.On").SetIgnoreState(0);
        Rule("T.On").SetIgnoreState(c.state);
        EXPECT_EQ(m_browser->GetRuleEnabled("T.On"), c.enabled) << c.state;
        Rule("T.On").ClearMetaIgnore();
    }
    EXPECT_FALSE(m_browser->GetRuleEnabled("No.Such.Rule"));
    EXPECT_FALSE(m_browser->GetRuleEnabled(""));
    EXPECT_EQ(m_browser->GetRuleHelp("T.Help"), "Help with \"quotes\" & </script>");
    EXPECT_EQ(m_browser->GetRuleHelp("No.Such.Rule"), "");
    EXPECT_EQ(m_browser->GetRuleHelp(""), "");
    // 10 << 20 gives 10,485,760 'x' characters: an oversized id yields an empty help string.
    EXPECT_EQ(m_browser->GetRuleHelp(std::string(10 << 20, 'x')), "");
    EXPECT_EQ(m_browser->Version(), GetProductVersion());
    // The support text is expected to contain a "subject=" part.
    EXPECT_NE(m_browser->SupportInfo().find("subject="), std::string::npos);
}

TEST_F(ScriptMembersTest, RuleMenu)
{
    // The menu as the table gives it, radio-marked by the state; dismissed.
    EXPECT_TRUE(m_browser->RuleOptions("T.On"));
    ASSERT_EQ(menus.shown.size(), 1u);
    const PopupMenu& menu = menus.shown[0];
    ASSERT_EQ(menu.items.size(), 4u);
    EXPECT_EQ(menu.items[0].id, kCmdRuleEnabled);
    EXPECT_EQ(menu.items[0].text, "Enabled");
    EXPECT_EQ(menu.items[1].text, "Ignore Always");
    // An item with id 0 at index 2 is the separator.
    EXPECT_EQ(menu.items[2].id, 0u);
    EXPECT_EQ(menu.items[3].text, "Report Broken Rule...");
    EXPECT_EQ(menu.radioId, kCmdRuleEnabled);

    struct Case {
        const char* name;
        int stateBefore;
        uint32_t chosen;
        bool result;
        uint32_t radio;
    };
    // The radio mark shows the state before the choice: for example, state 2 marks Ignore Always
    // even when Enabled is chosen. States 1, 3 and 4 mark no item (0). Only the state-0 dismissal
    // and Enabled return true.
    const Case cases[] = {
        {"dismissed, state 0", 0, 0, true, kCmdRuleEnabled},
        {"Ignore Always", 0, kCmdRuleIgnoreAlways, false, kCmdRuleEnabled},
        {"Ignore Always again", 2, kCmdRuleIgnoreAlways, false, kCmdRuleIgnoreAlways},
        {"Enabled", 2, kCmdRuleEnabled, true, kCmdRuleIgnoreAlways},
        {"dismissed, state 1", 1, 0, false, 0},
        {"dismissed, state 3", 3, 0, false, 0},
        {"dismissed, state 4", 4, 0, false, 0},
    };
    // "Other" starts in the global list and T.On in the check's list. Ignore Always appends T.On
    // to the global list and empties the check list. Enabled takes T.On out of the global list
    // again and sets the state to 0.
    GetGlobalPrefs().ignoredRuleList.SetItems({"Other"});
    GetWeb().GetCheckSettings()->ignoredRuleList.SetItems({"T.On"});
    Rule("T.On").SetIgnoreState(0);
    // The lists are not reset between cases, so each case sees the lists the case before it left.
    for (const Case& c : cases) {
        Rule("T.On").ClearMetaIgnore();
        // The state is set only when it differs from the wanted one.
        if (Rule("T.On").GetIgnoreState() != c.stateBefore)
            Rule("T.On").SetIgnoreState(c.stateBefore);
        menus.shown.clear();
        menus.Answer(c.chosen);
        EXPECT_EQ(m_browser->RuleOptions("T.On"), c.result) << c.name;
        ASSERT_EQ(menus.shown.size(), 1u) << c.name;
        EXPECT_EQ(menus.shown[0].radioId, c.radio) << c.name;
        // The context rule is cleared by the time the member returns.
        EXPECT_FALSE(m_browser->GetContextRule().has_value()) << c.name;
        if (c.chosen == kCmdRuleIgnoreAlways) {
            EXPECT_EQ(GlobalList(), (std::vector<std::string>{"Other", "T.On"})) << c.name;
            EXPECT_TRUE(CheckList().empty()) << c.name;
        } else if (c.chosen == kCmdRuleEnabled) {
            EXPECT_EQ(GlobalList(), (std::vector<std::string>{"Other"})) << c.name;
            EXPECT_EQ(Rule("T.On").GetIgnoreState(), 0) << c.name;
        }
    }

    // An unknown rule: false, no menu.
    menus.shown.clear();
    // An unknown or empty rule id returns false without showing any menu.
    EXPECT_FALSE(m_browser->RuleOptions("No.Such.Rule"));
    EXPECT_FALSE(m_browser->RuleOptions(""));
    EXPECT_TRUE(menus.shown.empty());
}

TEST_F(ScriptMembersTest, ReportBrokenRule)
{
    // The counter takes every mailto URL the member opens; the handler is removed at the end so
    // later tests do not reach it.
    DesktopCounter mail;
    QDesktopServices::setUrlHandler("mailto", &mail, "Open");
    struct Case {
        std::string id;
        bool withUrl;
    };
    // An id with &, #, + and a UTF-8 é must come through the subject intact after full decoding.
    GetRuleSet().EnterRule(std::make_unique<CRule>("a&b#c+d\xc3\xa9"));
    const Case cases[] = {{"T.On", true}, {"T.Help", false}, {"a&b#c+d\xc3\xa9", false}};
    for (const Case& c : cases) {
        mail.opened.clear();
        menus.Answer(kCmdReportBrokenRule);
        m_browser->RuleOptions(c.id);
        ASSERT_EQ(mail.opened.size(), 1u) << c.id;
        const QUrl url(QString::fromStdString(mail.opened[0]));
        EXPECT_EQ(url.path().toStdString(), "rules@quorvale.example.org");
        const QUrlQuery query(url);
        const std::string subject = query.queryItemValue("subject", QUrl::FullyDecoded).toStdString();
        const std::string body = query.queryItemValue("body", QUrl::FullyDecoded).toStdString();
        EXPECT_EQ(subject, "False positive - " + c.id);
        EXPECT_EQ(body.find("Essential Support Information"), 0u) << body;
        // The offset 6 is the length of " URL: ". The URL line appears only for T.On, the one rule
        // here with issues on pages.
        const size_t at = body.find(" URL: ");
        if (c.withUrl) {
            ASSERT_NE(at, std::string::npos);
            // The first page in stored order with an issue of the rule.
            EXPECT_EQ(body.substr(at + 6), second->GetUrl().str());
        } else {
            EXPECT_EQ(at, std::string::npos) << body;
        }
    }
    QDesktopServices::unsetUrlHandler("mailto");
}

TEST_F(ScriptMembersTest, PageMenu)
{
    // The page id and the page address both select the second page.
    const std::string id = std::to_string(second->GetPageId());
    const std::string address = second->GetUrl().str();
    // The id and the address: the same menu.
    for (const std::string& text : {id, address}) {
        menus.shown.clear();
        EXPECT_TRUE(m_browser->PageOptions(text)) << text;
        ASSERT_EQ(menus.shown.size(), 1u) << text;
        const PopupMenu& menu = menus.shown[0];
        ASSERT_EQ(menu.items.size(), 3u);
        // The leading & marks the keyboard mnemonic in the item text.
        EXPECT_EQ(menu.items[0].text, "&Recheck Page");
        EXPECT_EQ(menu.items[0].id, kCmdPageRecheck);
        EXPECT_EQ(menu.items[1].text, "&View Source");
        EXPECT_EQ(menu.items[2].text, "&View Page");
        EXPECT_EQ(menu.radioId, 0u);
        EXPECT_FALSE(m_browser->GetContextPage().has_value());
    }
    // Unknown address and id: true, no menu.
    menus.shown.clear();
    // The inputs are an absent address, an id not in the check, a 20-digit id beyond 64 bits, an
    // empty string, and CR LF with a script tag and an embedded NUL. The length 13 keeps the NUL
    // and the 'x'. The last is a 10 MiB string. Each returns true and shows no menu.
    for (const std::string& text : {std::string("http://site.test/none.html"), std::string("99999"),
                                    std::string("99999999999999999999"), std::string(""),
                                    std::string("\r\n</script>\0x", 13), std::string(10 << 20, 'a')})
        EXPECT_TRUE(m_browser->PageOptions(text)) << text;
    EXPECT_TRUE(menus.shown.empty());

    // View Page, Recheck Page, and nothing for a page deleted while the menu is open.
    menus.Answer(kCmdPageViewPage);
    m_browser->PageOptions(id);
    ASSERT_FALSE(View().navigations.empty());
    // View Page navigates to the absolute URL of the page's own link.
    EXPECT_EQ(View().navigations.back().first, second->GetOwnLink().GetAbsoluteUrl().str());
    menus.Answer(kCmdPageRecheck);
    m_browser->PageOptions(address);
    EXPECT_EQ(document.rechecked, (std::vector<int32_t>{second->GetPageId()}));

    const size_t navigations = View().navigations.size();
    // The answer clears the web while the menu is open and nulls the fixture's page pointers. The
    // member must then neither navigate nor keep a context page.
    menus.answers.push_back([this] {
        // The check goes while the menu is open (a new check replaced it).
        GetWeb().Clear();
        second = third = home = nullptr;
        return static_cast<uint32_t>(kCmdPageViewPage);
    });
    EXPECT_TRUE(m_browser->PageOptions(id));
    EXPECT_EQ(View().navigations.size(), navigations);
    EXPECT_FALSE(m_browser->GetContextPage().has_value());
}

TEST_F(ScriptMembersTest, ViewSource)
{
    struct Case {
        int state;
        bool shown;
    };
    // The source view is a local file URL for the third page; each navigation to it must start
    // with this URL and a '?'.
    const std::string viewUrl = CreateFileUrl(GetSourceViewPath(*third));
    for (const Case& c : {Case{kRunIdle, true}, Case{kRunChecking, true}, Case{kRunStopping, false},
                          Case{kRunExiting, false}, Case{kRunModal, false}}) {
        View().navigations.clear();
        SetRunState(c.state);
        // The sink records progress percents while the scoped installer lives; the inner block
        // removes it before the checks.
        CRecordingStatusSink sink;
        {
            CScopedStatusSink scoped(&sink);
            m_browser->ShowSourceView(third->GetPageId(), 3, 2);
        }
        // Shown or not, the member leaves the run state as it found it.
        EXPECT_EQ(GetRunState(), c.state) << c.state;
        SetRunState(kRunIdle);
        if (!c.shown) {
            EXPECT_TRUE(View().navigations.empty()) << c.state;
            continue;
        }
        // The build's progress in the first three quarters, the rest after, never back.
        const std::vector<int> percents = sink.Percents();
        ASSERT_FALSE(percents.empty());
        for (size_t i = 1; i < percents.size(); ++i)
            EXPECT_GE(percents[i], percents[i - 1]) << c.state;
        EXPECT_EQ(percents.back(), 100);
        ASSERT_EQ(View().navigations.size(), 1u) << c.state;
        const std::string& shown = View().navigations[0].first;
        // A prefix test: rfind at position 0 matches only at the start.
        ASSERT_EQ(shown.rfind(viewUrl + "?", 0), 0u) << shown;
        // The page address survives the query: "#", "%" and "é" encoded.
        const std::string query = shown.substr(viewUrl.size() + 1);
        // \xc3 is the first byte of é in UTF-8. Neither it nor a raw '#' may appear, and
        // percent-decoding the query must give back the exact page address.
        EXPECT_EQ(query.find_first_of("#\xc3"), std::string::npos) << query;
        EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(query)).toStdString(), third->GetUrl().str());
        EXPECT_EQ(m_app->Frame()->windowTitle().toStdString(), third->GetUrl().str());
        // The view's own title and load end, also when they come late, keep the page's address.
        m_browser->Title("Source of x");
        m_browser->DocumentComplete(shown, true);
        EXPECT_EQ(m_app->Frame()->windowTitle().toStdString(), third->GetUrl().str());
        EXPECT_EQ(m_app->Frame()->CoolBar()->GetAddress(), third->GetUrl().str());
    }
    // Another page shown: its own title again.
    m_browser->BeforeNavigate("http://site.test/", true, BrowserNavigationKind::LinkClick);
    View().currentUrl = "http://site.test/";
    m_browser->Title("Home");
    EXPECT_EQ(m_app->Frame()->windowTitle().toStdString().rfind("Home - ", 0), 0u);

    // Through the member: only while idle; an unknown id shows nothing, the state as before.
    View().navigations.clear();
    // An unknown id shows nothing and keeps kRunIdle; a known id navigates exactly once.
    m_browser->ViewSource(99999, 0, 0);
    EXPECT_TRUE(View().navigations.empty());
    EXPECT_EQ(GetRunState(), kRunIdle);
    m_browser->ViewSource(third->GetPageId(), 0, 0);
    EXPECT_EQ(View().navigations.size(), 1u);

    // The page menu's View Source.
    View().navigations.clear();
    menus.Answer(kCmdPageViewSource);
    m_browser->PageOptions(std::to_string(third->GetPageId()));
    ASSERT_EQ(View().navigations.size(), 1u);
    EXPECT_EQ(View().navigations[0].first.rfind(viewUrl + "?", 0), 0u);
    EXPECT_EQ(GetRunState(), kRunIdle);
}

TEST_F(ScriptMembersTest, CheckSite)
{
    struct Case {
        std::string argument;
        std::string checked; // "" for no check
    };
    const Case cases[] = {
        {"example", "http://example"},
        {"\\\\srv\\x", "\\\\srv\\x"},
        {"c:x", "c:x"},
        {"https://a/", "https://a/"},
        {"", ""},
        {"  ", ""},
        {" \t\r\n", ""},
    };
    for (const Case& c : cases) {
        document.builds.clear();
        GetGlobalPrefs().recentUrlList.SetItems({});
        m_browser->CheckSite(c.argument);
        EXPECT_EQ(GetRunState(), kRunIdle) << c.argument;
        EXPECT_EQ(GetTheRunState().GetWaitCursorDepth(), 0) << c.argument;
        if (c.checked.empty()) {
            EXPECT_TRUE(document.builds.empty()) << c.argument;
            EXPECT_TRUE(GetGlobalPrefs().recentUrlList.GetItems().empty());
            continue;
        }
        ASSERT_EQ(document.builds.size(), 1u) << c.argument;
        EXPECT_EQ(document.builds[0].address, c.checked);
        // Builds from CheckSite use mode 4 and run under kRunModal. Afterwards the state is idle
        // and the wait cursor fully unwound.
        EXPECT_EQ(document.builds[0].mode, 4);
        EXPECT_EQ(document.builds[0].runState, kRunModal);
        EXPECT_EQ(GetGlobalPrefs().recentUrlList.GetItems(), (std::vector<std::string>{c.argument}));
    }

    // An entry moves to the front; at most ten.
    std::vector<std::string> many;
    // Twelve entries, s0 to s11, are set. Checking s5 moves it to the front, the list is cut to
    // ten, and s5 appears once.
    for (int i = 0; i < 12; ++i)
        many.push_back("http://s" + std::to_string(i) + "/");
    GetGlobalPrefs().recentUrlList.SetItems(many);
    m_browser->CheckSite("http://s5/");
    const std::vector<std::string> recent = GetGlobalPrefs().recentUrlList.GetItems();
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent[0], "http://s5/");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "http://s5/"), 1);

    // The document refuses: nothing.
    document.builds.clear();
    // With the save refused, both CheckSite and NewMap do nothing. NewMap with the save allowed
    // builds with mode 0.
    document.allowSave = false;
    m_browser->CheckSite("example");
    m_browser->NewMap("http://x/");
    EXPECT_TRUE(document.builds.empty());
    document.allowSave = true;
    m_browser->NewMap("http://x/");
    ASSERT_EQ(document.builds.size(), 1u);
    EXPECT_EQ(document.builds[0].mode, 0);
}

TEST_F(ScriptMembersTest, ActingMembersOnlyWhileIdleAndOneAtATime)
{
    // Every acting member, with what shows that it acted.
    struct Member {
        const char* name;
        std::function<void(CWebBrowserAdaptor&)> call;
    };
    const Member members[] = {
        {"ShowHelp", [](CWebBrowserAdaptor& b) { b.ShowHelp(); }},
        {"NewMap", [](CWebBrowserAdaptor& b) { b.NewMap("http://x/"); }},
        {"CheckSite", [](CWebBrowserAdaptor& b) { b.CheckSite("x"); }},
        {"ViewSource", [this](CWebBrowserAdaptor& b) { b.ViewSource(second->GetPageId(), 0, 0); }},
        {"RuleOptions", [](CWebBrowserAdaptor& b) { b.RuleOptions("T.On"); }},
        {"PageOptions", [this](CWebBrowserAdaptor& b) { b.PageOptions(std::to_string(second->GetPageId())); }},
        {"SetAutoUpdate", [](CWebBrowserAdaptor& b) { b.SetAutoUpdate(7); }},
        {"NewTask", [](CWebBrowserAdaptor& b) { b.NewTask(); }},
        {"EditTask", [](CWebBrowserAdaptor& b) { b.EditTask("t"); }},
        {"TaskOptions", [](CWebBrowserAdaptor& b) { b.TaskOptions({}, "t"); }},
    };
    // Sums the counters of every fake, plus 1 when autoUpdate is 7. A member that acts raises the
    // sum, so an equal sum means the call was refused.
    auto effects = [this] {
        return help.shown + document.saveQuestions + static_cast<int>(document.builds.size() + menus.shown.size() +
                                                                     View().navigations.size() + scheduler.calls.size()) +
               (GetGlobalPrefs().autoUpdate.Get() == 7 ? 1 : 0);
    };
    const int base = effects();
    // In checking, stopping and modal states each member must leave both the run state and the sum
    // unchanged.
    for (int state : {kRunChecking, kRunStopping, kRunModal}) {
        for (const Member& member : members) {
            SetRunState(state);
            member.call(*m_browser);
            EXPECT_EQ(GetRunState(), state) << member.name;
            EXPECT_EQ(effects(), base) << member.name << " in state " << state;
        }
    }
    SetRunState(kRunIdle);
    // Refused, RuleOptions answers the present state; PageOptions and the task members true.
    SetRunState(kRunChecking);
    EXPECT_TRUE(m_browser->RuleOptions("T.On"));
    EXPECT_TRUE(m_browser->PageOptions("1"));
    EXPECT_TRUE(m_browser->NewTask());
    SetRunState(kRunIdle);

    // During another member's menu.
    for (const Member& member : members) {
        int during = -1;
        menus.answers.push_back([&] {
            const int before = effects();
            member.call(*m_browser);
            during = effects() - before;
            return 0u;
        });
        m_browser->RuleOptions("T.On");
        EXPECT_EQ(during, 0) << member.name;
    }
    // The reading members still answer.
    menus.answers.push_back([this] {
        EXPECT_EQ(m_browser->GetRuleHelp("T.Help"), Rule("T.Help").help);
        EXPECT_TRUE(m_browser->GetRuleEnabled("T.On"));
        return 0u;
    });
    m_browser->RuleOptions("T.On");
}

TEST_F(ScriptMembersTest, HelpAndPrinting)
{
    m_browser->ShowHelp();
    EXPECT_EQ(help.shown, 1);
    // Printing needs a current map.
    CSiteMap::SetCurrentMap(nullptr);
    m_browser->Print();
    m_browser->PageSetup();
    EXPECT_TRUE(print.calls.empty());
    CSiteMap::SetCurrentMap(CreateSiteMap(std::make_unique<CErrMapStyle>()));
    m_browser->Print();
    m_browser->PageSetup();
    SetRunState(kRunChecking);
    m_browser->Print();
    SetRunState(kRunIdle);
    CSiteMap::SetCurrentMap(nullptr);
    EXPECT_EQ(print.calls, (std::vector<std::string>{"Print", "PageSetup"}));
}

TEST_F(ScriptMembersTest, TaskMembers)
{
    // Each task member returns true and reaches the scheduler once, in call order.
    EXPECT_TRUE(m_browser->NewTask());
    EXPECT_TRUE(m_browser->EditTask("daily"));
    EXPECT_TRUE(m_browser->TaskOptions({40, 30, 100, 20}, "daily"));
    EXPECT_EQ(scheduler.calls,
              (std::vector<std::string>{"ScheduleDocument", "EditTask daily", "ShowTaskMenu 100x20 daily"}));
    EXPECT_TRUE(reports.empty());

    // A failing scheduler: reported once with the warning icon, still true.
    scheduler.fail = true;
    EXPECT_TRUE(m_browser->EditTask("daily"));
    ASSERT_EQ(reports.size(), 1u);
    // Only the bits under 0xF0 of the message box style are compared.
    EXPECT_EQ(reports[0].style & 0xF0u, 0x30u);

    // None installed: 0xE001A, still true.
    reports.clear();
    // The scheduler is removed from the services; the report must then mention crontab.
    ScriptServices services = m_browser->GetScriptServices();
    services.scheduler = nullptr;
    m_browser->SetScriptServices(services);
    EXPECT_TRUE(m_browser->NewTask());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("crontab"), std::string::npos) << reports[0].text;
    EXPECT_EQ(reports[0].style & 0xF0u, 0x30u);
}

TEST_F(ScriptMembersTest, SetAutoUpdate)
{
    CPrefs& prefs = GetGlobalPrefs();
    // The help folder has a space and a '#', to check how the home page URL is built from it.
    prefs.helpFolder = "/opt/Quorvale 3/#help/";
    // A rule of the rule file: a reload makes it anew.
    const CRule* fileRule = nullptr;
    // The first rule found with a non-empty predicate; a rule-base reload is expected to replace
    // this object.
    for (const auto& [id, rule] : GetRuleSet().GetRules())
        if (!rule->predicate.empty() && fileRule == nullptr)
            fileRule = rule.get();
    ASSERT_NE(fileRule, nullptr);
    const std::string fileRuleId = fileRule->ruleId;
    const size_t issues = second->GetIssues().size();

    // Setting 2 stores the value and keeps the same rule object.
    m_browser->SetAutoUpdate(2);
    EXPECT_EQ(prefs.autoUpdate.Get(), 2);
    EXPECT_EQ(GetRuleSet().FindRule(fileRuleId), fileRule);

    // Setting 1 stores the value and builds the welcome page as the help folder plus
    // "App/welcome.htm". The home page is a file URL that converts back to that path, with the '#'
    // encoded. The rule objects are replaced, while the second page keeps its issue count and its
    // issue points at the current T.On.
    m_browser->SetAutoUpdate(1);
    EXPECT_EQ(prefs.autoUpdate.Get(), 1);
    EXPECT_EQ(prefs.welcomePage, "/opt/Quorvale 3/#help/App/welcome.htm");
    const std::string home = prefs.homePage.Get();
    EXPECT_EQ(FileUrlToPath(home).value_or(""), prefs.welcomePage) << home;
    EXPECT_EQ(home.find('#'), std::string::npos) << home;
    // The rule base was read again under the open check; its issues keep live rules.
    EXPECT_NE(GetRuleSet().FindRule(fileRuleId), fileRule);
    ASSERT_EQ(second->GetIssues().size(), issues);
    EXPECT_EQ(second->GetIssues()[0].rule, GetRuleSet().FindRule("T.On"));
}

TEST(ScriptMenuClose, ACloseAskedWhileTheRuleMenuIsOpenEndsAfterTheMemberReturned)
{
    // Runs without the fixture, so the real Qt menu presenter is used and RuleOptions blocks while
    // its menu is open.
    WindowApp app;
    ASSERT_TRUE(app.started);
    // QPointer turns null if the frame is deleted, so the test checks isNull before each use.
    QPointer<CMainFrame> frame = app.Frame();
    CWebBrowserAdaptor& browser = frame->WebView()->Browser();
    if (GetRuleSet().FindRule("T.Close") == nullptr)
        GetRuleSet().EnterRule(std::make_unique<CRule>("T.Close"));
    auto* presenter = dynamic_cast<CQtMenuPresenter*>(browser.GetScriptServices().menus);
    ASSERT_NE(presenter, nullptr);
    bool openWhileMenuShown = false;
    // After 50 ms, running inside the menu's event loop, the timer waits for the menu to be
    // visible and asks the frame to close. It records whether the frame is still open with no
    // close result, then dismisses the menu with Escape.
    QTimer::singleShot(50, [&] {
        PumpUntil([&] { return presenter->ShownMenu() != nullptr && presenter->ShownMenu()->isVisible(); });
        frame->close();
        ProcessEvents();
        openWhileMenuShown = !frame.isNull() && frame->isVisible() && !frame->ClosedWith().has_value();
        if (QMenu* shown = presenter->ShownMenu())
            QTest::keyClick(shown, Qt::Key_Escape);
    });
    // The close must end only after RuleOptions has returned, with result 0.
    EXPECT_TRUE(browser.RuleOptions("T.Close"));
    EXPECT_TRUE(openWhileMenuShown);
    ASSERT_FALSE(frame.isNull());
    ASSERT_TRUE(PumpUntil([&] { return frame->ClosedWith().has_value(); }));
    EXPECT_EQ(*frame->ClosedWith(), 0);
}

} // namespace
