// The main of the test programs that start the web engine: the headless start, then the
// application object and the engine; every engine object is gone before the application ends.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "platform/browser/webengine/WebEngineBrowser.h"

int main(int argc, char** argv)
{
    // Pages come only from servers the tests start on 127.0.0.1.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    PrepareBrowserEnvironment();
    QApplication application(argc, argv);
    InstallWebEngineBrowser();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    ShutdownBrowserEngine();
    return result;
}
