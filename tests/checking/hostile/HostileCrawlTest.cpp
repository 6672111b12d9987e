// A whole crawl of the hostile site (HostileSite.h) over the loopback server, by the real fetcher,
// link extractor and robots.txt reader, with the real rule base and the real page check (the
// page model and every registered checker): every address ends with a clear status, the crawl
// finishes on its own within a bound, nothing is injected into a request, no local file is
// opened, and the texts the pages gave are valid UTF-8 without control characters. Then the
// table of pages that a budget bounds (a huge body, model and style sheet) and of files that
// must not be waited on (FIFOs as page files and as a template), crawled under a memory limit.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "hostile/HostileSite.h"
#include "checking/CheckerRegistry.h"
#include "checking/HtmlValidator.h"
#include "checking/RuleSet.h"
#include "checking/Whois.h"
#include "crawl/CrawlClasses.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/HttpStatus.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/scan/ParseFile.h"
#include "checking/Rule.h"
#include "checking/RuleRunner.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/TemplateFile.h"
#include "foundation/XmlDoc.h"
#include "foundation/Utf8.h"
#include "platform/RegularFile.h"
#include "platform/Url.h"
#include "support/MemoryLimit.h"
#include "support/SettingsSandbox.h"
#include "support/XmlTestSupport.h"

using namespace hostile_site;
using namespace std::chrono_literals;

QV_XML_LAYER_ENVIRONMENT();

namespace {

// Far beyond what the crawl needs (a few page time-outs); only a hang reaches it.
constexpr auto kCrawlBound = 150s;

// True when the text is valid UTF-8 without C0 control characters (tabs aside) or DEL.
bool IsCleanText(std::string_view text)
{
    return IsValidUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
               auto b = static_cast<unsigned char>(c);
               return (b < 0x20 && b != '\t') || b == 0x7F;
           });
}

// Watches one file for being opened or read (inotify), from construction on.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Watching() const { return m_fd >= 0 && m_watch >= 0; }
    // Whether an open or read was seen since construction.
    bool Touched() const
    {
        alignas(inotify_event) char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// Asks the crawl to stop when the bound passes first; the test then fails.
class Watchdog {
public:
    Watchdog(CRunState& runState, std::chrono::seconds bound)
        : m_thread([this, &runState, bound] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, bound, [this] { return m_finished; })) {
                  m_fired = true;
                  runState.RequestStop();
              }
          })
    {}
    ~Watchdog() { Finish(); }
    void Finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Fired() const { return m_fired; }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

// The real fetcher, whose page file of one address is a FIFO before the download (the fetcher's
// write must not wait for a reader) and of another becomes one after it (the link extractor's
// and the checkers' reads must not wait for a writer).
class FifoFetcher : public HeadlessFetcher {
public:
    std::string fifoBefore; // addresses
    std::string fifoAfter;

    // Its FIFOs are made around its own download of a page: no page is fetched ahead elsewhere.
    bool CanFetchAhead() const override { return false; }
    std::string GetPageFileName(const CPage& page) override
    {
        std::string path = HeadlessFetcher::GetPageFileName(page);
        if (page.GetUrl().view() == fifoBefore && !m_madeBefore)
            m_madeBefore = ::mkfifo(path.c_str(), 0600) == 0;
        return path;
    }
    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits) override
    {
        HeadlessFetcher::DownloadPage(out, page, bits);
        if (page.GetUrl().view() == fifoAfter) {
            std::string path = HeadlessFetcher::GetPageFileName(page);
            ::unlink(path.c_str());
            ::mkfifo(path.c_str(), 0600);
        }
        return out;
    }

private:
    bool m_madeBefore = false;
};

class HostileCrawlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_installedRunState = std::make_unique<CScopedRunState>(m_runState);
        m_runState.Set(kRunIdle);
        RegisterCrawlClasses();
        RegisterRuleSetClasses();
        CreateGlobalPrefs();
        CPrefs& prefs = GetGlobalPrefs();
        prefs.saveAtEnd = false;
        prefs.pageDelay = 0;
        prefs.pageTimeout = kPageTimeoutMs;
        // The sandbox moved the install folder away: the rule base comes from the build tree.
        prefs.rulesFolder = QV_BUILD_INSTALL_FOLDER "Rules/";
        prefs.ruleFile = prefs.rulesFolder + "current.ruleset";
        GetRuleSet().Init();
        CreateWeb();
        InstallRuleSetHooks();
        SetResourceGuardHook([](int) { return 0u; });
        InstallPageChecks();
        ThumbnailHooks thumbnails;
        thumbnails.saveThumbnail = [](CPage&) {};
        thumbnails.thumbnailFileExists = [](const CPage&) { return false; };
        SetThumbnailHooks(std::move(thumbnails));
        ASSERT_TRUE(m_fetcher.Init());
        SetBrowser(&m_fetcher);
        InstallScanHooks();
    }
    void TearDown() override
    {
        m_runState.Set(kRunExiting);
        SetBrowser(nullptr);
        DestroyWeb();
        GetRuleSet().Clear();
        SetCheckingHooks({});
        SetThumbnailHooks({});
        SetParseFileHook({});
        SetRobotsTxtHook({});
        SetResourceGuardHook({});
        DestroyGlobalPrefs();
        m_installedRunState.reset();
        SetWhoisClient(m_whois);
    }

    // The page check behind the crawl: every registered checker over the pages of the main site
    // (no WHOIS server is asked); the pages it checked and the issues the crawl raises are kept.
    void InstallPageChecks()
    {
        m_whois = SetWhoisClient(std::make_shared<CWhoisClient>(std::vector<WhoisServer>{}));
        RegisterCheckers();
        InstallCheckerHooks();
        InstallRuleRunnerHooks();
        CheckingHooks checking = GetCheckingHooks();
        checking.checkPage = [this, check = checking.checkPage](CPage& page) {
            check(page);
            std::lock_guard lock(m_checkedMutex);
            m_checked.insert(page.GetUrl().str());
        };
        checking.addPageIssue = [this, add = checking.addPageIssue](std::string_view rule, CPage& page, int32_t line,
                                                                    int32_t column) {
            m_issues.emplace_back(std::string(rule), page.GetUrl().str());
            add(rule, page, line, column);
        };
        SetCheckingHooks(std::move(checking));
    }

    std::string Url(std::string_view path) const { return m_server.Url(kHost, path); }

    // The pages of the web by address (several pages of one address all count).
    std::multimap<std::string, CPage*> Pages() const
    {
        std::multimap<std::string, CPage*> pages;
        GetWeb().ForEachPage([&](CPage& page) { pages.emplace(page.GetUrl().str(), &page); });
        return pages;
    }

    SettingsSandbox m_sandbox;
    CRunState m_runState;
    std::unique_ptr<CScopedRunState> m_installedRunState;
    FifoFetcher m_fetcher;
    LoopbackServer m_server;
    std::shared_ptr<CWhoisClient> m_whois;
    std::mutex m_checkedMutex;
    std::set<std::string> m_checked; // addresses of the pages the page check finished
    std::vector<std::pair<std::string, std::string>> m_issues; // rule id, page address
};

} // namespace

