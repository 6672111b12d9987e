// Issues in the page check: raised by checkers while parsing, moved onto the page, removed by a
// new check of the page (only what its previous check made), and mirrored into the model.
#include <gtest/gtest.h>

#include "ValidatorTestSupport.h"

using namespace checking_test;

namespace {

// Fixture for how issues move from checkers onto pages and into the model.
class PageIssuesTest : public ValidatorTest {
protected:
    CPage* Fetched(CPage* page, std::string_view body)
    {
        page->GetHeaders().status = HttpOk;
        page->GetHeaders().SetContentType("text/html");
        WriteDownload(*page, body);
        return page;
    }
    // Issues are matched by rule pointer, so a rule-less issue (null rule) is never counted.
    static size_t CountIssues(const CPage& page, const CRule& rule)
    {
        size_t count = 0;
        for (const CIssue& issue : page.GetIssues())
            count += issue.rule == &rule ? 1 : 0;
        return count;
    }
};

// A child for "text/css" that raises its rule at line 2 of its buffer, twice.
class RaisingChecker : public CValidator {
public:
    // Raises the same rule twice, at buffer positions 2:5 and 3:1, and ignores the buffer's
    // content.
    explicit RaisingChecker(CValidator& creator) : CValidator(creator) {}
    std::string GetKind() const override { return "css"; }
    void CheckBuffer(const char*, size_t, std::string_view) override
    {
        CIssue issue;
        issue.rule = s_rule;
        AddIssue(issue, 2, 5);
        AddIssue(issue, 3, 1);
    }
    // Set by the test before use; it is static because the checker is built by the registry, not
    // by the test.
    static inline CRule* s_rule = nullptr;
};

} // namespace

TEST_F(PageIssuesTest, CheckersRaiseOneIssuePerRuleOnThePageLines)
{
    CRule& rule = MakeRule("CssRule");
    RaisingChecker::s_rule = &rule;
    ScopedChecker css("css", [](CValidator& creator) { return std::make_unique<RaisingChecker>(creator); });
    CPage* start = Fetched(CheckedStart("http://h.test/"), Xhtml("<p>x</p>"));
    CPage* outside = Found(start, "http://other.test/");
    ASSERT_NE(outside, nullptr);
    outside->GetHeaders().status = HttpOk;

    struct Case {
        CPage* page;
        int32_t scope;
        int32_t status; // after the check
    };
    // The outside page under ScopeCheck and the start page under ScopeMap stay 200; only the start
    // page under ScopeCheck ends with HttpMarkupErrors.
    const Case cases[] = {{outside, ScopeCheck, HttpOk}, {start, ScopeMap, HttpOk}, {start, ScopeCheck, HttpMarkupErrors}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page->GetUrl().str() + " scope " + std::to_string(c.scope));
        Web().SetCrawlScope(c.scope);
        // Resets the status for each case, since a case can change it.
        c.page->GetHeaders().status = HttpOk;
        CValidator root;
        root.ParsePage(*c.page);
        // The style element must open under the document element for its line to place the buffer.
        root.SetCurrentNode(root.GetModel().DocumentElement());
        root.OpenElement("style", 10, 1, CTextAnalysis::kNotProse);
        root.CheckBuffer("p {}", 4, "text/css");
        ASSERT_EQ(root.GetPendingIssues().size(), 1u);
        // Both raises of one rule merge into one pending issue, keyed by the rule id.
        const CIssue& pending = root.GetPendingIssues().at("CssRule");
        EXPECT_EQ(pending.positions, (std::vector<IssuePosition>{{11, 5}, {12, 1}}));
        EXPECT_EQ(c.page->GetStatus(), c.status);
    }

    // The rules step takes them to the page, one count per issue.
    rule.pageCount = 0;
    // Clears the start page's issues so that only the issue moved by CheckRules is counted.
    start->GetIssues().clear();
    CValidator root;
    root.ParsePage(*start);
    root.SetCurrentNode(root.GetModel().DocumentElement());
    root.CheckBuffer("p {}", 4, "text/css");
    // CheckRules empties the pending issues and moves them to the page. The rule's page count
    // rises by one for the one issue, whatever its number of positions, and the issue is mirrored
    // under /doc/issues.
    root.CheckRules(RuleMode::Full);
    EXPECT_TRUE(root.GetPendingIssues().empty());
    ASSERT_EQ(start->GetIssues().size(), 1u);
    EXPECT_EQ(start->GetIssues()[0].positions.size(), 2u);
    EXPECT_EQ(rule.pageCount, 1u);
    EXPECT_EQ(root.GetModel().SelectNodes("/doc/issues/issue/rule[@ruleid='CssRule']").size(), 1u);
}

