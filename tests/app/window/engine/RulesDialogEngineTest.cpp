// The rule options dialog over the web engine: the page's own buttons, clicked in the page, reach
// the dialog through the private channel while the page's content runs no script; an imported
// file's names stay text; the page's world never sees the channel; the view goes nowhere else.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "../RulesDialogFixture.h"
#include "app/window/RulesDialog.h"
#include "foundation/Error.h"
#include "platform/browser/HtmlFormView.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/engine/EngineTestSupport.h"

namespace {

using namespace rules_dialog_test;

// Limits in milliseconds for PumpUntil and RunScriptSync: kLoadMs is for a page to load and be
// bound, which takes far longer than kScriptMs, the limit for one script's answer.
constexpr int kLoadMs = 30000;
constexpr int kScriptMs = 10000;

// A JavaScript string literal of the text.
std::string JsString(const std::string& text)
{
    // Encoding a one-element JSON array gives the text JSON string escaping. For a"b the array is
    // ["a\"b"], and mid(1, size - 2) drops the two brackets, leaving "a\"b" with its quotes, ready
    // to paste into a script.
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2).toStdString();
}

QWebEnginePage* PageOf(IHtmlFormView& view)
{
    // The static_cast relies on the form view's widget being a QWebEngineView. A view with no
    // widget gives no page.
    auto* widget = static_cast<QWebEngineView*>(view.Widget());
    return widget != nullptr ? widget->page() : nullptr;
}

// What a script in the page's own (main) world gives back; none when it did not run.
std::optional<std::string> RunInPageWorld(QWebEnginePage& page, const QString& js)
{
    // The result stays empty when the callback has not run within kScriptMs. An invalid QVariant
    // also gives none.
    std::optional<std::string> result;
    bool done = false;
    // MainWorld is the world the page's own scripts run in. The third test compares it with the
    // world RunScriptSync uses.
    page.runJavaScript(js, QWebEngineScript::MainWorld, [&](const QVariant& value) {
        result = value.isValid() ? std::optional<std::string>(value.toString().toStdString()) : std::nullopt;
        done = true;
    });
    PumpUntil([&] { return done; }, kScriptMs);
    return result;
}

class RulesDialogEngine : public ::testing::Test {
protected:
    RulesDialogEngine()
    {
        // Each message box is recorded and answered with 1, so no box blocks the modal loop. Tests
        // then expect the list to be empty.
        SetMessageBoxHook([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return 1;
        });
    }
    // Clears the hook so that no later box writes into this fixture's vector after it is gone.
    ~RulesDialogEngine() override { SetMessageBoxHook(nullptr); }

    // The page is shown and our binding is on its buttons.
    static bool Bound(IHtmlFormView& view)
    {
        // IsLoaded is checked first, so no script is run on a page that is not yet there. The
        // binding marks the root element with data-bound='true'.
        return view.IsLoaded() && view.RunScriptSync("document.documentElement.getAttribute('data-bound') === 'true'",
                                                     kScriptMs) == "true";
    }

    // Runs the dialog; once its page is bound, act runs from within the modal loop and must end it.
    int Run(const std::function<void(CRulesDialog&, IHtmlFormView&)>& act)
    {
        // The second service answers every call with importPath, whatever the parent widget. It
        // stays empty unless a test sets it.
        CRulesDialog dialog(nullptr, CRulesDialog::Services{{}, [this](QWidget*) { return importPath; }, {}});
        bool acted = false;
        // DoModal blocks, so a timer firing every 10 ms acts from inside the modal loop. The acted
        // flag makes act run only once, on the first tick that finds the dialog visible and
        // holding a form view.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            IHtmlFormView* view = dialog.FormView();
            if (acted || !dialog.isVisible() || view == nullptr)
                return;
            acted = true;
            if (!PumpUntil([view] { return Bound(*view); }, kLoadMs)) {
                ADD_FAILURE() << "the page was not bound";
                // When the binding never comes, reject still ends DoModal, so the test fails
                // instead of hanging.
                dialog.reject();
                return;
            }
            act(dialog, *view);
        });
        timer.start(10);
        const int result = dialog.DoModal();
        // Fails when the dialog ended before act ever ran.
        EXPECT_TRUE(acted);
        return result;
    }

    SmallRuleBase base;
    std::optional<std::string> importPath;
    std::vector<std::string> messages;
};