TEST_F(HostileCrawlTest, EveryAddressEndsWithAClearStatusAndNothingEscapes)
{
    std::string canary = m_sandbox.Dir().Write("canary.txt", "never read");
    OpenWatch canaryWatch(canary);
    ASSERT_TRUE(canaryWatch.Watching());
    HostileSite site(canary);
    site.ServeOn(m_server);

    m_runState.Set(kRunChecking);
    Watchdog watchdog(m_runState, kCrawlBound);
    CCrawler(Url(HostileSite::kStartPath)).Crawl(CrawlCheckSite);
    watchdog.Finish();
    ASSERT_FALSE(watchdog.Fired()) << "the crawl did not end within the bound";

    // Each address of the table: one page at most, with one of its statuses.
    std::multimap<std::string, CPage*> pages = Pages();
    for (const HostileAddress& address : site.Addresses()) {
        SCOPED_TRACE(address.path + ": " + address.behaviour);
        size_t count = pages.count(Url(address.path));
        EXPECT_LE(count, 1u);
        if (address.mustExist) {
            ASSERT_EQ(count, 1u);
        }
        if (count == 1) {
            int32_t status = pages.find(Url(address.path))->second->GetStatus();
            // A page answered 200 whose check raised issues of the rule base is marked so.
            if (status == HttpMarkupErrors)
                status = 200;
            EXPECT_NE(std::find(address.statuses.begin(), address.statuses.end(), status), address.statuses.end())
                << "status " << status;
        }
    }
    // The page check went through the deep, garbled and cut pages and came back.
    for (const char* path : {"/", "/deep.html", "/garbled.html", "/huge-href.html", "/inject.html"})
        EXPECT_EQ(m_checked.count(Url(path)), 1u) << path;

    // The endless body keeps what was read before the time-out.
    EXPECT_GT(pages.find(Url("/endless-body"))->second->GetHeaders().bytesRead, 0u);

    // Every page was visited and holds only clean texts; no page is a local file.
    for (const auto& [url, page] : pages) {
        SCOPED_TRACE(url.substr(0, 200));
        EXPECT_NE(page->GetStatus(), HttpNotVisited);
        EXPECT_TRUE(IsCleanText(url));
        EXPECT_TRUE(url.starts_with(Url("/")));
        EXPECT_TRUE(IsCleanText(page->GetTitle().view())) << page->GetTitle().str();
        for (const auto& link : page->GetOutgoingLinks()) {
            EXPECT_TRUE(IsCleanText(link->GetAbsoluteUrl().view()));
            EXPECT_LE(link->GetAbsoluteUrl().size(), kMaxUrlLength);
        }
    }
    // The garbled title is repaired, not cut at its NUL byte.
    std::string title = pages.find(Url("/garbled.html"))->second->GetTitle().str();
    EXPECT_NE(title.find("bled"), std::string::npos) << title;
    EXPECT_NE(title.find("itle"), std::string::npos) << title;

    // The 5 MB address stays a link of its page (cut to the longest address), never fetched.
    const CPage* huge = pages.find(Url("/huge-href.html"))->second;
    auto hugeLink = std::find_if(huge->GetOutgoingLinks().begin(), huge->GetOutgoingLinks().end(),
                                 [](const auto& link) { return link->GetWrittenUrl().view().starts_with("/huge/"); });
    ASSERT_NE(hugeLink, huge->GetOutgoingLinks().end());
    EXPECT_EQ((*hugeLink)->GetProtocol(), ProtocolOther);
    EXPECT_EQ((*hugeLink)->GetTargetPage(), nullptr);

    // What the server was asked: no raw line break, no injected header, nothing huge, nothing
    // robots.txt excludes, and one GET of the reset address (no retry storm).
    size_t resets = 0;
    for (const RecordedRequest& request : m_server.Requests()) {
        SCOPED_TRACE(request.target.substr(0, 200));
        EXPECT_EQ(request.target.find_first_of(std::string("\r\n \t\0", 5)), std::string::npos);
        EXPECT_EQ(request.Header("X-Injected"), std::nullopt);
        EXPECT_LE(request.target.size(), kMaxUrlLength);
        EXPECT_NE(request.target, HostileSite::kExcludedPath);
        resets += request.RequestLine() == "GET /reset HTTP/1.1" ? 1 : 0;
    }
    EXPECT_EQ(resets, 1u);
    EXPECT_EQ(std::count(m_issues.begin(), m_issues.end(),
                         std::pair<std::string, std::string>("ErrCrawlBlockedByRobotsTxt", Url("/"))),
              1);

    // Neither the links nor the redirects to local files opened one.
    EXPECT_FALSE(canaryWatch.Touched());
}

