// Entry point of the program: the XML engine, the browser engine's environment, the Qt
// application object, and the application object that starts, runs the command line and ends.
#include <QApplication>

#include "app/KelvorApp.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "engines/browser/WebEngineBrowser.h"
#include "engines/print/QtPrinter.h"

int main(int argc, char** argv)
{
    // The XML engine starts before any thread exists.
    InitXmlLayer();
    // The browser engine reads its platform and flags when the Qt application object is made.
    PrepareBrowserEnvironment();
    int status = 1;
    {
        QApplication application(argc, argv);
        // Made right after the Qt application object; it reads the arguments Qt left.
        CKelvorApp app(argc, argv, AppEngineServices{InstallWebEngineBrowser, ShutdownBrowserEngine, GetWebEngineVersion});
        // New page setups copy the default printer's settings (the PDF output without a
        // printer); the printer system is asked once, here, on the user-interface thread.
        SetDefaultPrinterSettings(QueryDefaultPrinterSettings());
        bool started = app.InitInstance();
        // The engine ends inside, before the Qt application object goes.
        app.ExitInstance();
        status = started ? app.GetExitStatus() : 1;
    }
    TermXmlLayer();
    return status;
}
