// The web pane over the real engine and the loopback server: the feed page and its Back rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessFetcher.h"
#include "support/DesktopCounter.h"
#include "support/FakeWebViewHost.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"
#include "support/engine/EngineTestSupport.h"
#include "app/window/MapWebView.h"
#include "crawl/browser/BrowserWait.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"
#include "foundation/MessagePumps.h"
#include "foundation/RunState.h"
#include "foundation/StatusSink.h"
#include "foundation/TempFiles.h"
#include "foundation/Utf8.h"
#include "platform/QuietMode.h"
#include "platform/HttpSession.h"
#include "platform/QtMessagePump.h"
#include "crawl/browser/BrowserShell.h"

namespace {

// Limit in milliseconds for a page load or an expected log line.
constexpr int kLoadMs = 20000;

// The DOCTYPE declares an external entity whose address is filled in by the constructor, and the
// tests expect it never to be fetched. The first item has markup in its title and a javascript:
// link, neither of which may become live in the shown page.
const char* const kFeed =
    "<?xml version='1.0'?>\n"
    "<!DOCTYPE rss [<!ENTITY ext SYSTEM 'ENTITY-URL'>]>\n"
    "<rss version='2.0'><channel><title>Fixture news</title>"
    "<item><title>&lt;script&gt;alert(1)&lt;/script&gt;</title><link>javascript:alert(2)</link>"
    "<description>First &amp;ext;</description></item>"
    "<item><title>Second item</title><link>http://127.0.0.1/second</link><description>Two</description></item>"
    "</channel></rss>\n";

// A shown web pane over the engine with the process's fetcher, settings and prefs of its own.
class WebViewEngine : public ::testing::Test {
protected:
    WebViewEngine()
    {
        // saveAtEnd false keeps the test's prefs from being written. The templates come from the
        // build's install folder.
        SetRunState(kRunIdle);
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        GetGlobalPrefs().templatesFolder = std::string(QV_BUILD_INSTALL_FOLDER) + "Templates/";
        // The fetcher is opened and installed as the process's browser. The destructor sets the
        // browser back to null.
        m_fetcher.OpenSession(HttpSessionOptions{});
        SetBrowser(&m_fetcher);
        std::string feed = kFeed;
        // "ENTITY-URL" is 10 characters, so exactly the placeholder is replaced by the server's
        // /entity address.
        feed.replace(feed.find("ENTITY-URL"), 10, m_server.Url("127.0.0.1", "/entity"));
        LoopbackResponse rss = LoopbackResponse::Html(feed);
        // The RSS content type makes the response arrive as a feed rather than an HTML page.
        rss.headers = {{"Content-Type", "application/rss+xml"}};
        m_server.SetRoute(LoopbackServer::kDefaultHost, "/feed.xml", rss);
        m_server.SetRoute(LoopbackServer::kDefaultHost, "/before.html",
                          LoopbackResponse::Html("<html><head><title>Before</title></head><body>b</body></html>"));
        m_server.SetRoute(LoopbackServer::kDefaultHost, "/after.html",
                          LoopbackResponse::Html("<html><head><title>After</title></head><body>a</body></html>"));
        // The fake host records each address and title the pane reports. created keeps OnCreate's
        // result, which every test expects to be 0.
        pane = std::make_unique<CMapWebView>(nullptr, host);
        created = pane->OnCreate();
        pane->resize(800, 600);
        pane->show();
    }
    ~WebViewEngine() override
    {
        // The pane goes first, while the browser and prefs it may use still exist.
        pane.reset();
        SetBrowser(nullptr);
        DestroyGlobalPrefs();
        SetRunState(kRunIdle);
    }

