// The visible view and the program's own page over the web engine, against the loopback server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QWebEngineView>
#include <QWidget>

#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "TestCertificates.h"
#include "engine/EngineTestSupport.h"
#include "engine/ShownView.h"
#include "engines/browser/EngineWaits.h"
#include "engines/browser/WebPage.h"
#include "platform/QuietMode.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/ScriptText.h"

namespace {

bool WaitComplete(IBrowserView& view, int ms = 15000)
{
    return PumpUntil([&view] { return view.GetDocumentComplete() == 1; }, ms);
}

bool AnyDialogShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (qobject_cast<QDialog*>(widget) != nullptr))
            return true;
    return false;
}

} // namespace

TEST(EngineView, NavigateLateTitleScriptsAndNoCacheRequest)
{
    LoopbackServer server;
    server.SetRoute(
        LoopbackServer::kDefaultHost, "/a%20b.html",
        LoopbackResponse::Html("<html><head><title>First</title></head><body><a href='x'>x</a>"
                               "<script>setTimeout(function(){document.title='Late'},300)</script></body></html>"));
    server.SetRoute(
        LoopbackServer::kDefaultHost, "/stuck.html",
        LoopbackResponse::Html("<html><body><script>setTimeout(function(){while(true){}},50)</script></body></html>"));
    std::unique_ptr<IBrowserView> view = ShownView();
    ASSERT_NE(view, nullptr);

    EXPECT_FALSE(view->NavigateUrl("", 0));
    ASSERT_TRUE(view->NavigateUrl(server.Url("127.0.0.1", "/a%20b.html"), kNavNoCacheRead | kNavNoHistory));
    EXPECT_EQ(view->GetDocumentComplete(), 0);
    ASSERT_TRUE(WaitComplete(*view));
    EXPECT_FALSE(view->LoadFailed());
    EXPECT_EQ(view->CurrentUrl(), server.Url("127.0.0.1", "/a%20b.html"));
    EXPECT_TRUE(PumpUntil([&view] { return view->CurrentTitle() == "Late"; }, 5000)) << view->CurrentTitle();
    std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Header("Cache-Control").value_or(""), "no-cache");
    EXPECT_EQ(requests[0].Header("Pragma").value_or(""), "no-cache");
    EXPECT_FALSE(view->CanGoBack());

    // Values reach scripts JSON-encoded: quotes, backslashes, line ends and a script end tag.
    std::string tricky = "a\"b\\c\n</script>'d";
    ASSERT_TRUE(view->AppendHtml("<p id='t'></p>"));
    std::optional<std::string> echoed = view->RunScriptSync(
        "JSON.stringify(document.getElementById('t')!==null&&" + JsonQuote(tricky) + ".length)", 5000);
    EXPECT_EQ(echoed.value_or(""), std::to_string(tricky.size()));
    std::vector<BrowserLinkElement> links = view->GetLinkCollection();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].tag, "A");
    EXPECT_EQ(links[0].href, server.Url("127.0.0.1", "/x"));

    // Outside quiet mode a new window goes to the hook, which may refuse it: no window opens.
    std::string asked;
    SetNewWindowHook([&asked](const std::string& address) {
        asked = address;
        return false;
    });
    size_t windowsBefore = QApplication::topLevelWidgets().size();
    view->RunScriptSync("window.open('/popup.html');'1'", 5000);
    EXPECT_TRUE(PumpUntil([&asked] { return !asked.empty(); }, 5000));
    EXPECT_EQ(asked, server.Url("127.0.0.1", "/popup.html"));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    SetNewWindowHook({});

    // A page stuck in a loop: the script call ends at its limit and the program stays responsive.
    ASSERT_TRUE(view->NavigateUrl(server.Url("127.0.0.1", "/stuck.html"), 0));
    ASSERT_TRUE(WaitComplete(*view));
    PumpUntil([] { return false; }, 200);
    // The call comes back (a wait without its limit would not), with nothing.
    EXPECT_FALSE(view->RunScriptSync("'x'", 700).has_value());
    bool timerFired = false;
    QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    EXPECT_TRUE(PumpUntil([&timerFired] { return timerFired; }, 1000));
}

