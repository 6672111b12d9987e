// The one list of start-up registrations.
#include "app/Startup.h"

#include <mutex>

#include "checking/BenchmarkSet.h"
#include "checking/CheckerRegistry.h"
#include "checking/RuleRunner.h"
#include "checking/RuleSet.h"
#include "crawl/CrawlClasses.h"
#include "crawl/scan/ParseFile.h"
#include "engines/pictures/PictureComment.h"
#include "foundation/Prefs.h"
#include "foundation/ProductVersion.h"
#include "foundation/UrlHooks.h"
#include "maps/MapClasses.h"
#include "maps/MapServices.h"

void RegisterProgramServices()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        RegisterUrlCanonicalizer();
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
    });
}

void InstallCheckingServices()
{
    InstallRuleSetHooks();
    // The page check behind the site model.
    InstallCheckerHooks();
    // Named issues and the site-wide rules.
    InstallRuleRunnerHooks();
}

void StartProgramCore(bool saveSettings)
{
    RegisterProgramServices();
    CreateGlobalPrefs();
    GetGlobalPrefs().saveAtEnd = saveSettings;
    InstallCheckingServices();
}
