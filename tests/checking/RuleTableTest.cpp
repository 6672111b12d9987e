// The rule table: every shipped rule has rows in tests/data/rulebase/rules.manifest, and each row
// checks a small fixture site whole with the shipped rule base: a hit row expects the rule's issue
// on the page at the position given, a miss row expects none. Sites are checked once for all
// their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "RuleBaseSupport.h"

using namespace checking_test;

namespace {

// The issue of the rule on the page, or nullptr.
// The issue of the rule on the page, or nullptr; a markup message family's base rule
// ("W3cHtml68-BaseRule") stands for any issue of the family ("W3cHtml68-LEGEND", "W3cHtml68").
const CIssue* IssueOfRule(const CPage& page, std::string_view ruleId)
{
    constexpr std::string_view kBase = "-BaseRule";
    bool family = ruleId.size() > kBase.size() && ruleId.substr(ruleId.size() - kBase.size()) == kBase;
    std::string_view prefix = ruleId.substr(0, ruleId.size() - kBase.size() + 1);
    for (const CIssue& issue : page.GetIssues()) {
        const auto* rule = dynamic_cast<const CRule*>(issue.rule);
        if (rule == nullptr)
            continue;
        bool inFamily = rule->ruleId.rfind(prefix, 0) == 0 || rule->ruleId == prefix.substr(0, prefix.size() - 1);
        if (family ? inFamily : rule->ruleId == ruleId)
            return &issue;
    }
    return nullptr;
}

std::string Describe(const CPage& page)
{
    std::string text;
    for (const IssueTuple& issue : IssuesOf(page)) {
        text += " " + std::get<0>(issue);
        if (!std::get<1>(issue).empty())
            text += "@" + std::to_string(std::get<1>(issue)[0].line) + ":" + std::to_string(std::get<1>(issue)[0].column);
        if (!std::get<2>(issue).empty() && !std::get<2>(issue)[0].empty())
            text += " [" + std::get<2>(issue)[0] + "]";
    }
    return text.empty() ? " (no issues)" : text;
}

} // namespace

TEST_F(RuleBaseTest, EveryShippedRuleHasRowsAndEachRowHoldsOnItsFixtureSite)
{
    std::vector<RuleRow> rows = ReadRuleManifest();
    LoadShippedRules();
    std::set<std::string> withRows;
    std::set<std::string> withHit;
    std::set<std::string> untested; // rows "untested REASON": the closing list of what no site proves
    for (const RuleRow& row : rows) {
        withRows.insert(row.ruleId);
        if (row.expect == "untested")
            untested.insert(row.ruleId);
        else if (row.expect != "miss")
            withHit.insert(row.ruleId);
        EXPECT_NE(GetRuleSet().FindRule(row.ruleId), nullptr)
            << "manifest line " << row.lineNumber << " names a rule the rule base does not ship: " << row.ruleId;
    }
    for (const auto& [id, rule] : GetRuleSet().GetRules()) {
        EXPECT_TRUE(withRows.count(id)) << "the shipped rule " << id << " has no row in the manifest";
        if (!untested.count(id)) {
            EXPECT_TRUE(withHit.count(id)) << "the shipped rule " << id << " has no hit row";
        }
    }

    std::map<std::string, std::vector<const RuleRow*>> bySite;
    for (const RuleRow& row : rows)
        if (row.site != "-" && row.expect != "untested")
            bySite[row.site].push_back(&row);
    for (const auto& [name, siteRows] : bySite) {
        SCOPED_TRACE("site " + name);
        GetWeb().Clear();
        CheckSite(ReadFixtureSite(name));
        for (const RuleRow* row : siteRows) {
            SCOPED_TRACE("manifest line " + std::to_string(row->lineNumber) + ": " + row->ruleId);
            CPage* page = PageAt(SiteUrl(row->page));
            if (page == nullptr) {
                ADD_FAILURE() << "no page " << row->page;
                continue;
            }
            const CIssue* issue = IssueOfRule(*page, row->ruleId);
            if (row->expect == "miss") {
                EXPECT_EQ(issue, nullptr) << row->page << " holds" << Describe(*page);
                continue;
            }
            if (issue == nullptr) {
                ADD_FAILURE() << row->page << " holds" << Describe(*page);
                continue;
            }
            if (row->expect == "hit")
                continue;
            EXPECT_EQ(issue->positions.empty() ? std::string("none") :
                      std::to_string(issue->positions[0].line) + ":" + std::to_string(issue->positions[0].column),
                      row->expect)
                << row->page << " holds" << Describe(*page);
        }
    }
}

