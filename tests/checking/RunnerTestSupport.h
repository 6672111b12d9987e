// The rule runner's fixture: the checking fixture (a fake web, the page check installed) with the
// runner's seams, a rule base loaded by the rule-base loader from a small rule document, models
// adopted from hand-written XML, and issue lists as comparable tuples.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "RulePack.h"
#include "ValidatorTestSupport.h"
#include "checking/RuleQueries.h"
#include "checking/RuleRunner.h"
#include "crawl/CrawlHooks.h"
#include "crawl/Site.h"
#include "foundation/DebugLog.h"

// Positions print as "(line, column)" in failure messages.
inline void PrintTo(const IssuePosition& position, std::ostream* out)
{
    *out << "(" << position.line << ", " << position.column << ")";
}

namespace checking_test {

// One issue of a page: rule id, positions, detail texts and the address of its concerned link
// ("" for none).
using IssueTuple = std::tuple<std::string, std::vector<IssuePosition>, std::vector<std::string>, std::string>;

inline std::vector<IssueTuple> IssuesOf(const CPage& page)
{
    std::vector<IssueTuple> issues;
    for (const CIssue& issue : page.GetIssues()) {
        const auto* rule = dynamic_cast<const CRule*>(issue.rule);
        issues.emplace_back(rule != nullptr ? rule->ruleId : std::string("?"), issue.positions, issue.details,
                            issue.concernedLink != nullptr ? issue.concernedLink->GetAbsoluteUrl().str() : std::string());
    }
    return issues;
}

// The rule ids of a page's issues, in order.
inline std::vector<std::string> IssueIds(const CPage& page)
{
    std::vector<std::string> ids;
    for (const IssueTuple& issue : IssuesOf(page))
        ids.push_back(std::get<0>(issue));
    return ids;
}

// How often the needle occurs in the text, without overlaps.
inline size_t Count(std::string_view text, std::string_view needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Categories "ACC-1" (class ACC) and "SEO-1" (class SEO) with the rules and records given.
inline std::string RuleDoc(std::string_view content)
{
    return "<ruleset version='1'><rules>"
           "<category categoryid='ACC-1' class='ACC'><name>Accessibility</name></category>"
           "<category categoryid='SEO-1' class='SEO'><name>Search engines</name></category>" +
           std::string(content) + "</rules></ruleset>";
}

// A rule of category ACC-1 at priority 2 (XML-escape the texts yourself).
inline std::string RuleXml(std::string_view id, std::string_view predicate, std::string_view predicateAttributes = {},
                           std::string_view detail = {}, std::string_view ruleAttributes = {})
{
    return "<rule ruleid='" + std::string(id) + "' " + std::string(ruleAttributes) + "><predicate " +
           std::string(predicateAttributes) + ">" + std::string(predicate) + "</predicate><detail>" +
           std::string(detail) + "</detail><usedby category='ACC-1' priority='2'/></rule>";
}

class RunnerTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        InstallRuleRunnerHooks();
        InstallRuleSetHooks();
        ClearRuleQueries();
        GetRuleRunStats() = {};
        std::filesystem::create_directories(Prefs().rulesFolder);
    }
    void TearDown() override
    {
        SetRuleRunnerOptions({});
        ClearRuleQueries();
        SetRulesHooks({});
        SetPerfCounterSource(nullptr);
        ValidatorTest::TearDown();
    }

    // The rule base of one rule document, read at start-up as the program reads it.
    void LoadRules(std::string_view document)
    {
        GetRuleSet().Clear();
        std::ofstream(Prefs().ruleFile, std::ios::binary | std::ios::trunc)
            << PackRuleText("<ruleset version='1'><rules/></ruleset>");
        std::ofstream(std::filesystem::path(Prefs().rulesFolder) / "test.rules.xml", std::ios::binary | std::ios::trunc)
            << document;
        GetRuleSet().Init();
        GetRuleSet().ResetRules(false);
    }
    CRule& Rule(std::string_view id)
    {
        CRule* rule = GetRuleSet().FindRule(id);
        if (rule == nullptr)
            throw std::runtime_error("no rule " + std::string(id));
        return *rule;
    }

    // The root takes the XML text as the page's model (white space kept, as in built models).
    static void Adopt(CValidator& root, CPage& page, std::string_view xml)
    {
        CXmlDoc doc;
        doc.SetPreserveWhiteSpace(true);
        doc.LoadXMLUtf8(xml, XmlSourceKind::Own);
        root.AdoptModel(page, std::move(doc));
    }
    // The rules over a model of the page made from the text.
    void CheckModel(CPage& page, std::string_view xml, RuleMode mode = RuleMode::Full)
    {
        CValidator root;
        Adopt(root, page, xml);
        root.CheckRules(mode);
    }
    // The start page of a check of url with its check settings (set up as a traverse sets a check
    // up, nothing fetched): status 200, "text/html"; the web in the middle of a whole-site check.
    CPage* StartSite(const std::string& url)
    {
        try {
            GetWeb().Traverse(std::make_unique<CLink>(LinkNormal, url, nullptr), ScopeSetUp, TraverseFull);
        } catch (CError* e) {
            CErrorHolder held(e);
            ADD_FAILURE() << "the check of " << url << " does not start: " << held->FormatReportText();
            return nullptr;
        }
        GetWeb().SetCrawlScope(ScopeCheck);
        GetWeb().SetTraverseKind(TraverseFull);
        CSite* main = GetWeb().GetMainSite();
        CPage* start = main != nullptr ? main->GetFirstPage() : nullptr;
        if (start != nullptr) {
            start->GetHeaders().status = HttpOk;
            start->GetHeaders().SetContentType("text/html");
        }
        return start;
    }
    // A page of the check found on the start page, with a status and an HTML answer.
    CPage* PageWith(CPage* from, const std::string& url, int32_t status = HttpOk)
    {
        CPage* page = Found(from, url, LinkNormal, 7, 3);
        if (page != nullptr) {
            page->GetHeaders().status = status;
            page->GetHeaders().SetContentType("text/html");
        }
        return page;
    }
    // How many log lines hold the text (after EnableLogging).
    size_t LogLinesWith(std::string_view text) const { return Count(ReadLog(), text); }
};

} // namespace checking_test