TEST_F(RulesDialogEngine, ThePagesOkAndCancelWithItsScriptsOff)
{
    // The prefs XML taken before the dialog runs proves that Cancel changed nothing.
    const std::string before = GetRuleSet().GetPrefsXml();
    // The trailing "; true" makes the script answer "true" only when the click ran without
    // throwing.
    EXPECT_EQ(Run([](CRulesDialog&, IHtmlFormView& view) {
                  EXPECT_EQ(view.RunScriptSync("document.getElementById('ButtonCancel').click(); true", kScriptMs),
                            "true");
              }),
              kDialogCancel);
    EXPECT_EQ(GetRuleSet().GetPrefsXml(), before);

    EXPECT_EQ(Run([](CRulesDialog&, IHtmlFormView& view) {
                  EXPECT_EQ(view.RunScriptSync("document.getElementById('check-Quiet').checked = true;"
                                               "document.getElementById('text-ErrPageWeight').value = '50';"
                                               "document.getElementById('ButtonOK').click(); true",
                                               kScriptMs),
                            "true");
              }),
              kDialogOk);
    // The checked box gives Quiet state 0, while Silenced, left alone, keeps state 2.
    EXPECT_EQ(GetRuleSet().FindRule("Quiet")->GetIgnoreState(), 0);
    EXPECT_EQ(GetRuleSet().FindRule("Silenced")->GetIgnoreState(), 2);
    // The field's 50 is stored as 50 × 1024 = 51200, so the field is in kilobytes and the pref in
    // bytes.
    EXPECT_EQ(GetGlobalPrefs().maxPageWeight.Get(), 51200);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RulesDialogEngine, EscapeInThePageIsCancel)
{
    const std::string before = GetRuleSet().GetPrefsXml();
    EXPECT_EQ(Run([](CRulesDialog& dialog, IHtmlFormView& view) {
                  // The window must be active and the field focused for the key press to reach the
                  // page. The field is changed to 7 so that a Cancel that saved anything would
                  // show in the XML.
                  dialog.activateWindow();
                  view.FocusElement("text-ErrPageWeight");
                  view.RunScriptSync("document.getElementById('text-ErrPageWeight').value = '7'; true", kScriptMs);
                  auto* widget = static_cast<QWidget*>(view.Widget());
                  // The engine takes keyboard input through its focus proxy when it has one.
                  QWidget* target = widget->focusProxy() != nullptr ? widget->focusProxy() : widget;
                  QTest::keyClick(target, Qt::Key_Escape);
                  // If Escape does not close the dialog, reject ends the modal loop so the failure
                  // is reported.
                  if (!PumpUntil([&dialog] { return !dialog.isVisible(); }, kScriptMs)) {
                      ADD_FAILURE() << "Escape did not end the dialog";
                      dialog.reject();
                  }
              }),
              kDialogCancel);
    EXPECT_EQ(GetRuleSet().GetPrefsXml(), before);
}

