// The visible view's events and its navigation rules, against the loopback server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "DesktopCounter.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "engine/EngineTestSupport.h"
#include "engine/ShownView.h"
#include "engines/browser/NavigationPolicy.h"
#include "platform/QuietMode.h"
#include "platform/browser/BrowserEngine.h"

namespace {

// Records every event; answers BeforeNavigate with accept.
class RecordingEvents : public IBrowserViewEvents {
public:
    // Each event as one line of text, in arrival order. Has searches it for exact lines.
    std::vector<std::string> log;
    // Addresses of main-frame BeforeNavigate calls only, in order, so redirects can be checked as
    // a sequence.
    std::vector<std::string> mainFrameAsks;
    bool back = false;
    bool forward = false;
    int downloads = 0;
    // Returned by every BeforeNavigate call; it stays true in these tests.
    bool accept = true;

    bool BeforeNavigate(const std::string& url, bool mainFrame, BrowserNavigationKind) override
    {
        log.push_back(std::string(mainFrame ? "before " : "before-frame ") + url);
        if (mainFrame)
            mainFrameAsks.push_back(url);
        return accept;
    }
    void NavigateComplete(const std::string& url) override { log.push_back("navigated " + url); }
    void DocumentComplete(const std::string& url, bool ok) override
    {
        log.push_back("complete " + url + (ok ? " ok" : " failed"));
    }
    // An empty optional is logged as "status -", and an empty text as "status " with a trailing
    // space.
    void StatusText(const std::optional<std::string>& text) override { log.push_back("status " + text.value_or("-")); }
    void Progress(int progress, int maximum) override
    {
        log.push_back("progress " + std::to_string(progress) + "/" + std::to_string(maximum));
    }
    // Keeps only the latest back and forward state.
    void CommandState(bool b, bool f) override
    {
        back = b;
        forward = f;
    }
    // Goes up on begin and down on complete, so 0 means every begin was matched by a complete.
    void DownloadBegin() override { ++downloads; }
    void DownloadComplete() override { --downloads; }
    void Title(const std::string& text) override { log.push_back("title " + text); }

    // Matches whole lines only, not parts of them.
    bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};


} // namespace

TEST(EngineViewEvents, LoadThroughARedirectBackForwardAndCounts)
{
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/one.html",
                    LoopbackResponse::Html("<html><head><title>One</title></head><body>1</body></html>"));
    server.SetRoute(LoopbackServer::kDefaultHost, "/moved.html",
                    LoopbackResponse::Redirect(302, server.Url("127.0.0.1", "/three.html")));
    server.SetRoute(LoopbackServer::kDefaultHost, "/three.html",
                    LoopbackResponse::Html("<html><head><title>T</title></head><body>3</body></html>"));
    std::unique_ptr<IBrowserView> view = ShownView();
    RecordingEvents events;
    view->SetEvents(&events);

    ASSERT_TRUE(view->NavigateUrl(server.Url("127.0.0.1", "/one.html"), 0));
    // Loads are asynchronous, so the test pumps until the complete event for this address arrives,
    // with 15000 as the limit.
    ASSERT_TRUE(PumpUntil([&] { return events.Has("complete " + server.Url("127.0.0.1", "/one.html") + " ok"); }, 15000));
    ASSERT_TRUE(view->NavigateUrl(server.Url("127.0.0.1", "/moved.html"), 0));
    const std::string final = server.Url("127.0.0.1", "/three.html");
    // After the 302, the complete event names the final address, not /moved.html.
    ASSERT_TRUE(PumpUntil([&] { return events.Has("complete " + final + " ok"); }, 15000));
    EXPECT_EQ(view->GetDocumentComplete(), 1);

    // Asked about the requested address, then the final one; the title; the load's texts.
    const std::vector<std::string> asks = {server.Url("127.0.0.1", "/one.html"), server.Url("127.0.0.1", "/moved.html"),
                                           final};
    // BeforeNavigate is asked for the first page, then the requested redirecting address, then the
    // redirect target, in that order.
    EXPECT_EQ(events.mainFrameAsks, asks);
    EXPECT_TRUE(events.Has("title T"));
    EXPECT_TRUE(events.Has("navigated " + final));
    // The load posts both an empty status text and "Done".
    EXPECT_TRUE(events.Has("status "));
    EXPECT_TRUE(events.Has("status Done"));
    // Besides -1/100, at least one other progress value must appear.
    EXPECT_TRUE(events.Has("progress -1/100"));
    EXPECT_TRUE(std::any_of(events.log.begin(), events.log.end(),
                            [](const std::string& l) { return l.rfind("progress ", 0) == 0 && l != "progress -1/100"; }));
    EXPECT_EQ(events.downloads, 0);
    // After two loads there is a page to go back to and none to go forward to.
    EXPECT_TRUE(events.back);
    EXPECT_FALSE(events.forward);

    // Going back lands on one.html, the first history entry. So forward becomes possible and back
    // does not.
    view->Back();
    ASSERT_TRUE(PumpUntil([&] { return events.forward; }, 15000));
    EXPECT_TRUE(view->CanGoForward());
    EXPECT_FALSE(view->CanGoBack());
    ASSERT_TRUE(PumpUntil([&] { return view->GetDocumentComplete() == 1 && events.downloads == 0; }, 15000));

    // events is destroyed before view, which was declared first, so the view must stop pointing at
    // it here.
    view->SetEvents(nullptr);
}