    std::string Url(const char* path) const { return m_server.Url("127.0.0.1", path); }
    // Dereferences the browser's view without a check, so a pane with no view would crash here.
    IBrowserView& View() { return *pane->Browser().View(); }
    // Shows the address and waits until the box shows shown (the address itself by default) with
    // the load complete.
    bool Show(const std::string& address, std::string shown = {})
    {
        if (shown.empty())
            shown = address;
        pane->Browser().NavigateUtf8(address);
        return WaitShown(shown);
    }
    bool WaitShown(const std::string& shown)
    {
        // Done when the load is complete and the host's last address contains shown as a
        // substring.
        return PumpUntil([&] {
            return View().GetDocumentComplete() == 1 && !host.addresses.empty() &&
                   host.addresses.back().find(shown) != std::string::npos;
        }, kLoadMs);
    }
    size_t RequestsFor(const std::string& path) const
    {
        std::vector<RecordedRequest> requests = m_server.Requests();
        // Counts only requests whose target equals path exactly.
        return std::count_if(requests.begin(), requests.end(),
                             [&](const RecordedRequest& r) { return r.target == path; });
    }
    // How often the box showed an address with part.
    size_t Seen(const std::string& part) const
    {
        // Counts every address the box ever showed that contains part, repeats included.
        return std::count_if(host.addresses.begin(), host.addresses.end(),
                             [&](const std::string& a) { return a.find(part) != std::string::npos; });
    }

