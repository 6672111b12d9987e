/*
 * Reads the rule-base fixtures (sites and the manifest) and runs a whole-site check of one fixture
 * site against the shipped rules. ReadFixtureSite turns a ".site" file into routes and settings,
 * and ReadRuleManifest turns the manifest into rows. RuleBaseTest::SetUp installs the markup
 * parser, an empty whois client, a plain loopback server, the fixture fetcher as browser and the
 * checker hooks, and TearDown undoes them in reverse. CheckSite needs SetUp first: it copies the
 * site's settings into Prefs, reloads the rules, replaces the served routes, rebuilds the server
 * when the TLS mode changes, and crawls from the first route.
 */
#include "RuleBaseSupport.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/Prefs.h"
#include "platform/HttpSession.h"

namespace checking_test {

namespace {

// The file is read in binary mode so bytes, hex bodies and line ends, reach the parser unchanged.
// A file that cannot be opened throws std::runtime_error, which fails the calling test.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty items are dropped, so "a||b|" gives {"a", "b"} and an empty text gives no items.
std::vector<std::string> SplitBar(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, '|');)
        if (!item.empty())
            items.push_back(item);
    return items;
}

// Anything but hex digits is skipped, so spaces and the "\n" added after each body line do not
// matter. "0a ff" becomes the two bytes 0x0A and 0xFF, and an odd last digit is dropped.
std::string FromHex(const std::string& text)
{
    std::string bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

FixtureSite ReadFixtureSite(const std::string& name)
{
    FixtureSite site;
    site.name = name;
    std::stringstream in(ReadText(kRuleBaseData + "/sites/" + name + ".site"));
    SiteRoute* route = nullptr;
    bool hex = false;
    bool inHeaders = false;
    // A body is gathered as text and turned into bytes only when its route closes. This runs at
    // each "== " line, before the next route is added, and once after the last line.
    auto finish = [&] {
        if (route != nullptr && hex)
            route->body = FromHex(route->body);
    };
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("== ", 0) == 0) {
            finish();
            std::stringstream head(line.substr(3));
            SiteRoute next;
            // Path and status are single words, and the rest of the line is the type. "== /a.bin
            // 200 application/octet-stream hex" leaves the type "application/octet-stream hex"
            // until the flag is cut off below.
            head >> next.path >> next.status;
            std::getline(head >> std::ws, next.type);
            // The flag is the type's last word, so it is recognised only as "hex" or "hang" at the
            // end of the line.
            std::string flag = next.type.substr(next.type.rfind(' ') + 1);
            hex = flag == "hex";
            next.hang = flag == "hang";
            if (hex || next.hang)
                next.type.erase(next.type.rfind(' '));
            site.routes.push_back(std::move(next));
            // The pointer into routes is taken only after push_back and is replaced at the next
            // route, so it never outlives a reallocation of the vector.
            route = &site.routes.back();
            inHeaders = true;
            continue;
        }
        // Before the first "== " line only "!" settings count, and every other line is skipped as
        // a comment. Each substr offset is the length of its prefix, space included: "!key-phrases
        // " is 13 characters.
        if (route == nullptr) {
            if (line.rfind("!key-phrases ", 0) == 0)
                site.keyPhrases = SplitBar(line.substr(13));
            else if (line.rfind("!error-phrases ", 0) == 0)
                site.errorPhrases = SplitBar(line.substr(15));
            else if (line.rfind("!max-page-weight ", 0) == 0)
                site.maxPageWeight = std::stoll(line.substr(17));
            else if (line.rfind("!blocked ", 0) == 0)
                site.blocked = SplitBar(line.substr(9));
            else if (line.rfind("!limit-links-out ", 0) == 0)
                site.limitLinksOut = std::stoi(line.substr(17));
            else if (line.rfind("!budgets ", 0) == 0) {
                std::stringstream words(line.substr(9));
                // Zero-initialised, so a missing third number leaves 0 rather than garbage.
                std::array<int32_t, 3> budgets{};
                words >> budgets[0] >> budgets[1] >> budgets[2];
                site.budgets = budgets;
            } else if (line == "!mode page")
                site.checkPageOnly = true;
            else if (line == "!tls")
                site.tls = true;
            else if (line.rfind("!download-ms ", 0) == 0) {
                std::stringstream words(line.substr(13));
                std::string path;
                uint32_t ms = 0;
                words >> path >> ms;
                // Kept by path here; CheckSite turns each path into the address the fetcher looks
                // up.
                site.addedDownloadMs[path] = ms;
            }
            continue; // comments
        }
        // Header lines count only straight after the "== " line. The name ends at the first colon
        // and the value starts two characters later: "+ Cache-Control: no-store" gives
        // ("Cache-Control", "no-store").
        if (inHeaders && line.rfind("+ ", 0) == 0) {
            size_t colon = line.find(':');
            route->headers.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
            continue;
        }
        // The first line that is not a header ends the headers, so a later "+ " line belongs to
        // the body.
        inHeaders = false;
        if (line.rfind("%repeat ", 0) == 0) {
            // "%repeat N TEXT": N lines of TEXT, each "#" in it replaced by the line's number.
            std::stringstream words(line.substr(8));
            int count = 0;
            words >> count;
            std::string text;
            std::getline(words >> std::ws, text);
            for (int i = 1; i <= count; ++i) {
                std::string copy = text;
                for (size_t at = copy.find('#'); at != std::string::npos; at = copy.find('#', at + 1))
                    copy.replace(at, 1, std::to_string(i)), at += std::to_string(i).size() - 1;
                route->body += copy + "\n";
            }
            continue;
        }
        if (line.rfind("%pad ", 0) == 0) {
            // "%pad N TEXT": lines of TEXT until N more bytes.
            std::stringstream words(line.substr(5));
            size_t count = 0;
            words >> count;
            std::string text;
            std::getline(words >> std::ws, text);
            // Each line adds text.size() + 1 bytes, and the loop stops once at least N are added.
            // "%pad 10 abcd" adds two 5-byte lines, "%pad 7 abcd" also two, and "%pad 0 ..." adds
            // none.
            for (size_t added = 0; added < count; added += text.size() + 1)
                route->body += text + "\n";
            continue;
        }
        // Every body line, the last included, gets "\n", so a text body always ends with a
        // newline.
        route->body += line + "\n";
    }
    finish();
    return site;
}