TEST_F(PageIssuesTest, ANewCheckRemovesOnlyWhatThePreviousCheckMade)
{
    CRule& page = MakeRule("RulePage");
    CRule& anyEnabled = MakeRule("RuleAny", WantAnyPages);
    CRule& anyIgnored = MakeRule("RuleAnyIgnored", WantAnyPages);
    Prefs().ignoredRuleList.SetItems({"RuleAnyIgnored"});
    CRule& blocked = MakeRule("ErrCrawlBlockedByPrefs");
    CRule& placed = MakeRule("RulePlaced");
    RaiseNamedIssuesOnPages();
    Prefs().blockedUrlList.SetItems({"http://h.test/private/*"});
    Web().LoadBlockedPatterns();

    CPage* start = Fetched(CheckedStart("http://h.test/"), Xhtml("<p>start</p>"));
    CPage* checked = Fetched(Found(start, "p.html"), Xhtml("<p>page</p>"));
    CPage* other = Found(start, "other.html");
    ASSERT_NE(other, nullptr);
    Found(other, "p.html");

    // What the previous check of the page made, on it and on the pages linking to it.
    checked->GetIssues() = {IssueOf(&page, {{2, 1}}), IssueOf(&anyEnabled, {{1, 1}}), IssueOf(&anyIgnored, {{1, 1}}),
                            IssueOf(nullptr, {{4, 4}})};
    // An issue another page's check placed on it, naming that page.
    checked->GetIssues().push_back(IssueOf(&placed, {{3, 3}}, &other->GetOwnLink()));
    // The start page has one issue naming the checked page, which is removed, and one of its own,
    // which stays. The other page's only issue names the checked page and is removed.
    start->GetIssues() = {IssueOf(&page, {{5, 5}}, &checked->GetOwnLink()), IssueOf(&page, {{6, 6}})};
    other->GetIssues() = {IssueOf(&page, {{7, 7}}, &checked->GetOwnLink())};
    // 5 minus the three RulePage issues that are removed (the checked page's own, and those on
    // start and other naming it) leaves the 2 expected after the check.
    page.pageCount = 5;
    anyIgnored.pageCount = 1;

    // A second round must give the same counts, so a repeated check neither piles up issues nor
    // lowers a count twice.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The page's links are read just before its check, in the same worker.
        Found(checked, "private/secret.html", LinkNormal, 9, 2);
        CValidator root;
        root.CheckPage(*checked);
        EXPECT_EQ(CountIssues(*checked, blocked), 1u);
        EXPECT_EQ(CountIssues(*checked, anyEnabled), 1u);
        EXPECT_EQ(CountIssues(*checked, placed), 1u);
        EXPECT_EQ(CountIssues(*checked, page), 0u);
        EXPECT_EQ(CountIssues(*checked, anyIgnored), 0u);
        // Three remain: blocked, anyEnabled and placed. The page's own issue, the ignored rule's
        // issue and the rule-less issue are all gone.
        EXPECT_EQ(checked->GetIssues().size(), 3u);
        EXPECT_EQ(CountIssues(*start, page), 1u);
        EXPECT_EQ(CountIssues(*other, page), 0u);
        EXPECT_EQ(page.pageCount, 2u);
        // The ignored rule's issue is removed, but its page count stays at 1.
        EXPECT_EQ(anyIgnored.pageCount, 1u);
    }
    for (const CIssue& issue : checked->GetIssues()) {
        if (issue.rule == &blocked) {
            // After two rounds, each adding the link at 9:2, the one blocked issue holds that
            // position twice.
            EXPECT_EQ(issue.positions, (std::vector<IssuePosition>{{9, 2}, {9, 2}}));
        }
    }
}

TEST_F(PageIssuesTest, TheIssuesElementMirrorsThePageIssues)
{
    // Priority 2 and priority 6 rules, so that one is counted and one is not.
    CRule& ranked = MakeRule("RuleRanked", WantPage, 2);
    CRule& unranked = MakeRule("RuleUnranked", WantPage, 6);
    CPage* start = Fetched(CheckedStart("http://h.test/"), Xhtml("<p>x</p>"));
    start->GetIssues() = {IssueOf(&ranked, {{7, 3}, {9, 1}}), IssueOf(nullptr, {{4, 2}}), IssueOf(&unranked)};
    CValidator root;
    root.ParsePage(*start);
    root.CheckRules(RuleMode::Full);
    const CXmlDoc& model = root.GetModel();
    XmlNode doc = model.DocumentElement();
    // Of the three issues, only RuleRanked counts. The location count is 3: its two positions, the
    // rule-less issue's one, and none from RuleUnranked.
    EXPECT_EQ(GetAttr(doc, "wsx-issue-count"), "1");
    EXPECT_EQ(GetAttr(doc, "wsx-issue-location-count"), "3");

    std::string dump = DumpModel(model.SelectNodes("/doc/issues").at(0));
    // Each issue element takes its first position, or 0:0 if it has none. The rule-less issue has
    // no rule child, and each rule carries its category reference.
    EXPECT_EQ(dump,
              "issues wsx-line=\"0\" wsx-col=\"0\" wsx-text-type=\"2\"\n"
              "  issue wsx-line=\"7\" wsx-col=\"3\" wsx-text-type=\"2\"\n"
              "    rule wsx-line=\"0\" wsx-col=\"0\" class=\"ACC\" priority=\"2\" certainty=\"80\" ruleid=\"RuleRanked\" "
              "state=\"0\" wsx-text-type=\"2\"\n"
              "      categoryref wsx-line=\"0\" wsx-col=\"0\" refurl=\"http://guide.test/\" refname=\"Guideline one\" "
              "refsect=\"sect1\" wsx-text-type=\"2\"\n"
              "        \"ACC-1\"\n"
              "  issue wsx-line=\"4\" wsx-col=\"2\" wsx-text-type=\"2\"\n"
              "  issue wsx-line=\"0\" wsx-col=\"0\" wsx-text-type=\"2\"\n"
              "    rule wsx-line=\"0\" wsx-col=\"0\" class=\"ACC\" priority=\"6\" certainty=\"80\" ruleid=\"RuleUnranked\" "
              "state=\"0\" wsx-text-type=\"2\"\n"
              "      categoryref wsx-line=\"0\" wsx-col=\"0\" refurl=\"http://guide.test/\" refname=\"Guideline one\" "
              "refsect=\"sect1\" wsx-text-type=\"2\"\n"
              "        \"ACC-1\"\n");
    // After the issues are written, the current node is back on an element and the text analysis
    // has no depth left open.
    EXPECT_EQ(Type(root.GetCurrentNode()), XmlNodeType::Element);
    EXPECT_EQ(root.GetTextAnalysis().GetDepth(), 0u);
}