    SettingsSandbox m_sandbox;
    LoopbackServer m_server;
    HeadlessFetcher m_fetcher;
    FakeWebViewHost host;
    std::unique_ptr<CMapWebView> pane;
    int created = -1;
};

TEST_F(WebViewEngine, AFeedGetsItsOwnPageAndBackReturnsToTheFeed)
{
    ASSERT_EQ(created, 0);
    ASSERT_TRUE(Show(Url("/before.html")));
    pane->Browser().NavigateUtf8(Url("/feed.xml"));
    // The feed is shown as a generated page whose address contains /Feeds/feed.
    ASSERT_TRUE(WaitShown("/Feeds/feed")) << host.addresses.back();
    EXPECT_EQ(RequestsFor("/entity"), 0u);

    std::optional<BrowserDocumentFacts> facts = View().GetDocumentFacts();
    ASSERT_TRUE(facts);
    // The HTML is lowercased, so the searches below use lowercase text.
    const std::string& html = facts->lowerOuterHtml;
    EXPECT_NE(html.find("fixture news"), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << html;
    EXPECT_NE(html.find("second item"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("href=\"javascript"), std::string::npos);

    // Back shows the feed as the engine does, without a new feed page; Back again the page before.
    const size_t feedPages = Seen("/Feeds/");
    View().Back();
    ASSERT_TRUE(WaitShown(Url("/feed.xml")));
    View().Back();
    ASSERT_TRUE(WaitShown(Url("/before.html")));
    EXPECT_EQ(Seen("/Feeds/"), feedPages);
    EXPECT_TRUE(std::filesystem::exists(GetProcessTempFolder() + "Feeds/feed1.htm"));
    EXPECT_FALSE(std::filesystem::exists(GetProcessTempFolder() + "Feeds/feed2.htm"));
}

TEST_F(WebViewEngine, TheFeedStaysWithoutTheMarkerAndDuringACheck)
{
    ASSERT_EQ(created, 0);
    TempDir templates;
    // A template folder of the test's own, so each stylesheet below is the one used.
    GetGlobalPrefs().templatesFolder = templates.Path().string() + "/";
    const char* const templatesWithoutAPage[] = {
        // No marker at all, then the marker as the result's very first text.
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='text'/><xsl:template match='/'>plain page</xsl:template></xsl:stylesheet>",
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='text'/><xsl:template match='/'>Zentrova-Contained-Feed</xsl:template></xsl:stylesheet>",
    };
    for (const char* stylesheet : templatesWithoutAPage) {
        templates.Write("_Feeds.htm.xsl", stylesheet);
        LogCapture log(LOG_TRACE);
        // Showing after.html first makes each feed load a fresh navigation.
        ASSERT_TRUE(Show(Url("/after.html")));
        ASSERT_TRUE(Show(Url("/feed.xml")));
        // Waits for the trace line that says no feed page was made, then expects no /Feeds/
        // address at all.
        ASSERT_TRUE(PumpUntil([&] { return log.Read().find("ShowFeed: no feed page") != std::string::npos; }, kLoadMs));
    }
    EXPECT_EQ(Seen("/Feeds/"), 0u);

    // During a check the shown document stays the feed: nothing fetches it a second time.
    GetGlobalPrefs().templatesFolder = std::string(QV_BUILD_INSTALL_FOLDER) + "Templates/";
    // Clears earlier requests, so the count below covers only the load during the check.
    m_server.Clear();
    SetRunState(kRunChecking);
    ASSERT_TRUE(Show(Url("/feed.xml")));
    ASSERT_TRUE(Show(Url("/after.html")));
    SetRunState(kRunIdle);
    // During a check the feed is fetched once and shown as it came, with no page generated from
    // it.
    EXPECT_EQ(RequestsFor("/feed.xml"), 1u);
    EXPECT_EQ(Seen("/Feeds/"), 0u);
}


// A click of the left button at a point of the engine's widget, as a person's.
void ClickAt(IBrowserView& view, QPoint at)
{
    auto* widget = static_cast<QWidget*>(view.Widget());
    QWidget* target = widget->focusProxy() != nullptr ? widget->focusProxy() : widget;
    // Moves the pointer there first, so the click comes from a pointer already over that point.
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(WebViewEngine, AFrameNavigatingLateMovesNeitherFlagNorBox)
{
    ASSERT_EQ(created, 0);
    // The page points its iframe at frame2 200 ms after it loaded, so the frame navigates long
    // after the page finished.
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/framed.html",
                      LoopbackResponse::Html("<html><body><iframe id='f' src='/frame1.html'></iframe><script>"
                                             "addEventListener('load', function() { setTimeout(function() {"
                                             "document.getElementById('f').src = '/frame2.html'; }, 200); });"
                                             "</script></body></html>"));
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/frame1.html", LoopbackResponse::Html("<html>1</html>"));
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/frame2.html", LoopbackResponse::Html("<html>2</html>"));
    RegisterVisibleView(&View());
    ASSERT_TRUE(Show(Url("/framed.html")));
    // Waits for the late frame request, then gives the view up to 300 ms to turn busy. The checks
    // below expect that it did not.
    ASSERT_TRUE(PumpUntil([&] { return RequestsFor("/frame2.html") == 1; }, kLoadMs));
    PumpUntil([&] { return View().IsBusy(); }, 300);
    EXPECT_EQ(View().GetDocumentComplete(), 1);
    EXPECT_EQ(host.addresses.back(), Url("/framed.html"));
    // "/frame" also matches "/framed.html", so equal counts mean neither frame1 nor frame2 ever
    // reached the box.
    EXPECT_EQ(Seen("/frame"), Seen("/framed.html"));
    // The wait returns at once, not at its limit.
    EXPECT_EQ(WaitBrowserBusy(nullptr, View(), 60000), kWaitLoaded);
}

TEST_F(WebViewEngine, RefreshWithCtrlBypassesTheCache)
{
    ASSERT_EQ(created, 0);
    ASSERT_TRUE(Show(Url("/before.html")));
    // A plain refresh must send no Cache-Control: no-cache header, and a refresh with Ctrl must
    // send it.
    struct Case {
        bool ctrl;
        bool noCache;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        // Clearing first makes the count of 1 belong to this refresh alone.
        m_server.Clear();
        pane->OnViewRefresh(c.ctrl);
        ASSERT_TRUE(PumpUntil([&] { return RequestsFor("/before.html") == 1 && View().GetDocumentComplete() == 1; },
                              kLoadMs));
        const std::vector<RecordedRequest> requests = m_server.Requests();
        // The dereference is sound because the pump above saw exactly one such request.
        const auto request = *std::find_if(requests.begin(), requests.end(),
                                           [](const RecordedRequest& r) { return r.target == "/before.html"; });
        EXPECT_EQ(request.Header("Cache-Control") == std::optional<std::string>("no-cache"), c.noCache) << c.ctrl;
    }
}

TEST_F(WebViewEngine, HostileTitleAndConsoleErrors)
{
    ASSERT_EQ(created, 0);
    // A 1 MB title of control characters and lone surrogates; a thousand long console errors.
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/hostile.html",
                      LoopbackResponse::Html("<html><body><script>"
                                             "var t = ''; for (var i = 0; i < 65536; ++i) t += '\\u0001\\ud800x\\udc00\\u00e9\\u0007\\n';"
                                             "while (t.length < 1048576) t += t; document.title = t;"
                                             "for (var j = 0; j < 1000; ++j) console.error('bad\\u0001\\ud800' + 'e'.repeat(2000));"
                                             "console.log('not logged');"
                                             "</script></body></html>"));
    LogCapture log(LOG_TRACE);
    ASSERT_TRUE(Show(Url("/hostile.html")));
    // The title is larger than 1000 bytes once it arrived. Lone surrogates have no UTF-8 form, yet
    // the title, the browser's title and every address must come out as valid UTF-8.
    ASSERT_TRUE(PumpUntil([&] { return host.windowTitle.size() > 1000; }, kLoadMs));
    EXPECT_TRUE(IsValidUtf8(host.windowTitle));
    EXPECT_TRUE(IsValidUtf8(pane->Browser().GetTitle()));
    // 11 is the length of " - Quorvale", so the suffix is still there after the huge title.
    EXPECT_EQ(host.windowTitle.substr(host.windowTitle.size() - 11), " - Quorvale");
    for (const std::string& address : host.addresses)
        EXPECT_TRUE(IsValidUtf8(address));

    // Done when all 1000 console.error calls were logged. console.log must not be logged.
    ASSERT_TRUE(PumpUntil([&] {
        const std::string text = log.Read();
        size_t count = 0;
        for (size_t at = text.find("script error: bad"); at != std::string::npos; at = text.find("script error: bad", at + 1))
            ++count;
        return count == 1000;
    }, kLoadMs));
    const std::string text = log.Read();
    EXPECT_EQ(text.find("not logged"), std::string::npos);
    for (size_t at = text.find("script error: bad"); at != std::string::npos; at = text.find("script error: bad", at + 1)) {
        // When the match is on the first line, rfind gives npos, and npos + 1 wraps to 0, the
        // start of the text.
        const size_t lineStart = text.rfind('\n', at) + 1;
        const std::string line = text.substr(lineStart, text.find('\n', at) - lineStart);
        // Each message is over 2000 characters, yet each logged line must fit in 400 bytes, be
        // valid UTF-8 and hold no control character 1.
        EXPECT_LE(line.size(), 400u);
        EXPECT_TRUE(IsValidUtf8(line));
        EXPECT_EQ(line.find('\x01'), std::string::npos);
    }
}

TEST_F(WebViewEngine, AMailLinkClickedByAPersonReachesTheMailProgramOnlyWhenAttended)
{
    ASSERT_EQ(created, 0);
    // The link is a 300 × 200 block at the page's corner, so the point (50, 50) hits it. The
    // page's script also sends location to a mailto address that no person clicked.
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/mail.html",
                      LoopbackResponse::Html("<html><body style='margin:0'><a href='mailto:a@example.org?subject=x'"
                                             " style='display:block;width:300px;height:200px'>mail</a>"
                                             "<script>location.href = 'mailto:script@example.org';</script>"
                                             "</body></html>"));
    DesktopCounter desktop;
    // mailto addresses handed to QDesktopServices go to the counter's Open slot, which records
    // them.
    QDesktopServices::setUrlHandler("mailto", &desktop, "Open");
    // The quiet pass must open nothing. The final check expects exactly one address, the clicked
    // link's, and never the script's.
    for (bool quiet : {true, false}) {
        SetQuietMode(quiet);
        ASSERT_TRUE(Show(Url("/mail.html")));
        ClickAt(View(), QPoint(50, 50));
        if (!quiet) {
            EXPECT_TRUE(PumpUntil([&] { return !desktop.opened.empty(); }, kLoadMs));
        }
        // A clicked link's refused navigation ends at once; the page stays.
        ASSERT_TRUE(PumpUntil([&] { return View().GetDocumentComplete() == 1; }, kLoadMs));
        EXPECT_EQ(View().CurrentUrl(), Url("/mail.html"));
    }
    // Restores the quiet mode and the mailto handler, so other tests are unaffected.
    SetQuietMode(false);
    QDesktopServices::unsetUrlHandler("mailto");
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"mailto:a@example.org?subject=x"});
}

