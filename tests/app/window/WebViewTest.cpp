// The web pane over the fake view and a fake window: the browser's events into the address box,
// status line and title; the new-window and navigation rules; the browser commands.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "support/FakeBrowserEngine.h"
#include "support/DesktopCounter.h"
#include "support/FakeBrowserView.h"
#include "support/FakeWebViewHost.h"
#include "support/LogCapture.h"
#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/KelvorApp.h"
#include "app/UiSnapshot.h"
#include "app/window/MapWebView.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "platform/QuietMode.h"

namespace {

using FakeHost = FakeWebViewHost;

// Sets the global run state for a block and on exit always resets it to kRunIdle, not to the state
// it found.
class RunStateScope {
public:
    explicit RunStateScope(int state) { SetRunState(state); }
    ~RunStateScope() { SetRunState(kRunIdle); }
};

// A web pane over the fake engine's view.
class WebPane {
public:
    // Replaces the fake engine's view factory before OnCreate so the pane builds a
    // FakeBrowserView; m_view is a non-owning pointer into the view the pane keeps.
    WebPane()
    {
        m_engine.Script().makeView = [this] {
            auto view = std::make_unique<browser_test::FakeBrowserView>();
            // The pane takes the widget as its child and deletes it.
            view->widget = new QWidget;
            m_view = view.get();
            return view;
        };
        SetRunState(kRunIdle);
        pane = std::make_unique<CMapWebView>(nullptr, host);
        // OnCreate returns 0 on success; created stays -1 only if construction never reached it.
        created = pane->OnCreate();
    }
    ~WebPane()
    {
        // Members are destroyed in reverse order, which would drop m_engine before pane, so the
        // pane is released first while the fake engine and host still exist.
        pane.reset();
        SetRunState(kRunIdle);
    }

    // Valid only after OnCreate has called the factory and while the pane holds the view.
    browser_test::FakeBrowserView& View() { return *m_view; }

    FakeHost host;
    std::unique_ptr<CMapWebView> pane;
    int created = -1;

private:
    browser_test::ScopedFakeEngine m_engine;
    browser_test::FakeBrowserView* m_view = nullptr;
};

} // namespace

