// Entry point of the program: the XML engine, the browser engine's environment, the Qt
// application object, the window layer on a desktop, and the application object that starts,
// runs the command line (and the window's event loop) and ends.
#include <QApplication>

#include "app/CmdLine.h"
#include "app/KelvorApp.h"
#include "app/window/WindowLayer.h"
#include "foundation/ErrorLine.h"
#include "foundation/MessageTable.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "engines/browser/WebEngineBrowser.h"
#include "engines/print/QtPrinter.h"

namespace {

constexpr uint32_t kIdsNoDisplay = 40966;

// A platform that shows nothing to anybody: the one chosen without a display, or a test's.
bool IsHeadlessPlatform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// The application object's life: start-up, the command line or the window's event loop, the end.
int Run(int argc, char** argv)
{
    // Made right after the Qt application object; it reads the arguments Qt left.
    CKelvorApp app(argc, argv, AppEngineServices{InstallWebEngineBrowser, ShutdownBrowserEngine, GetWebEngineVersion});
    // New page setups copy the default printer's settings (the PDF output without a printer); the
    // printer system is asked once, here, on the user-interface thread.
    SetDefaultPrinterSettings(QueryDefaultPrinterSettings());
    const bool started = app.InitInstance();
    int status = 1;
    if (started && app.GetMainWindow() != nullptr)
        status = QApplication::exec();
    else if (started)
        status = app.GetExitStatus();
    // The window first (never inside one of its handlers), then the engine inside ExitInstance,
    // then the Qt application object.
    app.DestroyMainWindow();
    app.ExitInstance();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // The XML engine starts before any thread exists.
    InitXmlLayer();
    // The browser engine reads its platform and flags when the Qt application object is made.
    PrepareBrowserEnvironment();
    int status = 1;
    {
        QApplication application(argc, argv);
        // The window's close path ends the event loop, not the last window that hides.
        QApplication::setQuitOnLastWindowClosed(false);
        const bool automatic = ParseCommandLine(argc, argv).automap;
        if (IsHeadlessPlatform() && !automatic) {
            // Never an invisible window that waits for ever.
            WriteErrorLine(LoadStringTableText(kIdsNoDisplay));
        } else {
            if (!IsHeadlessPlatform())
                InstallMainWindowLayer();
            status = Run(argc, argv);
        }
    }
    TermXmlLayer();
    return status;
}
