// Scripts in checked pages: inline scripts reach the script checker through the markup checker,
// and a crawl of a loopback site checks both a page's inline script and a script file. These run
// with the program's own checkers (not the tests' mirroring one); a case that needs a part the
// build does not hold yet (the markup checker, or a rule runner that evaluates predicates) says
// so and is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../HtmlTestSupport.h"
#include "../LoopbackCheckTest.h"
#include "foundation/DebugLog.h"

using namespace checking_test;

namespace {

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

// The program's checkers in place of the tests' mirroring one for "html" (which comes back after
// the test); whether the build has a markup checker.
bool UseProgramCheckers()
{
    RegisterChecker("html", nullptr);
    RegisterCheckers();
    UseBuiltMarkupParser();
    return FindChecker("html") != nullptr;
}

class ScriptInMarkupTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        m_markup = UseProgramCheckers();
    }

    bool m_markup = false;
};

class ScriptCrawlTest : public LoopbackCheckTest {
protected:
    void SetUp() override
    {
        LoopbackCheckTest::SetUp();
        m_markup = UseProgramCheckers();
        // Two rules: one that every page model satisfies, and one for script errors.
        m_probe = &MakeRule("ScriptProbe");
        m_probe->predicate = "/doc";
        m_rule = &MakeRule("ScriptSyntaxError");
        m_rule->predicate = "//wsx-script//wsx-error";
    }

    void CrawlSite()
    {
        Serve(kLoopbackHost, "/", "text/html", kPage);
        Serve(kLoopbackHost, "/s.js", "application/javascript", kScriptFile);
        EnableLogging(LOG_ERRORS);
        m_runState.Set(kRunChecking);
        CCrawler(Url("/")).Crawl(CrawlCheckSite);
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

    bool m_markup = false;
    CRule* m_probe = nullptr;
    CRule* m_rule = nullptr;
};

} // namespace

// The markup checker hands the text of a script element to the script checker at the element's
// line: the error lands on its page line.
TEST_F(ScriptInMarkupTest, InlineScriptErrorLandsOnItsPageLine)
{
    if (!m_markup)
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
TEST_F(ScriptCrawlTest, CrawlChecksAScriptFile)
{
    CrawlSite();
    CPage* file = PageAt(Url("/s.js"));
    ASSERT_NE(file, nullptr);
    // Fetched whole; a rule's issue on the page leaves its status alone.
    EXPECT_EQ(file->GetStatus(), HttpOk);
    EXPECT_TRUE(LoggedError(Url("/s.js"), kFileErrorLine)) << ReadLog();
    if (!RulesRan(file))
        GTEST_SKIP() << "the rule runner does not evaluate rule predicates in this build";
    EXPECT_EQ(IssuePositions(file, m_rule), (std::vector<IssuePosition>{{kFileErrorLine, 1}}));
}

TEST_F(ScriptCrawlTest, CrawlChecksAnInlineScript)
{
    if (!m_markup)
        GTEST_SKIP() << "no markup checker (\"html\") is registered in this build";
    CrawlSite();
    CPage* page = PageAt(Url("/"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(LoggedError(Url("/"), kInlineErrorLine)) << ReadLog();
    if (!RulesRan(page))
        GTEST_SKIP() << "the rule runner does not evaluate rule predicates in this build";
    EXPECT_EQ(IssuePositions(page, m_rule), (std::vector<IssuePosition>{{kInlineErrorLine, 1}}));
}