namespace {

// The page's issue of a rule; null when it has none.
const CIssue* IssueOf(const CPage& page, std::string_view ruleId)
{
    for (const CIssue& issue : page.GetIssues())
        if (const auto* rule = dynamic_cast<const CRule*>(issue.rule); rule != nullptr && rule->ruleId == ruleId)
            return &issue;
    return nullptr;
}

std::string Details(const CIssue* issue)
{
    std::string text;
    if (issue != nullptr)
        for (const std::string& detail : issue->details)
            text += detail + "\n";
    return text;
}

// The peak memory the budget crawl may reach: one page at a time with the default budgets
// (a 32 MB body with its decoded copies and the parser's event stream of at most 64 MB, a model
// of 200,000 elements), the program and the site's own model; a sanitizer build keeps freed
// memory in quarantine and a shadow of every byte.
constexpr uint64_t kBudgetCrawlPeak = (kSanitizedMemory ? 2048ull : 768ull) << 20;
// What the child's address space may grow to; only a runaway reaches it.
constexpr uint64_t kBudgetCrawlAddressSpace = 8ull << 30;
// The parser program's time for one page: far beyond what a loaded machine needs for the page of a
// million elements (a few seconds alone), within the test's own time limit.
constexpr uint32_t kParserTimeLimitMs = 200000;

} // namespace

