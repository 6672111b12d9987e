// The main of the test programs that start the web engine: the headless start, then the
// application object and the engine; every engine object is gone before the application ends.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <string_view>

#include "engines/browser/WebEngineBrowser.h"
#include "foundation/TempFiles.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"

namespace {

// Set while the program only lists its tests (ctest's discovery before a run).
bool g_listingOnly = false;

} // namespace

// LeakSanitizer asks this before its check at exit (sanitizer builds only): the web engine's own
// threads leave allocations behind, and a list of tests is no place to report them. Test runs
// keep the check, with the engine's libraries suppressed (cmake/webengine.lsan.supp).
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off()
{
    return g_listingOnly ? 1 : 0;
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        g_listingOnly = g_listingOnly || std::string_view(argv[i]) == "--gtest_list_tests";
    // Pages come only from servers the tests start on 127.0.0.1.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    PrepareBrowserEnvironment();
    QApplication application(argc, argv);
    InstallWebEngineBrowser();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    ShutdownBrowserEngine();
    RemoveProcessTempFolder();
    return result;
}
