// The rule runner over the generated site with the shipped rule base (the test rules while none is
// shipped): every expression of the rules compiles and selects node-sets, no rule is broken over
// the whole site, and the runner's optimisations leave every result as it is.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "GeneratedSite.h"
#include "RunnerRules.h"
#include "RunnerTestSupport.h"
#include "checking/Validator.h"
#include "crawl/CrawlModePlan.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace checking_test;

namespace {

constexpr char kHost[] = "site.test";

// The "{...}" expressions of a detail text.
std::vector<std::string> DetailExpressions(const std::string& detail)
{
    std::vector<std::string> expressions;
    for (size_t open = detail.find('{'); open != std::string::npos; open = detail.find('{', open)) {
        size_t close = detail.find('}', open + 1);
        if (close == std::string::npos)
            break;
        std::string expression = detail.substr(open + 1, close - open - 1);
        expressions.push_back(expression.starts_with('#') ? expression.substr(1) : expression);
        open = close + 1;
    }
    return expressions;
}

class RunnerSiteTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        m_shipped = LoadRunnerRules(QV_BUILD_INSTALL_FOLDER, QV_TEST_DATA_DIR);
        ASSERT_NE(GetRuleSet().GetRuleCount(), 0u);
        m_pages = GenerateSitePages();
    }
    void TearDown() override
    {
        SetBrowser(nullptr);
        RunnerTest::TearDown();
    }

    // A fresh web holding the generated site; the pages in generated order.
    std::vector<CPage*> EnterSite()
    {
        DestroyWeb();
        CreateWeb();
        m_siteBrowser = std::make_unique<GeneratedSiteBrowser>(kHost, m_folder.Path().string());
        SetBrowser(m_siteBrowser.get());
        GetRuleSet().ResetRules(false);
        return EnterGeneratedSite(m_pages, *m_siteBrowser, m_folder.Path().string());
    }
    // Checks the first count pages during a whole-site traverse (one of them answered 404), then
    // the site-wide rules; the results as text.
    std::string CheckSite(size_t count)
    {
        std::vector<CPage*> pages = EnterSite();
        pages[7]->GetHeaders().status = HttpNotFound;
        GetWeb().SetTraverseKind(TraverseFull);
        for (size_t i = 0; i < count; ++i) {
            CValidator root;
            root.CheckPage(*pages[i]);
        }
        GetWeb().SetTraverseKind(TraverseNone);
        CValidator root;
        root.CheckGlobalRules(*pages[0], CrawlCheckSite);
        return Results();
    }
    // Every page's issues, and every rule's count and range results.
    static std::string Results()
    {
        std::ostringstream out;
        GetWeb().ForEachPage([&out](CPage& page) {
            out << page.GetUrl().str() << ' ' << page.GetStatus() << '\n';
            for (const IssueTuple& issue : IssuesOf(page)) {
                out << "  " << std::get<0>(issue) << " [" << std::get<3>(issue) << "]";
                for (const IssuePosition& position : std::get<1>(issue))
                    out << " (" << position.line << "," << position.column << ")";
                for (const std::string& detail : std::get<2>(issue))
                    out << " | " << detail;
                out << '\n';
            }
        });
        for (const auto& [id, rule] : GetRuleSet().GetRules()) {
            out << id << ' ' << rule->pageCount;
            for (const CPage* page : rule->GetRangeResults())
                out << ' ' << (page != nullptr ? page->GetUrl().str() : "-");
            out << '\n';
        }
        return out.str();
    }

    bool m_shipped = false;
    std::vector<GeneratedPage> m_pages;
    TempDir m_folder;
    std::unique_ptr<GeneratedSiteBrowser> m_siteBrowser;
};

} // namespace

TEST_F(RunnerSiteTest, EveryExpressionOfTheRulesCompilesAndSelectsNodeSets)
{
    SCOPED_TRACE(m_shipped ? "the shipped rules" : "the test rules");
    std::vector<CPage*> pages = EnterSite();
    CValidator root;
    root.ParsePage(*pages[1]);
    root.AddIssuesElement();
    XmlNode document = root.GetModel().Document();
    auto compiles = [](const std::string& expr) {
        std::string error;
        return CXPathQuery::Compile(expr, error).has_value();
    };
    for (const auto& [id, rule] : GetRuleSet().GetRules()) {
        for (int item = 1; item <= static_cast<int>(std::max<size_t>(rule->GetRangeSize(), 1)); ++item) {
            for (const std::string& expr : DetailExpressions(rule->FormatDetail(item)))
                EXPECT_TRUE(compiles(expr)) << id << ": " << expr;
            if (rule->kind == RuleKindParser)
                continue;
            std::string error;
            std::optional<CXPathQuery> query = CXPathQuery::Compile(rule->FormatPredicate(item), error);
            ASSERT_TRUE(query) << id << ": " << error;
            EXPECT_TRUE(query->Select(document, {}, error)) << id << ": " << error;
        }
    }
    for (const ParseLinkRecord& record : GetRuleSet().GetParseLinks()) {
        EXPECT_TRUE(compiles(record.nodePath)) << record.nodePath;
        EXPECT_TRUE(compiles(record.valueExpr)) << record.valueExpr;
    }
}

TEST_F(RunnerSiteTest, NoRuleIsBrokenOverTheWholeSite)
{
    LogCapture log(LOG_ERRORS);
    std::string results = CheckSite(m_pages.size());
    std::string text = log.Read();
    EXPECT_EQ(text.find("the XPath"), std::string::npos) << text;
    // The rules found something: the site is not a trivial case.
    EXPECT_GT(GetRuleRunStats().selections, 0u);
    EXPECT_NE(results.find("  "), std::string::npos);
}

TEST_F(RunnerSiteTest, TheOptimisationsLeaveEveryResultAsItIs)
{
    SetRuleRunnerOptions({.skipDecided = false, .nameCheck = false, .rewriteSteps = false});
    GetRuleRunStats() = {};
    std::string plain = CheckSite(10);
    RuleRunStats plainStats = GetRuleRunStats();
    SetRuleRunnerOptions({});
    GetRuleRunStats() = {};
    std::string optimised = CheckSite(10);
    RuleRunStats optimisedStats = GetRuleRunStats();

    EXPECT_EQ(optimised, plain);
    // Both runs decided the same evaluations; the optimised one left some to the name check
    // and the rules' own state.
    EXPECT_EQ(optimisedStats.evaluations, plainStats.evaluations);
    EXPECT_EQ(plainStats.nameChecks + plainStats.skips, 0u);
    EXPECT_GT(optimisedStats.nameChecks, 0u);
    EXPECT_GT(optimisedStats.skips, 0u);
    EXPECT_LT(optimisedStats.selections, plainStats.selections);
}