// Pages that a budget bounds and files that must not be waited on, with the default budgets. Each
// row ends with its issue or error, and the crawl goes on to the calm page linked after them all.
// The crawl runs in a child process under an address-space limit, and its peak memory is held to
// what one page's budgets cost, far below what the pages would make without them (a 64 MB body,
// a model of a million elements by either markup parser, a million style terms).
TEST_F(HostileCrawlTest, BudgetsBoundEachPageAndNothingWaitsOnAFifo)
{
    GetGlobalPrefs().pageTimeout = 120000; // the pages end by their size, never by the clock
    // The markup checker with its parser program and the catalogues of the build tree.
    GetGlobalPrefs().schemasFolder = QV_BUILD_INSTALL_FOLDER "Schemas/";
    GetGlobalPrefs().schemasLocation = 1;
    // The page of a million elements ends by the element budget, never by the parser's clock.
    MarkupParserSetup parser;
    parser.program = QV_SGML_PROGRAM;
    parser.timeLimitMs = kParserTimeLimitMs;
    SetMarkupParserSetup(parser);
    const int32_t bodyBudget = GetGlobalPrefs().maxBodySize;
    const std::string cssContentType = "text/css";

    LoopbackResponse body;
    body.action = LoopbackResponse::Action::Raw;
    body.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 67108864\r\n\r\n<html><body>\n";
    body.rawRepeat = "<p>" + std::string(1016, 'x') + "</p>\n"; // sent until the client goes
    // Without a document type the page takes the HTML5 parser; with one, the validating parser.
    std::string elements = "<html><head><title>elements</title></head><body>\n";
    elements.reserve(8u << 20);
    for (int i = 0; i < 1000000; ++i)
        elements += "<i></i>";
    elements += "\n</body></html>\n";
    const std::string elementsWithDtd = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n" + elements;
    std::string terms = "p { margin:";
    terms.reserve(5u << 20);
    for (int i = 0; i < 1000000; ++i)
        terms += " 1px";
    terms += " }\n";
    LoopbackResponse sheet = LoopbackResponse::Html(terms);
    sheet.headers = {{"Content-Type", cssContentType}};
    auto page = [](const std::string& title) {
        return LoopbackResponse::Html("<html><head><title>" + title + "</title></head><body><p>" + title +
                                      "</p></body></html>\n");
    };

    struct Row {
        std::string path;
        std::string what;
        LoopbackResponse response;
        int32_t status;       // 200 also stands for 1002 (issues of the rule base)
        std::string ruleId;   // the issue the row ends with; "" for none
        std::string detail;   // a part of the issue's detail
        bool checked;         // the page check ran over it
    };
    std::vector<Row> rows = {
        {"/body.html", "a 64 MB body", body, 200, "ErrPageTooLarge",
         "Only the first " + std::to_string(bodyBudget) + " bytes", true},
        {"/elements.html", "a page of 1,000,000 elements", LoopbackResponse::Html(elements), 200, "ErrPageCheckLimit",
         "MaxModelElements=200000", true},
        {"/elements-dtd.html", "the same page with a document type", LoopbackResponse::Html(elementsWithDtd), 200,
         "ErrPageCheckLimit", "MaxModelElements=200000", true},
        {"/terms.css", "a sheet of 1,000,000 terms", sheet, 200, "ErrPageCheckLimit", "MaxCssTerms=200000", true},
        {"/fifo-write.html", "a FIFO as the page file to write", page("write"), 500, "", "", false},
        {"/fifo-read.html", "a FIFO as the page file to read", page("read"), 200, "", "", true},
        {"/calm.html", "an ordinary page after them all", page("calm"), 200, "", "", true},
    };
    std::string links;
    for (const Row& row : rows)
        links += "<a href=\"" + row.path + "\">" + row.what + "</a>\n";
    m_server.SetRoute(kHost, "/", LoopbackResponse::Html("<html><head><title>budgets</title></head><body>\n" + links +
                                                         "</body></html>\n"));
    for (const Row& row : rows)
        m_server.SetRoute(kHost, row.path, row.response);
    m_fetcher.fifoBefore = Url("/fifo-write.html");
    m_fetcher.fifoAfter = Url("/fifo-read.html");
    // Map templates that are FIFOs, an HTML and an XSL one: reading them after the crawl ends
    // with an error naming them.
    std::string templates = m_sandbox.Dir() / "templates";
    std::filesystem::create_directories(templates);
    const std::string htmlTemplate = templates + "/Fifo.htm";
    const std::string xslTemplate = templates + "/Fifo.xsl";
    for (const std::string& fifo : {htmlTemplate, xslTemplate})
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    LimitedRun run = RunWithMemoryLimit(kBudgetCrawlAddressSpace, [&]() -> int {
        m_runState.Set(kRunChecking);
        Watchdog watchdog(m_runState, kCrawlBound);
        CCrawler(Url("/")).Crawl(CrawlCheckSite);
        watchdog.Finish();
        EXPECT_FALSE(watchdog.Fired()) << "the crawl did not end within the bound";
        m_runState.Set(kRunIdle);

        std::multimap<std::string, CPage*> pages = Pages();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.path + ": " + row.what);
            auto found = pages.find(Url(row.path));
            if (found == pages.end()) {
                ADD_FAILURE() << "no page";
                continue;
            }
            const CPage& crawled = *found->second;
            int32_t status = crawled.GetStatus() == HttpMarkupErrors ? 200 : crawled.GetStatus();
            EXPECT_EQ(status, row.status);
            EXPECT_EQ(m_checked.count(Url(row.path)), row.checked ? 1u : 0u);
            if (!row.ruleId.empty()) {
                const CIssue* issue = IssueOf(crawled, row.ruleId);
                EXPECT_NE(issue, nullptr) << row.ruleId;
                EXPECT_NE(Details(issue).find(row.detail), std::string::npos) << Details(issue);
            }
            for (const char* other : {"ErrPageTooLarge", "ErrPageCheckLimit"})
                if (row.ruleId != other) {
                    EXPECT_EQ(IssueOf(crawled, other), nullptr) << other;
                }
        }
        // The body was cut at the budget; the sheet's page kept the rule set it read.
        const CPage& cut = *pages.find(Url("/body.html"))->second;
        EXPECT_TRUE(cut.GetHeaders().bodyCut);
        EXPECT_EQ(cut.GetHeaders().bytesRead, static_cast<uint32_t>(bodyBudget));
        EXPECT_EQ(cut.GetHeaders().contentLength, 64u << 20);

        CTemplateFile html;
        EXPECT_FALSE(html.Open(htmlTemplate));
        EXPECT_EQ(errno, kNotRegularFileErrno);
        std::string error;
        uint32_t code = 0;
        try {
            CXmlDoc xsl;
            xsl.Load(xslTemplate, XmlSourceKind::Template);
        } catch (CError* e) {
            CErrorHolder held(e);
            error = e->GetText();
            code = e->GetCode();
        }
        EXPECT_NE(error.find(xslTemplate), std::string::npos) << error;
        EXPECT_EQ(code, ErrnoToSystemError(kNotRegularFileErrno));
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(run.status, 0) << "the child's failures are above";
    std::printf("[budgets] peak memory of the crawl: %llu MiB\n",
                static_cast<unsigned long long>(run.peakBytes >> 20));
    EXPECT_LT(run.peakBytes, kBudgetCrawlPeak);
}
