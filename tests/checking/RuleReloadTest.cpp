// Reloading the rule base under an open check: issues keep live rules, the user's states and the
// check's counts stay, rules made at run time stay without running, and a refused or failed
// reload changes nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "RuleTestSupport.h"
#include "support/FileBytes.h"

using namespace rule_test;

namespace {

class RuleReloadTest : public RuleBaseTest {
protected:
    void SetUp() override
    {
        RuleBaseTest::SetUp();
        PackFixtures({"base.rules.xml"});
        WriteRulesFile("a.rules.xml", ReadFileBytes(FixturePath("a.rules.xml")));
        Rules().Init();
        InstallRuleSetHooks();
        Rules().SetReloadCallback([this] { ++m_reloads; });

        CPage& home = StartCheck("http://site.test/");
        m_page = &AddPage(home, "http://site.test/a.html");
        // A markup rule made by a checker and a rule merged from a document.
        CRule& markup = Rules().EnterRule(std::make_unique<CRule>("W3cHtml25"));
        markup.className = "SEO";
        CRule& merged = Rules().EnterRule(std::make_unique<CRule>("Merged"));
        for (const char* id : {"Shared", "W3cHtml25", "Merged", "SeoTitle"}) {
            CIssue issue;
            issue.rule = &Rule(id);
            m_page->GetIssues().push_back(issue);
        }
        merged.pageCount = 1;
        Rule("Shared").pageCount = 3;
        Rule("SeoTitle").ResetRangeResults();
        Rule("SeoTitle").SetRangeResult(1, m_page);
        Rule("AccImageAlt").SetIgnoreState(1);
        // The user's choices since start-up.
        Rules().FindRuleClass("SEO")->state = 2;
        Rules().FindRuleClass("ACC")->FindCategory("ACC-WCAG21")->priorityLimit = 3;
    }

    // The rule of each issue of the page, checked to be the live rule of its id.
    std::vector<std::string> IssueRules()
    {
        std::vector<std::string> ids;
        for (const CIssue& issue : m_page->GetIssues()) {
            const auto* rule = dynamic_cast<const CRule*>(issue.rule);
            EXPECT_NE(rule, nullptr);
            if (rule == nullptr)
                continue;
            EXPECT_EQ(rule, Rules().FindRule(rule->ruleId));
            ids.push_back(rule->ruleId);
        }
        return ids;
    }

    // Every rule object of the set, for "nothing changed".
    std::map<std::string, const CRule*> Snapshot()
    {
        std::map<std::string, const CRule*> rules;
        for (const auto& [id, rule] : Rules().GetRules())
            rules.emplace(id, rule.get());
        return rules;
    }

    CPage* m_page = nullptr;
    int m_reloads = 0;
};

TEST_F(RuleReloadTest, IssuesStatesAndCountsSurviveAReload)
{
    Prefs().ignoredRuleList.SetItems({"NEW-Cat"});
    WriteRulesFile("a.rules.xml",
                   RuleDocument(Category("SEO-Titles", "SEO") + Category("NEW-Cat", "NEW") +
                                "<rule ruleid='Shared'><desc>from a, new</desc><predicate>//q"
                                "</predicate><usedby category='SEO-Titles'/></rule>"
                                "<rule ruleid='NewRule'><usedby category='NEW-Cat' priority='2'/></rule>"));
    const CRule* oldShared = &Rule("Shared");
    const CRule* oldMarkup = &Rule("W3cHtml25");

    ASSERT_TRUE(Rules().Reload());

    EXPECT_EQ(m_reloads, 1);
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(IssueRules(), (std::vector<std::string>{"Shared", "W3cHtml25", "Merged", "SeoTitle"}));
    // File rules are read again; the new one is there.
    EXPECT_NE(&Rule("Shared"), oldShared);
    EXPECT_EQ(Rule("Shared").description, "from a, new");
    EXPECT_EQ(Rule("Shared").predicate, "//q");
    EXPECT_NE(Rules().FindRule("NewRule"), nullptr);
    EXPECT_NE(Rules().FindRule("AccImageAlt"), nullptr);
    // Rules only the live set had stay, and no longer run.
    EXPECT_EQ(&Rule("W3cHtml25"), oldMarkup);
    EXPECT_EQ(Rule("W3cHtml25").predicate, "");
    EXPECT_EQ(Rule("Merged").pageCount, 1u);
    // The check's counts and results, and the user's states.
    EXPECT_EQ(Rule("Shared").pageCount, 3u);
    EXPECT_EQ(Rule("SeoTitle").GetRangeResult(1), m_page);
    EXPECT_EQ(Rule("AccImageAlt").GetIgnoreState(), 1);
    EXPECT_EQ(Rules().FindRuleClass("SEO")->state, 2);
    EXPECT_EQ(Rules().FindRuleClass("ACC")->FindCategory("ACC-WCAG21")->priorityLimit, 3);
    // A class new to this run takes its states from the settings.
    EXPECT_EQ(Rules().FindRuleClass("NEW")->FindCategory("NEW-Cat")->state, 2);
    EXPECT_EQ(Rules().GetClassTemplate().count("NEW"), 1u);
}

TEST_F(RuleReloadTest, ARefusedOrFailedReloadChangesNothing)
{
    auto before = Snapshot();
    std::string description = Rule("Shared").description;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        size_t reports;
    };
    const Case cases[] = {
        {"while checking", [this] { m_runState.Set(kRunChecking); }, 0},
        {"a damaged rule file",
         [this] { std::ofstream(Prefs().ruleFile, std::ios::binary | std::ios::trunc) << "KRUL ROT13 damaged"; }, 1},
        {"a rule document that does not parse",
         [this] {
             PackFixtures({"base.rules.xml"});
             WriteRulesFile("broken.rules.xml", "<rules>");
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_reports.clear();
        c.arrange();
        EXPECT_FALSE(Rules().Reload());
        EXPECT_EQ(m_reports.size(), c.reports);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Rule("Shared").description, description);
        EXPECT_EQ(Rule("Shared").pageCount, 3u);
        EXPECT_EQ(Rules().FindRuleClass("SEO")->state, 2);
        EXPECT_EQ(m_reloads, 0);
        EXPECT_EQ(IssueRules().size(), 4u);
        m_runState.Set(kRunIdle);
    }
}

} // namespace