std::vector<RuleRow> ReadRuleManifest()
{
    std::vector<RuleRow> rows;
    std::stringstream in(ReadText(kRuleBaseData + "/rules.manifest"));
    // Blank and "#" lines are counted as well, so lineNumber is the row's own line in the manifest
    // file.
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream fields(line);
        RuleRow row;
        // Fields fill in order, so a row with fewer than four words leaves expect empty and is
        // dropped below.
        fields >> row.ruleId >> row.site >> row.page >> row.expect;
        row.lineNumber = number;
        if (!row.expect.empty())
            rows.push_back(std::move(row));
    }
    return rows;
}

CPageHeaders& FixtureFetcher::DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits)
{
    HeadlessFetcher::DownloadPage(out, page, bits);
    // The lookup key is the page's full address, which is how CheckSite fills addedMs. Pages not
    // listed keep their measured time.
    if (auto added = addedMs.find(std::string(page.GetUrl().view())); added != addedMs.end())
        out.downloadTime += added->second;
    return out;
}

void RuleBaseTest::SetUp()
{
    // The base fixture is set up first, so the settings below override what it leaves.
    RunnerTest::SetUp();
    Prefs().schemasFolder = QV_BUILD_INSTALL_FOLDER "Schemas/";
    Prefs().schemasLocation = 1;
    MarkupParserSetup setup;
    setup.program = QV_SGML_PROGRAM;
    SetMarkupParserSetup(setup);
    // The previous client is kept in m_whois so TearDown can put it back.
    m_whois = SetWhoisClient(std::make_shared<CWhoisClient>(std::vector<WhoisServer>{}));
    m_server = std::make_unique<LoopbackServer>();
    HttpSessionOptions session;
    session.userAgent = GetGlobalPrefs().GetUserAgent(-1);
    // The fetcher must open its session before it becomes the browser, and an ASSERT failure ends
    // SetUp there.
    session.caBundlePath = GetTestCertificates().caFile; // the HTTPS sites' throw-away CA
    ASSERT_TRUE(m_fetcher.OpenSession(session));
    SetBrowser(&m_fetcher);
    InstallScanHooks();
    SetResourceGuardHook([](int) { return 0u; });
    InstallCheckerHooks();
    InstallRuleSetHooks();
    InstallRuleRunnerHooks();
    Prefs().pageTimeout = 2000;
    // Read after SetUp's own settings so CheckSite can restore these values for a site without
    // "!budgets", because each CheckSite overwrites them.
    m_defaultBudgets = {Prefs().maxBodySize, Prefs().maxModelElements, Prefs().maxCssTerms};
}

