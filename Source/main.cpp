// Entry point of the program.
#include <QApplication>

#include <cstdio>

#include "checking/BenchmarkSet.h"
#include "checking/CheckerRegistry.h"
#include "checking/RuleRunner.h"
#include "checking/RuleSet.h"
#include "checking/TextAnalysis.h"
#include "crawl/CrawlClasses.h"
#include "crawl/Link.h"
#include "crawl/Web.h"
#include "crawl/browser/PageThumbnail.h"
#include "crawl/fetch/ToolFetch.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/ProductVersion.h"
#include "foundation/RunState.h"
#include "foundation/UrlHooks.h"
#include "maps/MapClasses.h"
#include "maps/MapServices.h"
#include "maps/pictures/PictureComment.h"
#include "platform/HttpSession.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "platform/browser/webengine/WebEngineBrowser.h"

int main(int argc, char** argv)
{
    // The XML engine starts before any thread exists.
    InitXmlLayer();
    // The browser engine reads its platform and flags when the application object is made.
    PrepareBrowserEnvironment();
    QApplication application(argc, argv);
    InitDebugLog(argc, argv);
    RegisterUrlCanonicalizer();
    RecordStartupFolder();
    RegisterCrawlClasses();
    // Also installs the factory of the default map style that the global settings make.
    RegisterMapClasses();
    // The crawl's map hand-over, the map tree and the current map's thumbnails.
    InstallMapServices();
    // The link extractor and the robots.txt reader of the site model.
    InstallScanHooks();
    RegisterBenchmarkSetClass();
    RegisterRuleSetClasses();
    InstallBenchmarkSetFactory();
    RegisterCheckers();
    // Pictures carry the application's name and version.
    SetPictureCommentProvider(GetProductNameAndVersion);
    // Before anything reads a setting; hooks of the settings are installed before this.
    try {
        CreateGlobalPrefs();
    } catch (CError* e) {
        CErrorHolder held(e);
        held->ReportError(0x10);
        std::fputs(held->FormatReportText().c_str(), stderr);
        TermDebugLog();
        TermXmlLayer();
        return 1;
    }
    // The noise words of the page statistics, from the rules folder the settings name.
    CTextAnalysis::Init();
    // The rule base: a packed rule file that fails is reported and start-up goes on; a rule
    // document that does not parse ends start-up.
    LogPrintf(LOG_STARTUP, "InitInstance(): g_theRuleSet.Init()\n");
    try {
        GetRuleSet().Init();
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_STARTUP, "InitInstance: caught CError\n");
        held->ReportError(0x10);
        std::fputs(held->FormatReportText().c_str(), stderr);
        GetRuleSet().Clear();
        DestroyGlobalPrefs();
        TermDebugLog();
        TermXmlLayer();
        return 1;
    }
    InstallRuleSetHooks();
    // The page check behind the site model.
    InstallCheckerHooks();
    // Named issues and the site-wide rules.
    InstallRuleRunnerHooks();
    // The HTTP session starts before any worker; the browser object's Init then uses it.
    HttpSessionOptions httpOptions;
    httpOptions.userAgent = GetGlobalPrefs().GetUserAgent(-1);
    if (!HttpSession::Init(httpOptions))
        LogPrintf(LOG_ERRORS, "main: the HTTP session could not start\n");
    else if (!HttpSession::ResolvesAsynchronously())
        LogPrintf(LOG_STARTUP, "main: host names are resolved on the requesting thread; Stop waits for slow look-ups\n");
    RegisterToolFetchHook();
    CreateWeb();
    InstallPageThumbnailHooks();
    InstallWebEngineBrowser();
    // The busy brackets of the lower layers follow the run state from here on.
    ConnectBusyHooksToRunState();
    SetRunState(kRunIdle); // end of start-up
    std::printf("Quorvale 3.0\n");
    SetRunState(kRunExiting);
    DestroyWeb();
    // The user's class and category choices go back to the settings before they are saved.
    GetRuleSet().SaveClassStates();
    GetRuleSet().Clear();
    // Every engine object goes before the application object.
    ShutdownBrowserEngine();
    HttpSession::Shutdown();
    // After the check and its per-site settings are gone, before the log closes.
    DestroyGlobalPrefs();
    TermDebugLog();
    TermXmlLayer();
    return 0;
}
