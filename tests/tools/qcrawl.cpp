// qcrawl: a developer command that runs one crawl headless and prints what it found.
//
//   qcrawl [--mode N] [--log MASK] [--fixture] <address>
//
// Status texts go to the console, then one line per page: id, depth, status, status text and
// address. "--log 16" adds the performance report. "--fixture" serves the test fixture site on
// the loopback interface and crawls it (the address, when given, is a path on its main host).
// Pages are fetched, parsed and checked against robots.txt by the real fetcher, link extractor
// and robots.txt reader, and run through the real page check with the registered checkers. The
// settings, temporary files and log live in a throw-away folder: the user's own settings are
// never touched.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FixtureSite.h"
#include "checking/CheckerRegistry.h"
#include "crawl/CrawlClasses.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/ModelHooks.h"
#include "crawl/PerformanceReport.h"
#include "crawl/Web.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusSink.h"
#include "platform/XmlLayer.h"
#include "support/LoopbackServer.h"
#include "support/SettingsSandbox.h"

namespace {

class ConsoleStatusSink final : public IStatusSink {
public:
    void ShowStatusText(uint32_t paneId, std::string_view text) override
    {
        if (!text.empty())
            std::printf("%s %.*s\n", paneId == kStatusPaneStats ? "[stats]" : "[status]", static_cast<int>(text.size()),
                        text.data());
    }
    void ShowProgress(int, long) override {}
};

int Usage()
{
    std::fprintf(stderr, "usage: qcrawl [--mode N] [--log MASK] [--fixture] <address>\n");
    return 2;
}

void InstallHeadlessServices()
{
    SetResourceGuardHook([](int) { return 0u; });
    RulesHooks rules;
    rules.resetRules = [](int) {};
    rules.checkGlobalRules = [](CPage&, int) {};
    SetRulesHooks(std::move(rules));
    // The real page check; the issue double prints what the crawl raises.
    RegisterCheckers();
    InstallCheckerHooks();
    CheckingHooks checking = GetCheckingHooks();
    checking.addPageIssue = [](std::string_view rule, CPage& page, int32_t line, int32_t column) {
        std::printf("[issue] %.*s %s (%d, %d)\n", static_cast<int>(rule.size()), rule.data(), page.GetUrl().c_str(),
                    line, column);
    };
    SetCheckingHooks(std::move(checking));
    ThumbnailHooks thumbnails;
    thumbnails.saveThumbnail = [](CPage&) {};
    thumbnails.thumbnailFileExists = [](const CPage&) { return false; };
    SetThumbnailHooks(std::move(thumbnails));
}

} // namespace

int main(int argc, char** argv)
{
    int mode = CrawlCheckSite;
    unsigned long mask = 0;
    bool fixture = false;
    std::string address;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            mode = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            mask = std::strtoul(argv[++i], nullptr, 0);
        else if (std::strcmp(argv[i], "--fixture") == 0)
            fixture = true;
        else if (argv[i][0] == '-' || !address.empty())
            return Usage();
        else
            address = argv[i];
    }
    if (!fixture && address.empty())
        return Usage();

    InitXmlLayer();
    SettingsSandbox sandbox;
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installedPump(pump);
    ConsoleStatusSink sink;
    SetStatusSink(&sink);
    if (mask != 0)
        EnableLogging(static_cast<uint32_t>(mask));
    RegisterCrawlClasses();
    try {
        CreateGlobalPrefs();
    } catch (CError* e) {
        CErrorHolder held(e);
        std::fprintf(stderr, "%s\n", held->FormatReportText().c_str());
        return 1;
    }
    GetGlobalPrefs().saveAtEnd = false;
    GetGlobalPrefs().pageTimeout = 1000;
    CreateWeb();
    InstallHeadlessServices();
    SetMessageBoxHook([](const std::string& text, unsigned) {
        std::fprintf(stderr, "[error] %s\n", text.c_str());
        return 1;
    });

    HeadlessFetcher browser;
    if (!browser.Init()) {
        std::fprintf(stderr, "qcrawl: the HTTP session cannot be started\n");
        return 1;
    }
    SetBrowser(&browser);
    InstallScanHooks();
    std::unique_ptr<LoopbackServer> server;
    std::string start = address;
    if (fixture) {
        server = std::make_unique<LoopbackServer>();
        fixture_site::FixtureManifest manifest = fixture_site::FixtureManifest::Load(server->Port());
        manifest.ServeOn(*server);
        start = manifest.Url("www.qtest.localhost", address.empty() ? "/" : address);
    }

    SetRunState(kRunIdle);
    EnterCrawlingState();
    CCrawler crawler(start);
    crawler.Crawl(mode);
    LeaveCrawlingState();

    GetWeb().ForEachPage([](CPage& page) {
        std::printf("%d\t%d\t%d\t%s\t%s\n", page.GetPageId(), page.GetDepth(), page.GetStatus(),
                    page.GetStatusText().c_str(), page.GetUrl().c_str());
    });
    if ((mask & LOG_TIMINGS) != 0) {
        PerformanceTimings timings;
        timings.crawl = crawler.GetCrawlTimer();
        for (size_t timer = 0; timer < kWebTimerCount; ++timer)
            timings.web[timer] = GetWeb().GetTimer(static_cast<WebTimer>(timer));
        timings.download = browser.downloadTimer;
        for (const std::string& line : FormatPerformanceReport(timings))
            std::fputs(line.c_str(), stdout);
    }

    SetRunState(kRunExiting);
    SetBrowser(nullptr);
    DestroyWeb();
    DestroyGlobalPrefs();
    SetStatusSink(nullptr);
    DisableLogging();
    TermXmlLayer();
    return 0;
}