TEST(EngineViewEvents, RefusedSchemesFilesAndNewWindows)
{
    LoopbackServer server;
    // A mailto link and a link opening in a new window (target _blank).
    server.SetRoute(LoopbackServer::kDefaultHost, "/start.html",
                    LoopbackResponse::Html("<html><body><a id='m' href='mailto:a@example.org'>m</a>"
                                           "<a id='b' target='_blank' href='/blank.html'>b</a></body></html>"));
    server.SetRoute(LoopbackServer::kDefaultHost, "/blank.html", LoopbackResponse::Html("<html><body>b</body></html>"));
    DesktopCounter desktop;
    // Both schemes are routed to desktop, so any hand-off to the desktop shows up in
    // desktop.opened.
    QDesktopServices::setUrlHandler("qvtest-ext", &desktop, "Open");
    QDesktopServices::setUrlHandler("mailto", &desktop, "Open");
    std::unique_ptr<IBrowserView> view = ShownView();
    RecordingEvents events;
    view->SetEvents(&events);

    const std::string start = server.Url("127.0.0.1", "/start.html");
    ASSERT_TRUE(view->NavigateUrl(start, 0));
    ASSERT_TRUE(PumpUntil([&] { return view->GetDocumentComplete() == 1; }, 15000));

    // Made-up schemes and special files never load; the page stays.
    TempDir dir;
    const std::string fifo = dir.Path().string() + "/pipe";
    // A named pipe would block anyone who reads it, like /dev/zero, which never ends.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {std::string("qvtest-ext:x"), "file://" + fifo, std::string("file:///dev/zero")}) {
        events.mainFrameAsks.clear();
        // The script sets location.href; the trailing '1' gives it a string result.
        view->RunScriptSync("location.href=" + std::string("'") + target + "';'1'", 5000);
        // A condition that never holds just pumps events for 300, giving a refused navigation time
        // to show.
        PumpUntil([] { return false; }, 300);
        EXPECT_TRUE(PumpUntil([&] { return view->GetDocumentComplete() == 1; }, 5000)) << target;
        // The page stays on the start address after each attempt.
        EXPECT_EQ(view->CurrentUrl(), start) << target;
    }
    EXPECT_TRUE(desktop.opened.empty());

    // Attended: the new window reaches the hook (which refuses it here); no window opens.
    std::string windowAsked;
    // The hook records the address it is asked about and returns false to refuse the window.
    SetNewWindowHook([&windowAsked](const std::string& address) {
        windowAsked = address;
        return false;
    });
    const size_t windowsBefore = QApplication::topLevelWidgets().size();
    view->RunScriptSync("document.getElementById('b').click();'1'", 5000);
    EXPECT_TRUE(PumpUntil([&] { return !windowAsked.empty(); }, 5000));
    // The hook receives the link resolved to an absolute address.
    EXPECT_EQ(windowAsked, server.Url("127.0.0.1", "/blank.html"));

    // Quiet, after a new load: the request never reaches the hook, a mail address goes nowhere.
    SetQuietMode(true);
    ASSERT_TRUE(view->NavigateUrl(start, 0));
    ASSERT_TRUE(PumpUntil([&] { return view->GetDocumentComplete() == 1; }, 15000));
    windowAsked.clear();
    // A mail link, a _blank link and window.open are tried in one script.
    view->RunScriptSync("document.getElementById('m').click();document.getElementById('b').click();"
                        "window.open('/blank.html');'1'",
                        5000);
    ASSERT_TRUE(PumpUntil([&] { return view->GetDocumentComplete() == 1; }, 15000));
    PumpUntil([] { return false; }, 300);
    // In quiet mode none of the three reaches the hook, no window opens and the page stays.
    EXPECT_TRUE(windowAsked.empty());
    EXPECT_EQ(view->CurrentUrl(), start);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_TRUE(desktop.opened.empty());
    SetQuietMode(false);

    // The hook and the scheme handlers are reset so that later tests start without them.
    SetNewWindowHook({});
    view->SetEvents(nullptr);
    QDesktopServices::unsetUrlHandler("qvtest-ext");
    QDesktopServices::unsetUrlHandler("mailto");
}

