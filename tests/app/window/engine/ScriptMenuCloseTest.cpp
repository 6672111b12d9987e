// A close of the main window asked while an own page's RuleOptions menu is open, with the whole
// program over the web engine: the window stays until the member returned, then closes.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/engine/EngineTestSupport.h"
#include "app/KelvorApp.h"
#include "app/window/MainFrame.h"
#include "app/window/MapWebView.h"
#include "app/window/WindowLayer.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "engines/browser/WebEngineBrowser.h"
#include "foundation/Error.h"
#include "foundation/TempFiles.h"
#include "platform/Url.h"
#include "platform/XmlLayer.h"

namespace {

// A generous limit, since it covers starting the whole program and its first page.
constexpr int kWaitMs = 60000;

TEST(ScriptMenuCloseEngine, TheWindowClosesAfterTheMemberReturned)
{
    SettingsSandbox sandbox;
    // Points QUORVALE_HOME at the build's install folder while the test runs.
    ScopedEnv home("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER);
    InitXmlLayer();
    InstallMainWindowLayer();
    // Boxes are answered with 1 without being shown.
    SetMessageBoxHook([](const std::string&, unsigned) { return 1; });
    const char* argv[] = {"quorvale", nullptr};
    auto app = std::make_unique<CKelvorApp>(1, const_cast<char**>(argv),
                                            AppEngineServices{[] { return true; }, [] {}, GetWebEngineVersion});
    LogCapture log;
    ASSERT_TRUE(app->InitInstance()) << log.Read();
    // The QPointer turns null once the frame is deleted, which the later checks rely on.
    QPointer<CMainFrame> frame = dynamic_cast<CMainFrame*>(app->GetMainWindow());
    ASSERT_FALSE(frame.isNull());
    ASSERT_FALSE(GetRuleSet().GetRules().empty());
    const std::string ruleId = GetRuleSet().GetRules().begin()->first;

    // An own page that opens the rule's menu once the channel answered.
    const std::string page = GetProcessTempFolder() + "Wendlescope/close.htm";
    std::filesystem::create_directories(GetProcessTempFolder() + "Wendlescope");
    // The page waits for external.ready, then calls RuleOptions with the first rule's id. The call
    // is still pending while the menu is open.
    std::ofstream(page) << "<html><body><script>external.ready.then(function () {"
                           " external.RuleOptions('" << ruleId << "').then(function (on) {"
                           " document.title = 'answered ' + on; }); });</script></body></html>";

    bool acted = false;
    bool openWhileMenuShown = false;
    QTimer poll;
    // Polls every 50 ms and acts once, when the menu named "Script Menu" is visible.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = frame.isNull() ? nullptr : frame->findChild<QMenu*>(QStringLiteral("Script Menu"));
        if (acted || menu == nullptr || !menu->isVisible())
            return;
        acted = true;
        frame->close();
        // processEvents lets the close request be handled. The window must then still be shown
        // with no ClosedWith value, because the member has not returned.
        QApplication::processEvents();
        openWhileMenuShown = !frame.isNull() && frame->isVisible() && !frame->ClosedWith().has_value();
        // Escape dismisses the menu so the member returns, after which the deferred close has to
        // happen.
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    poll.start(50);
    frame->WebView()->Browser().NavigateUtf8(CreateFileUrl(page));
    ASSERT_TRUE(PumpUntil([&] { return acted; }, kWaitMs)) << log.Read();
    // Done when the frame was deleted or recorded how it closed.
    ASSERT_TRUE(PumpUntil([&] { return frame.isNull() || frame->ClosedWith().has_value(); }, kWaitMs));
    EXPECT_TRUE(openWhileMenuShown);
    poll.stop();

    // Tears down in the reverse order of setup.
    app->DestroyMainWindow();
    app->ExitInstance();
    RemoveMainWindowLayer();
    SetMessageBoxHook(nullptr);
    TermXmlLayer();
}

} // namespace