void RuleBaseTest::TearDown()
{
    // The steps undo SetUp in reverse, and the base TearDown runs last.
    SetResourceGuardHook({});
    SetBrowser(&m_browser);
    m_server.reset();
    SetWhoisClient(m_whois);
    SetMarkupParserSetup(MarkupParserSetup{QV_SGML_PROGRAM});
    RunnerTest::TearDown();
}

void RuleBaseTest::LoadShippedRules()
{
    // Clearing first ensures no rule left by an earlier load or test survives the reload.
    GetRuleSet().Clear();
    Prefs().ruleFile = kShippedRuleFile;
    Prefs().rulesLocation = 1;
    GetRuleSet().Init();
    GetRuleSet().ResetRules(false);
}

void RuleBaseTest::CheckSite(const FixtureSite& site)
{
    Prefs().seoKeywordList.SetItems(site.keyPhrases);
    Prefs().errorKeywordList.SetItems(site.errorPhrases);
    Prefs().maxPageWeight = static_cast<int32_t>(site.maxPageWeight);
    std::vector<std::string> blocked;
    for (const std::string& path : site.blocked)
        blocked.push_back(SiteUrl(path));
    Prefs().blockedUrlList.SetItems(blocked);
    Prefs().limitLinksOut = site.limitLinksOut;
    std::array<int32_t, 3> budgets = site.budgets.value_or(m_defaultBudgets);
    Prefs().maxBodySize = budgets[0];
    Prefs().maxModelElements = budgets[1];
    Prefs().maxCssTerms = budgets[2];
    // The rules are reloaded only after the settings of this site are in place.
    LoadShippedRules();
    m_server->Clear();
    // Each site is served alone: a path of an earlier site (its robots.txt, say) is not found here.
    for (const auto& [host, path] : m_served)
        m_server->RemoveRoute(host, path);
    m_served.clear();
    // The server is rebuilt only when the site's TLS mode differs. A new server can listen on
    // another port, which is why every SiteUrl call below comes after this.
    if (site.tls != m_server->IsTls()) {
        m_server.reset();
        m_server = site.tls ? std::make_unique<LoopbackServer>(GetTestCertificates().good)
                            : std::make_unique<LoopbackServer>();
    }
    m_fetcher.addedMs.clear();
    for (const auto& [path, ms] : site.addedDownloadMs)
        m_fetcher.addedMs[SiteUrl(path)] = ms;
    // "//host/path" is a path on another host; "PORT" in a body is the server's port.
    std::string start = SiteUrl("/");
    std::string port = start.substr(start.rfind(':') + 1);
    port.pop_back();
    for (const SiteRoute& route : site.routes) {
        std::string host = kSiteHost;
        std::string path = route.path;
        // "//other.localhost/x.js" is served by host "other.localhost" at path "/x.js"; any other
        // path goes to kSiteHost.
        if (path.rfind("//", 0) == 0) {
            size_t slash = path.find('/', 2);
            host = path.substr(2, slash - 2);
            path = path.substr(slash);
        }
        LoopbackResponse response;
        if (route.hang)
            response.action = LoopbackResponse::Action::Hang;
        response.status = route.status;
        // Only status 200 gets "OK"; every other status gets the reason "Status".
        response.reason = route.status == 200 ? "OK" : "Status";
        // An empty type or "-" sends no Content-Type header at all.
        if (!route.type.empty() && route.type != "-")
            response.headers.push_back({"Content-Type", route.type});
        for (const auto& header : route.headers)
            response.headers.push_back(header);
        response.body = route.body;
        // The search resumes where the port was written, and the digits contain no "PORT", so
        // every placeholder is replaced once.
        for (size_t at = response.body.find("PORT"); at != std::string::npos; at = response.body.find("PORT", at))
            response.body.replace(at, 4, port);
        m_server->SetRoute(host, path, response);
        m_served.emplace_back(host, path);
    }
    m_runState.Set(kRunChecking);
    // The crawl starts at the first route's path, or at "/" for a site without routes, while the
    // run state says checking.
    CCrawler(SiteUrl(site.routes.empty() ? "/" : site.routes.front().path))
        .Crawl(site.checkPageOnly ? CrawlCheckPage : CrawlCheckSite);
    m_runState.Set(kRunIdle);
}

} // namespace checking_test
