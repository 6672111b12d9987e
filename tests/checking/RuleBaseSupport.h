// The shipped rule base under test: the packed Rules/current.ruleset of the build tree, the rule
// table's manifest and its small sites, and a whole-site check of such a site on the loopback
// server with the program's own checkers and the rule runner.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RunnerTestSupport.h"
#include "checking/HtmlValidator.h"
#include "checking/Whois.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/scan/ParseFile.h"
#include "support/LoopbackServer.h"

namespace checking_test {

inline const std::string kShippedRuleFile = QV_BUILD_INSTALL_FOLDER "Rules/current.ruleset";
inline const std::string kRuleSourceFolder = QV_SOURCE_DIR "/data/Rules/source";
inline const std::string kRuleBaseData = QV_TEST_DATA_DIR "/rulebase";

// One answer of a fixture site: "== PATH STATUS TYPE [hex]" opens it, "+ Name: value" lines give
// headers, the rest up to the next "== " line is the body (hex digits when marked so).
struct SiteRoute {
    std::string path;
    int status = 200;
    std::string type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hang = false; // "hang" in place of "hex": no answer until the client gives up
};
// A fixture site: its answers, and the settings its "!" lines give ("!key-phrases a|b",
// "!error-phrases a|b", "!max-page-weight N", "!blocked /path*|...", "!limit-links-out N", "!mode page" for a check of
// the start page alone, "!tls" to serve it over HTTPS, "!download-ms /path N" to add N ms to the
// measured download time of a page, "!budgets BODY ELEMENTS TERMS" for MaxBodySize,
// MaxModelElements and MaxCssTerms). Body lines "%repeat N TEXT" and "%pad N TEXT" repeat a line.
struct FixtureSite {
    std::string name;
    std::vector<SiteRoute> routes;
    std::vector<std::string> keyPhrases;
    std::vector<std::string> errorPhrases;
    std::vector<std::string> blocked; // paths, "*" for any text
    int64_t maxPageWeight = 0;
    int32_t limitLinksOut = 500;
    // The page budgets; the defaults of the settings when the site gives none.
    std::optional<std::array<int32_t, 3>> budgets;
    bool checkPageOnly = false;
    bool tls = false;
    std::map<std::string, uint32_t> addedDownloadMs; // by path
};
FixtureSite ReadFixtureSite(const std::string& name);

// One row of the manifest: the rule, the site, the page (path) that must hold the issue or not,
// and the expected first position ("L:C"), "hit" for any position, or "miss".
struct RuleRow {
    std::string ruleId;
    std::string site;
    std::string page;
    std::string expect;
    int lineNumber = 0;
};
std::vector<RuleRow> ReadRuleManifest();

// The real fetcher; a page's download time can be lengthened, so that a slow page needs no wait.
class FixtureFetcher : public HeadlessFetcher {
public:
    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits) override;

    std::map<std::string, uint32_t> addedMs; // by address
};

class RuleBaseTest : public RunnerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shipped rule base, read at start-up as the program reads it.
    void LoadShippedRules();
    // Serves the site (over HTTPS when it asks) and checks it whole (or its start page only); the
    // pages stay in the web.
    void CheckSite(const FixtureSite& site);
    std::string SiteUrl(const std::string& path) const { return m_server->Url(kSiteHost, path); }

    static constexpr char kSiteHost[] = "www.qtest.localhost";
    std::unique_ptr<LoopbackServer> m_server;
    // The routes of the site served last (host, path): the next site starts without them.
    std::vector<std::pair<std::string, std::string>> m_served;
    FixtureFetcher m_fetcher;
    std::shared_ptr<CWhoisClient> m_whois;
    // MaxBodySize, MaxModelElements and MaxCssTerms as the settings begin: a site that sets
    // none checks with these.
    std::array<int32_t, 3> m_defaultBudgets{};
    ScopedChecker m_html{"html", [](CValidator& creator) -> std::unique_ptr<CValidator> {
                             return std::make_unique<CHtmlValidator>(creator);
                         }};
};

} // namespace checking_test