TEST_F(RulesDialogEngine, AnImportedFilesNamesStayTextAndThePageWorldSeesNoChannel)
{
    // The text closes an attribute and opens a script tag. If a name were put into the page as
    // markup, the title would become 'x'.
    const std::string hostile = "\"><script>document.title='x'</script>";
    TempDir dir;
    importPath = dir / "hostile.qset";
    // The rule id is the same text with XML entity escaping, so after parsing it equals hostile
    // exactly.
    std::ofstream(*importPath) << "<prefs><classes/><rules><rule ruleid='\"&gt;&lt;script&gt;document.title=&apos;x"
                                  "&apos;&lt;/script&gt;' state='0'/></rules></prefs>";
    EXPECT_EQ(
        Run([&](CRulesDialog& dialog, IHtmlFormView& view) {
            // JsString quotes the id, so its quotes and angle brackets cannot end the script's
            // string early.
            const std::string box = "document.getElementById(" + JsString("check-" + hostile) + ")";
            ASSERT_EQ(view.RunScriptSync(box + " === null", kScriptMs), "true");
            // The import link asks the service for importPath and shows the page again. The pump
            // waits until the page is bound and the imported rule's box exists.
            view.RunScriptSync("document.getElementById('LinkImport').click(); true", kScriptMs);
            ASSERT_TRUE(PumpUntil(
                [&] { return Bound(view) && view.RunScriptSync(box + " !== null", kScriptMs) == "true"; }, kLoadMs));
            EXPECT_EQ(view.RunScriptSync("document.title", kScriptMs), "Rule Options");
            // An unchanged title and no script elements show that the name stayed text.
            EXPECT_EQ(view.RunScriptSync("document.scripts.length", kScriptMs), "0");

            // The page's own world, with its scripts on for the test, never sees the channel
            // that the binding's world has.
            QWebEnginePage* page = PageOf(view);
            ASSERT_NE(page, nullptr);
            // Scripts are turned on and the page reloaded, so the MainWorld checks below really
            // run. An answer of "false" then means the channel is absent there, not that scripts
            // are off.
            page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
            page->triggerAction(QWebEnginePage::Reload);
            ASSERT_TRUE(PumpUntil([&] { return Bound(view); }, kLoadMs));
            EXPECT_EQ(
                RunInPageWorld(*page, QStringLiteral("String(typeof qt === 'object' && !!qt.webChannelTransport)")),
                "false");
            EXPECT_EQ(RunInPageWorld(*page, QStringLiteral("String(typeof QWebChannel)")), "undefined");
            // The binding's world does see the transport, which shows the check above can detect
            // it.
            EXPECT_EQ(view.RunScriptSync("typeof qt === 'object' && !!qt.webChannelTransport", kScriptMs), "true");
            dialog.reject();
        }),
        kDialogCancel);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RulesDialogEngine, TheViewGoesNowhereElse)
{
    // The server records every request it gets. Any request means the view left its page.
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/",
                    LoopbackResponse::Html("<html><head><title>Elsewhere</title></head><body>e</body></html>"));
    const std::string elsewhere = server.Url("127.0.0.1", "/");
    std::string shown;
    EXPECT_EQ(Run([&](CRulesDialog& dialog, IHtmlFormView& view) {
                  QWebEnginePage* page = PageOf(view);
                  ASSERT_NE(page, nullptr);
                  shown = page->url().toString().toStdString();
                  // Tries three ways out: a plain link click, a link with target _blank, and an
                  // assignment to location.
                  view.RunScriptSync("var a = document.createElement('a'); a.href = " + JsString(elsewhere) +
                                         "; document.body.appendChild(a); a.click();"
                                         "var b = document.createElement('a'); b.href = a.href; b.target = '_blank';"
                                         "document.body.appendChild(b); b.click(); true",
                                     kScriptMs);
                  view.RunScriptSync("location.href = " + JsString(elsewhere) + "; true", kScriptMs);
                  // No request within 1.5 s, together with the same URL, still loaded, and the
                  // same title, means each navigation was refused.
                  EXPECT_FALSE(server.WaitForRequests(1, std::chrono::milliseconds(1500)));
                  EXPECT_EQ(page->url().toString().toStdString(), shown);
                  EXPECT_TRUE(view.IsLoaded());
                  EXPECT_EQ(view.RunScriptSync("document.title", kScriptMs), "Rule Options");
                  dialog.reject();
              }),
              kDialogCancel);
    // The address shown was the dialog's own RuleOptions.htm.
    EXPECT_NE(shown.find("RuleOptions.htm"), std::string::npos) << shown;
    // Checks again after the dialog closed, so that a request arriving late would also fail the
    // test.
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