// Creating the pane makes its view the visible one, has the host watch it, wires the view's events
// and installs the new-window hook; releasing the pane undoes each. The log lines are each looked
// up on their own, so their order is not checked.
TEST(WebView, CreationRegistersAndReleasesTheView)
{
    LogCapture log(LOG_STARTUP);
    {
        WebPane web;
        ASSERT_EQ(web.created, 0);
        EXPECT_EQ(GetVisibleView(), &web.View());
        EXPECT_TRUE(web.host.watched);
        EXPECT_NE(web.View().events, nullptr);
        EXPECT_TRUE(GetNewWindowHook());
        EXPECT_EQ(web.pane->GetZoom(), 100);
        web.pane.reset();
        EXPECT_EQ(GetVisibleView(), nullptr);
        EXPECT_FALSE(web.host.watched);
        EXPECT_FALSE(GetNewWindowHook());
    }
    const std::string text = log.Read();
    for (const char* line : {"CWebBrowserAdaptor::CWebBrowserAdaptor()\n", "CMapWebView::OnCreate IN\n",
                             "CWebBrowserAdaptor::Create IN\n", "CWebBrowserAdaptor::Create OUT bOK =1\n",
                             "CMapWebView::OnCreate OUT 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A load moves the address box, sets the window title to the page title plus the product suffix,
// ends with "Done" and zero downloads, passes through "50% complete" and focuses the view.
TEST(WebView, EventsMoveTheBoxStatusAndTitle)
{
    WebPane web;
    CWebBrowserAdaptor& browser = web.pane->Browser();

    // Only the main frame moves the box; the view's own document-complete flag is untouched.
    EXPECT_TRUE(web.View().RaiseBeforeNavigate("http://a/page?x=1", true));
    EXPECT_TRUE(web.View().RaiseBeforeNavigate("http://a/frame.htm", false));
    EXPECT_EQ(web.host.addresses, std::vector<std::string>{"http://a/page?x=1"});
    EXPECT_EQ(web.View().GetDocumentComplete(), 1);

    web.View().RaiseLoad("http://a/final", "\xC3\x9C" "ber <x>");
    EXPECT_EQ(web.host.addresses.back(), "http://a/final");
    EXPECT_EQ(web.host.windowTitle, "\xC3\x9C" "ber <x> - Quorvale");
    EXPECT_EQ(browser.GetTitle(), "\xC3\x9C" "ber <x>");
    EXPECT_EQ(browser.GetDownloadCount(), 0);
    EXPECT_EQ(browser.GetStatusText(), "Done");
    EXPECT_NE(std::find(web.host.statusTexts.begin(), web.host.statusTexts.end(), "50% complete"),
              web.host.statusTexts.end());
    EXPECT_NE(std::find(web.View().calls.begin(), web.View().calls.end(), "Focus"), web.View().calls.end());

    // A check: the browser's own texts become ours; the view repaints at each completion.
    {
        // While checking, the browser's status texts are mapped: an empty text shows "Opening
        // page...", "DONE" shows "Checking page...", other text passes through, and nullopt
        // repeats the last text, so the four calls give the four entries in shown.
        RunStateScope checking(kRunChecking);
        web.host.statusTexts.clear();
        web.View().calls.clear();
        browser.StatusText(std::string());
        browser.StatusText(std::string("DONE"));
        browser.StatusText(std::string("Loading"));
        browser.StatusText(std::nullopt);
        const std::vector<std::string> shown = {"Opening page...", "Checking page...", "Loading", "Loading"};
        EXPECT_EQ(web.host.statusTexts, shown);
        browser.DocumentComplete("http://a/x", true);
        EXPECT_NE(std::find(web.View().calls.begin(), web.View().calls.end(), "RepaintNow"), web.View().calls.end());
    }

    // The count never goes below 0; back and forward follow the view.
    browser.DownloadComplete();
    EXPECT_EQ(browser.GetDownloadCount(), 0);
    browser.CommandState(true, false);
    EXPECT_TRUE(browser.BackEnabled());
    EXPECT_FALSE(browser.ForwardEnabled());
}

TEST(WebView, NewWindowsAndOtherSchemes)
{
    WebPane web;
    // The hook opens an http(s) new window in this same view and reports true; the refused schemes
    // return false and add no navigation.
    EXPECT_TRUE(GetNewWindowHook()("https://a/new"));
    ASSERT_FALSE(web.View().navigations.empty());
    EXPECT_EQ(web.View().navigations.back().first, "https://a/new");
    const size_t navigations = web.View().navigations.size();
    for (const char* refused : {"file:///etc/hosts", "javascript:alert(1)", "qvtest-ext:x", "data:text/html,x"})
        EXPECT_FALSE(GetNewWindowHook()(refused)) << refused;
    EXPECT_EQ(web.View().navigations.size(), navigations);

    const size_t boxes = web.host.addresses.size();
    // Navigation to a non-web scheme is cancelled, whether a link click or another kind, and the
    // address box does not move.
    EXPECT_FALSE(web.View().RaiseBeforeNavigate("qvtest-ext:x", true, BrowserNavigationKind::LinkClick));
    EXPECT_FALSE(web.View().RaiseBeforeNavigate("mailto:a@b", true, BrowserNavigationKind::Other));
    EXPECT_EQ(web.host.addresses.size(), boxes);
    EXPECT_EQ(web.View().navigations.size(), navigations);
}

TEST(WebView, CommandsStopRefreshAndZoom)
{
    LogCapture log(LOG_WINDOWS);
    WebPane web;
    {
        RunStateScope checking(kRunChecking);
        // Stop during a check moves the run state to kRunStopping, logs the stop and calls the
        // view's Stop once.
        web.pane->OnGoStop();
        EXPECT_EQ(GetRunState(), kRunStopping);
    }
    EXPECT_NE(log.Read().find("OnGoStop: use hit STOP\n"), std::string::npos);
    EXPECT_EQ(web.View().calls, std::vector<std::string>{"Stop"});

    // A pending regeneration takes Refresh's place.
    web.View().calls.clear();
    web.host.refreshPending = true;
    // With a regeneration pending, Refresh is replaced by one regeneration; the next call already
    // reaches the view's Refresh, so the pending flag does not outlive that regeneration, and a
    // true argument asks for ReloadBypassingCache.
    web.pane->OnViewRefresh(false);
    EXPECT_EQ(web.host.regenerations, 1);
    EXPECT_TRUE(web.View().calls.empty());
    web.pane->OnViewRefresh(false);
    web.pane->OnViewRefresh(true);
    EXPECT_EQ(web.View().calls, (std::vector<std::string>{"Refresh", "ReloadBypassingCache"}));

    // Zoom steps stay inside the view's range.
    web.View().calls.clear();
    // Forty-five steps in overshoot the top, so the zoom stops at 500; ten steps out from 100 stop
    // at 25, and the view's zoom matches the pane's.
    for (int i = 0; i < 45; ++i)
        web.pane->OnZoomIn();
    EXPECT_EQ(web.pane->GetZoom(), 500);
    web.pane->OnZoomNormal();
    EXPECT_EQ(web.pane->GetZoom(), 100);
    for (int i = 0; i < 10; ++i)
        web.pane->OnZoomOut();
    EXPECT_EQ(web.pane->GetZoom(), 25);
    EXPECT_EQ(web.View().zoom, 25);

    // No range (no engine's zoom): the commands change nothing and are greyed.
    web.View().zoomRange.reset();
    web.pane->OnZoomNormal();
    EXPECT_EQ(web.pane->GetZoom(), 25);
    UiSnapshot snapshot;
    web.pane->FillSnapshot(snapshot);
    EXPECT_FALSE(snapshot.zoomRange);
}

namespace {


TEST(WebViewCommands, WelcomePageWithoutItsFileAndMailSupport)
{
    window_test::WindowApp app;
    ASSERT_TRUE(app.started);
    CMapWebView* web = app.Frame()->WebView();
    ASSERT_NE(web, nullptr);

    // The welcome page's file gone: the message with its path, nothing navigated.
    const std::string missing = app.Sandbox().Dir() / "gone/welcome.htm";
    GetGlobalPrefs().welcomePage = missing;
    app.View()->navigations.clear();
    window_test::ModalAnswers answers;
    answers.AnswerBox(QMessageBox::Ok);
    EXPECT_TRUE(app.Frame()->Registry().Execute(kCmdWelcomePage));
    // PumpUntil runs the event loop until the box has been answered, so the test passes whether
    // the message is shown inside Execute or posted to a later turn of the loop.
    ASSERT_TRUE(window_test::PumpUntil([&] { return answers.AllUsed(); }));
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_NE(answers.Boxes()[0].text.find(missing), std::string::npos) << answers.Boxes()[0].text;
    EXPECT_EQ(answers.Boxes()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(app.View()->navigations.empty());

    // Mail Support: the desktop's mail program gets the support text, which parses back whole;
    // the view navigates nowhere. Nothing in quiet mode.
    DesktopCounter mail;
    // Routes mailto URLs to the counter's Open slot, so the link is recorded instead of reaching
    // the desktop's mail program; the handler is removed again at the end.
    QDesktopServices::setUrlHandler("mailto", &mail, "Open");
    EXPECT_TRUE(app.Frame()->Registry().Execute(kCmdMailSupport));
    const SupportMailParts parts = app.App().GetSupportMailParts();
    ASSERT_EQ(mail.opened.size(), 1u);
    const QUrl opened(QString::fromStdString(mail.opened[0]));
    const QUrlQuery query(opened);
    EXPECT_EQ(opened.path().toStdString(), "support@quorvale.example.org");
    // Subject and body, fully decoded from the query, must equal GetSupportMailParts, so the
    // encoding loses nothing.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded).toStdString(), parts.subject);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded).toStdString(), parts.body);
    EXPECT_TRUE(app.View()->navigations.empty());
    // In quiet mode the command opens no mail link; the count stays at 1.
    SetQuietMode(true);
    app.Frame()->Registry().Execute(kCmdMailSupport);
    SetQuietMode(false);
    QDesktopServices::unsetUrlHandler("mailto");
    EXPECT_EQ(mail.opened.size(), 1u);
}

} // namespace