// Every shipped predicate (each range item) and parse-link node path selects the same nodes through
// its plan as through XPath alone, and every "{expression}" of an issue's detail text gives the same
// text, on every page of every fixture site, both rule phases.
TEST_F(RuleBaseTest, PlansSelectWhatXPathSelectsOnEveryFixtureSite)
{
    LoadShippedRules();
    SetRuleRunnerOptions({.skipDecided = false, .nameCheck = false, .crossCheck = true});
    PrepareRuleQueries();
    GetRuleRunStats() = {};
    for (const auto& entry : std::filesystem::directory_iterator(kRuleBaseData + "/sites")) {
        SCOPED_TRACE(entry.path().filename().string());
        GetWeb().Clear();
        CheckSite(ReadFixtureSite(entry.path().stem().string()));
    }
    const RuleRunStats& stats = GetRuleRunStats();
    EXPECT_EQ(stats.planDifferences, std::vector<std::string>());
    size_t planned = 0;
    for (const auto& [id, rule] : GetRuleSet().GetRules()) {
        if (rule->kind == RuleKindParser)
            continue; // raised by the checkers, never evaluated
        for (size_t item = 1; item <= std::max<size_t>(rule->GetRangeSize(), 1); ++item) {
            std::string text = rule->predicate.find('%') == std::string::npos ?
                                   rule->predicate : rule->FormatPredicate(static_cast<int>(item));
            // Every rule that searches the whole model has a plan; the rest (tests of /doc and
            // its own children) runs through XPath alone.
            if (!GetRuleQuery(text).HasPlan()) {
                EXPECT_NE(text.rfind("//", 0), 0u) << id << " has no plan: " << text;
                continue;
            }
            ++planned;
            EXPECT_TRUE(stats.crossCheckedTexts.count(text)) << id << " was never compared: " << text;
        }
    }
    EXPECT_GT(planned, 0u);
    // The node paths of the parse-link rules select through their plans as well.
    size_t plannedLinks = 0;
    for (const ParseLinkRecord& record : GetRuleSet().GetParseLinks()) {
        if (!GetRuleQuery(record.nodePath).HasPlan())
            continue;
        ++plannedLinks;
        EXPECT_TRUE(stats.crossCheckedTexts.count(record.nodePath)) << "never compared: " << record.nodePath;
    }
    EXPECT_GT(plannedLinks, 0u);
    size_t plannedDetails = 0;
    for (const auto& [id, rule] : GetRuleSet().GetRules()) {
        const std::string detail = rule->FormatDetail(1);
        for (size_t open = detail.find('{'); open != std::string::npos; open = detail.find('{', open + 1)) {
            size_t close = detail.find('}', open + 1);
            if (close == std::string::npos)
                break;
            std::string expression = detail.substr(open + 1, close - open - 1);
            if (expression.starts_with('#'))
                expression.erase(0, 1);
            plannedDetails += stats.crossCheckedTexts.count(expression);
        }
    }
    EXPECT_GT(plannedDetails, 0u);
}

// A current page (no DTD) with entities in text and an address, a script holding "i<n;", list
// items and paragraphs without end tags, section and nav, and a head of meta and link elements:
// of the markup rules the information that it was not validated, which no count includes, and
// the HTML5 faults of its one syntax error (a form inside a form), never a validator's message.
TEST_F(RuleBaseTest, APageWithoutADtdGetsItsHtml5FaultsAndTheInformationThatItWasNotValidated)
{
    CheckSite(ReadFixtureSite("std"));
    CPage* page = PageAt(SiteUrl("/"));
    ASSERT_NE(page, nullptr);
    std::vector<std::string> markup;
    int32_t counted = 0;
    for (const CIssue& issue : page->GetIssues()) {
        const auto* rule = dynamic_cast<const CRule*>(issue.rule);
        ASSERT_NE(rule, nullptr);
        if (rule->ruleId.starts_with("W3cHtml"))
            markup.push_back(rule->ruleId);
        if (rule->GetPriority() < kRulePriorityNone)
            ++counted;
    }
    EXPECT_EQ(markup, (std::vector<std::string>{"W3cHtml188", "W3cHtml5-UnexpectedEndTag",
                                                "W3cHtml5-UnexpectedStartTag"}));
    EXPECT_EQ(GetRuleSet().FindRule("W3cHtml188")->GetPriority(), kRulePriorityNone);
    EXPECT_EQ(CountPrioritisedIssues(*page), counted);
    EXPECT_GT(counted, 0);
    for (std::string_view id : {"AccListItemParent", "StdManyMarkupErrors", "W3cHtmlValEntity"})
        EXPECT_EQ(IssueOfRule(*page, id), nullptr) << id;
}