TEST(EngineViewEvents, ZoomHoldsAcrossHostsAndDocumentFacts)
{
    LoopbackServer server;
    // The stray </rss> is still rendered and reported as text/html.
    server.SetRoute(LoopbackServer::kDefaultHost, "/w.html",
                    LoopbackResponse::Html("<html><body>w</body></rss></html>"));
    std::unique_ptr<IBrowserView> view = ShownView();
    ASSERT_TRUE(view->GetZoomRange().has_value());
    // The allowed zoom range is 25 to 500 percent.
    EXPECT_EQ(view->GetZoomRange()->minimum, 25);
    EXPECT_EQ(view->GetZoomRange()->maximum, 500);

    ASSERT_TRUE(view->NavigateUrl(server.Url("127.0.0.1", "/w.html"), 0));
    ASSERT_TRUE(PumpUntil([&] { return view->GetDocumentComplete() == 1; }, 15000));
    view->SetZoomPercent(150);
    ASSERT_TRUE(view->NavigateUrl(server.Url("localhost", "/w.html"), 0));
    ASSERT_TRUE(PumpUntil([&] { return view->GetDocumentComplete() == 1; }, 15000));
    const int widgetWidth = static_cast<QWidget*>(view->Widget())->width();
    std::optional<std::string> inner;
    ASSERT_TRUE(PumpUntil(
        [&] {
            inner = view->RunScriptSync("String(window.innerWidth)", 5000);
            // At 150% the inner width is two thirds of the widget width, for example 900 gives
            // 600; one pixel is allowed for rounding.
            return inner && !inner->empty() && std::abs(std::stoi(*inner) - widgetWidth * 2 / 3) <= 1;
        },
        5000))
        << inner.value_or("none") << " of " << widgetWidth;
    EXPECT_EQ(view->GetZoomPercent(), 150);

    std::optional<BrowserDocumentFacts> facts = view->GetDocumentFacts();
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->mimeType, "text/html");
    // The document's outer HTML starts with <html>, even with the stray closing tag in the body.
    EXPECT_EQ(facts->lowerOuterHtml.rfind("<html>", 0), 0u) << facts->lowerOuterHtml;
}

TEST(EngineViewEvents, MainFramePolicy)
{
    TempDir dir;
    const std::string fifo = dir.Path().string() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Web addresses (any letter case), about:blank, data: and an existing folder load in either
    // mode. A pipe, a device, a missing file or a file on another host is refused. mailto and
    // unknown schemes go to the host unless quiet, and are refused when quiet.
    struct Case {
        std::string url;
        bool quiet;
        NavigationVerdict verdict;
    } cases[] = {
        {"http://a/", true, NavigationVerdict::Load},
        {"HTTPS://a/", false, NavigationVerdict::Load},
        {"about:blank", true, NavigationVerdict::Load},
        {"data:text/html,x", true, NavigationVerdict::Load},
        {"file://" + dir.Path().string(), true, NavigationVerdict::Load},
        {"file://" + fifo, false, NavigationVerdict::Refuse},
        {"file:///dev/zero", false, NavigationVerdict::Refuse},
        {"file:///no/such/file", false, NavigationVerdict::Refuse},
        {"file://otherhost/etc/hosts", false, NavigationVerdict::Refuse},
        {"mailto:a@b", true, NavigationVerdict::Refuse},
        {"mailto:a@b", false, NavigationVerdict::AskHost},
        {"qvtest-ext:x", false, NavigationVerdict::AskHost},
        {"qvtest-ext:x", true, NavigationVerdict::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideMainFrameNavigation(QUrl(QString::fromStdString(c.url)), c.quiet), c.verdict) << c.url;
    // file addresses are not web addresses, even when they load.
    EXPECT_TRUE(IsWebAddress(QUrl("https://a/")));
    EXPECT_FALSE(IsWebAddress(QUrl("file:///etc/hosts")));
}

