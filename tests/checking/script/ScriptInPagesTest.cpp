// Scripts in checked pages: inline scripts reach the script checker through the markup checker,
// and a crawl of a loopback site checks both a page's inline script and a script file. These run
// with the program's own checkers (not the tests' mirroring one); a case that needs a part the
// build does not hold yet (the markup checker, or a rule runner that evaluates predicates) says
// so and is skipped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../ValidatorTestSupport.h"
#include "checking/Whois.h"
#include "foundation/DebugLog.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/scan/ParseFile.h"
#include "support/LoopbackServer.h"

using namespace checking_test;

namespace {

constexpr char kHost[] = "www.qtest.localhost";

// An HTML 4 page whose inline script (handed over from page line 4) has an error on its third
// line, page line 6, and which links the script file.
const char kPage[] = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
                     "<html><head><title>Scripts</title>\n"
                     "<script type=\"text/javascript\" src=\"s.js\"></script>\n"
                     "<script type=\"text/javascript\"><!--\n"
                     "var a = 1;\n"
                     "x = a +;\n"
                     "//--></script>\n"
                     "</head><body><p><a href=\"s.js\">script</a></p></body></html>\n";
constexpr int32_t kInlineErrorLine = 6;
// A script file with an error on line 3.
const char kScriptFile[] = "function f() {\n  return 1;\n  y = ;\n}\n";
constexpr int32_t kFileErrorLine = 3;

class ScriptInPagesTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        // The program's checkers in place of the mirroring one (which comes back after the test).
        RegisterChecker("html", nullptr);
        RegisterCheckers();
    }

    static bool HasMarkupChecker() { return FindChecker("html") != nullptr; }

    // Two rules: one that every page model satisfies, and one for script errors.
    void MakeRules()
    {
        m_probe = &MakeRule("ScriptProbe");
        m_probe->predicate = "/doc";
        m_rule = &MakeRule("ScriptSyntaxError");
        m_rule->predicate = "//wsx-script//wsx-error";
    }
    // The positions of the rule's issue on the page; none without one.
    static std::vector<IssuePosition> IssuePositions(const CPage* page, const CRule* rule)
    {
        if (page != nullptr)
            for (const CIssue& issue : page->GetIssues())
                if (issue.rule == rule)
                    return issue.positions;
        return {};
    }
    bool RulesRan(const CPage* page) const { return !IssuePositions(page, m_probe).empty(); }
    // Whether the log holds the script checker's line of the error.
    bool LoggedError(const std::string& url, int32_t line) const
    {
        return ReadLog().find("JavaScript parse error (" + url + " line " + std::to_string(line) + ")") !=
               std::string::npos;
    }

    // A crawl of the site on the loopback server with the real fetcher and link extractor.
    void CrawlSite()
    {
        m_whois = SetWhoisClient(std::make_shared<CWhoisClient>(std::vector<WhoisServer>{}));
        m_server = std::make_unique<LoopbackServer>();
        ASSERT_TRUE(m_fetcher.Init());
        SetBrowser(&m_fetcher);
        InstallScanHooks();
        Prefs().pageTimeout = 2000;
        SetResourceGuardHook([](int) { return 0u; });
        RulesHooks rules;
        rules.resetRules = [](int) {};
        rules.checkGlobalRules = [](CPage&, int) {};
        SetRulesHooks(std::move(rules));
        Serve("/", "text/html", kPage);
        Serve("/s.js", "application/javascript", kScriptFile);
        EnableLogging(LOG_ERRORS);
        m_runState.Set(kRunChecking);
        CCrawler(Url("/")).Crawl(CrawlCheckSite);
    }
    void TearDown() override
    {
        if (m_server) {
            SetRulesHooks({});
            SetResourceGuardHook({});
        }
        ValidatorTest::TearDown();
        if (m_server) {
            m_server.reset();
            SetWhoisClient(m_whois);
        }
    }

    void Serve(const std::string& path, const std::string& type, const std::string& body)
    {
        LoopbackResponse response;
        response.headers = {{"Content-Type", type}};
        response.body = body;
        m_server->SetRoute(kHost, path, response);
    }
    std::string Url(const std::string& path) const { return m_server->Url(kHost, path); }

    CRule* m_probe = nullptr;
    CRule* m_rule = nullptr;
    std::unique_ptr<LoopbackServer> m_server;
    HeadlessFetcher m_fetcher;
    std::shared_ptr<CWhoisClient> m_whois;
};

} // namespace

// The markup checker hands the text of a script element to the script checker at the element's
// line: the error lands on its page line.
TEST_F(ScriptInPagesTest, InlineScriptErrorLandsOnItsPageLine)
{
    if (!HasMarkupChecker())
        GTEST_SKIP() << "no markup checker (\"html\") is registered in this build";
    CPage* page = CheckedStart("http://h.test/");
    WriteDownload(*page, kPage);
    CValidator root;
    root.ParsePage(*page);
    std::vector<XmlNode> errors = Select(root, "//wsx-script//wsx-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Attr(errors[0], "wsx-line"), std::to_string(kInlineErrorLine));
    EXPECT_EQ(TextContent(errors[0]), "parse error");
}

// The path qcrawl takes: a crawl checks the script file as a page of its own.
TEST_F(ScriptInPagesTest, CrawlChecksAScriptFile)
{
    MakeRules();
    CrawlSite();
    CPage* file = PageAt(Url("/s.js"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetStatus(), HttpOk);
    EXPECT_TRUE(LoggedError(Url("/s.js"), kFileErrorLine)) << ReadLog();
    if (!RulesRan(file))
        GTEST_SKIP() << "the rule runner does not evaluate rule predicates in this build";
    EXPECT_EQ(IssuePositions(file, m_rule), (std::vector<IssuePosition>{{kFileErrorLine, 1}}));
}

TEST_F(ScriptInPagesTest, CrawlChecksAnInlineScript)
{
    if (!HasMarkupChecker())
        GTEST_SKIP() << "no markup checker (\"html\") is registered in this build";
    MakeRules();
    CrawlSite();
    CPage* page = PageAt(Url("/"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(LoggedError(Url("/"), kInlineErrorLine)) << ReadLog();
    if (!RulesRan(page))
        GTEST_SKIP() << "the rule runner does not evaluate rule predicates in this build";
    EXPECT_EQ(IssuePositions(page, m_rule), (std::vector<IssuePosition>{{kInlineErrorLine, 1}}));
}