TEST(EngineView, QuietPageDialogsTitlesPasswordsAndCertificates)
{
    LoopbackServer server;
    server.SetRoute(
        LoopbackServer::kDefaultHost, "/dialogs.html",
        LoopbackResponse::Html("<html><body><script>"
                               "alert('a');var c=confirm('c');var p=prompt('p','d');var w=window.open('/x');"
                               "document.title=[c,p,w===null].join(',');"
                               "</script></body></html>"));
    // A title with a lone surrogate reads as U+FFFD.
    server.SetRoute(LoopbackServer::kDefaultHost, "/surrogate.html",
                    LoopbackResponse::Html("<html><body><script>document.title='a\\uD800b'</script></body></html>"));
    SetQuietMode(true);
    std::unique_ptr<IBrowserView> view = ShownView();
    size_t windowsBefore = QApplication::topLevelWidgets().size();
    ASSERT_TRUE(view->NavigateUrl(server.Url("127.0.0.1", "/dialogs.html"), 0));
    EXPECT_TRUE(WaitComplete(*view));
    EXPECT_TRUE(PumpUntil([&view] { return view->CurrentTitle() == "false,,true"; }, 5000)) << view->CurrentTitle();
    EXPECT_FALSE(AnyDialogShown());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    auto* page = qobject_cast<CWebPage*>(static_cast<QWebEngineView*>(view->Widget())->page());
    ASSERT_NE(page, nullptr);
    // alert, confirm and prompt; window.open was refused before any window was asked for.
    EXPECT_EQ(page->SuppressedCount(), 3);

    ASSERT_TRUE(view->NavigateUrl(server.Url("127.0.0.1", "/surrogate.html"), 0));
    EXPECT_TRUE(PumpUntil(
        [&view] {
            return view->CurrentTitle() == "a\xEF\xBF\xBD"
                                           "b";
        },
        5000))
        << view->CurrentTitle();

    // A password request gets no credentials and shows no dialog.
    LoopbackResponse login = LoopbackResponse::Html("<html><body>no entry</body></html>", 401);
    login.reason = "Unauthorized";
    login.headers = {{"WWW-Authenticate", "Basic realm=\"private\""}};
    server.SetRoute(LoopbackServer::kDefaultHost, "/private.html", login);
    ASSERT_TRUE(view->NavigateUrl(server.Url("127.0.0.1", "/private.html"), 0));
    EXPECT_TRUE(WaitComplete(*view));
    EXPECT_FALSE(AnyDialogShown());
    for (const RecordedRequest& request : server.Requests())
        EXPECT_FALSE(request.Header("Authorization").has_value());

    // A bad certificate is rejected without a dialog: the load fails.
    LoopbackServer secure(GetTestCertificates().expired);
    secure.SetRoute(LoopbackServer::kDefaultHost, "/", LoopbackResponse::Html("<html><body>secret</body></html>"));
    ASSERT_TRUE(view->NavigateUrl(secure.Url("127.0.0.1", "/"), 0));
    EXPECT_TRUE(WaitComplete(*view));
    EXPECT_TRUE(view->LoadFailed());
    EXPECT_FALSE(AnyDialogShown());
    SetQuietMode(false);
}

TEST(EngineView, WaitEndsWhenItsGuardWentEvenIfDoneMeanwhile)
{
    // The settle wait grabs its widget as soon as the wait says done: a widget deleted in the
    // same events must end the wait as gone, or the grab reads a deleted widget.
    auto* guard = new QObject;
    bool gone = false;
    QObject::connect(guard, &QObject::destroyed, [&gone] { gone = true; });
    QTimer::singleShot(0, [guard] { delete guard; });
    CEngineWait wait([&gone] { return gone; });
    EXPECT_FALSE(wait.Run(5000, guard));

    auto* widget = new QWidget;
    widget->resize(40, 30);
    QTimer::singleShot(100, [widget] { delete widget; });
    EXPECT_FALSE(SettleAndGrab(widget).has_value());
}