// The wait for a page the server holds open: its two time-out results, the time left on the status
// line during a check, and Stop.
TEST_F(WebViewEngine, WaitBusyOnAPageThatNeverCompletes)
{
    ASSERT_EQ(created, 0);
    LoopbackResponse hang;
    hang.action = LoopbackResponse::Action::Hang;
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/hang.html", hang);
    // The wait pumps through the Qt message pump. Status texts go to the recording sink, and the
    // shell hooks report a main frame and take their status text from the pane's browser.
    InstallMessagePump(CreateQtMessagePump());
    CRecordingStatusSink status;
    CScopedStatusSink scopedStatus(&status);
    BrowserShellHooks shell;
    shell.hasMainFrame = [] { return true; };
    shell.statusText = [this] { return pane->Browser().GetStatusText(); };
    SetBrowserShellHooks(shell);

    // A check gives kWaitTimedOutChecking, while the modal state gives kWaitTimedOut. A Stop after
    // 200 ms ends a 30 s wait early with kWaitTimedOut.
    struct Case {
        int runState;
        int limitMs;
        int stopAfterMs; // 0: no stop
        int result;
    } cases[] = {
        {kRunChecking, 500, 0, kWaitTimedOutChecking},
        {kRunModal, 500, 0, kWaitTimedOut},
        {kRunChecking, 3000, 0, kWaitTimedOutChecking},
        {kRunChecking, 30000, 200, kWaitTimedOut},
    };
    for (const Case& c : cases) {
        // Each case navigates while idle and waits until the server holds the request. Only then
        // is the state under test set.
        SetRunState(kRunIdle);
        pane->Browser().NavigateUtf8(Url("/hang.html"));
        ASSERT_TRUE(PumpUntil([&] { return RequestsFor("/hang.html") > 0; }, kLoadMs));
        m_server.Clear();
        status.Clear();
        SetRunState(c.runState);
        if (c.stopAfterMs > 0)
            QTimer::singleShot(c.stopAfterMs, [] { RequestStop(); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitBrowserBusy(nullptr, View(), c.limitMs), c.result) << c.limitMs;
        const auto waited = std::chrono::steady_clock::now() - start;
        if (c.stopAfterMs > 0) {
            EXPECT_LT(waited, std::chrono::milliseconds(c.limitMs)) << "Stop ends the wait";
        } else {
            // Without a Stop, the wait lasts at least its limit.
            EXPECT_GE(waited, std::chrono::milliseconds(c.limitMs));
        }
        // After 2 s of a check the status line holds the browser's text and the time left.
        const std::vector<std::string> texts = status.Texts();
        const bool timeLeft = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find(" (time out in 00:0") != std::string::npos && t.back() == ')';
        });
        // Only the 3000 ms case runs past the 2 s mark, so only it shows the time left. "00:0"
        // means fewer than ten seconds remain.
        EXPECT_EQ(timeLeft, c.limitMs == 3000) << c.limitMs << ": " << (texts.empty() ? "(none)" : texts.back());
        // Stops the held load, so the next case starts from a fresh navigation.
        View().Stop();
    }
    SetRunState(kRunIdle);
    SetBrowserShellHooks({});
    InstallMessagePump(nullptr);
}

} // namespace
