// The states of a rule: filter and ignore states, the settings lists they read and write, the
// meta-tag flags, priorities, range items, the formatted texts and the per-check reset.
#include <gtest/gtest.h>

#include "RuleTestSupport.h"

using namespace rule_test;

namespace {

// Rules are built straight into the global rule set, and the two accessors read the ignore lists
// that the ignore states consult and rewrite.
class RuleStateTest : public RuleBaseTest {
protected:
    // A rule of the global set with one reference per (category, priority).
    CRule& AddRule(const std::string& id, const std::string& className,
                   const std::vector<std::pair<std::string, int16_t>>& refs)
    {
        auto rule = std::make_unique<CRule>(id);
        rule->className = className;
        for (const auto& [category, priority] : refs) {
            auto ref = std::make_unique<CRuleCategoryRef>();
            ref->categoryId = category;
            ref->priority = priority;
            rule->categoryRefs.push_back(std::move(ref));
        }
        // EnterRule takes ownership of the rule and hands back the stored one, so later edits
        // reach the entered rule.
        return Rules().EnterRule(std::move(rule));
    }

    const std::vector<std::string>& GlobalList() { return Prefs().ignoredRuleList.GetItems(); }
    const std::vector<std::string>& CheckList() { return GetWeb().GetCheckSettings()->ignoredRuleList.GetItems(); }
};

// A class's own state passes through (2, 4). An unknown class gives 5, and so does a rule with no
// admitted reference. The state is 0 when at least one reference names an enabled category of the
// rule's own class within its priority limit.
TEST_F(RuleStateTest, FilterStateAndPriority)
{
    struct Case {
        const char* name;
        std::function<void(CRuleSet&)> arrange;
        std::vector<std::pair<std::string, int16_t>> refs;
        std::string className;
        int expected;
    };
    // The set is filled through these two calls: class K with categories A and B, and class Other
    // with O.
    auto categories = [](CRuleSet& set) {
        set.GetRuleClass("K").GetCategory("A");
        set.GetRuleClass("K").GetCategory("B");
        set.GetRuleClass("Other").GetCategory("O");
    };
    const Case cases[] = {
        {"admitted", categories, {{"A", 6}}, "K", 0},
        {"class off",
         [&](CRuleSet& set) {
             categories(set);
             set.GetRuleClass("K").state = 2;
         },
         {{"A", 1}},
         "K",
         2},
        {"class state 4",
         [&](CRuleSet& set) {
             categories(set);
             set.GetRuleClass("K").state = 4;
         },
         {{"A", 1}},
         "K",
         4},
        {"class unknown", categories, {{"A", 1}}, "Nope", 5},
        {"category off",
         [&](CRuleSet& set) {
             categories(set);
             set.GetRuleClass("K").GetCategory("A").state = 2;
         },
         {{"A", 1}},
         "K",
         5},
        {"limit 2, priority 3",
         [&](CRuleSet& set) {
             categories(set);
             set.GetRuleClass("K").GetCategory("A").priorityLimit = 2;
         },
         {{"A", 3}},
         "K",
         5},
        {"two references, one admitted",
         [&](CRuleSet& set) {
             categories(set);
             // A's limit of 2 refuses priority 3, but B has no limit set and admits it, so one
             // admitted reference is enough for 0.
             set.GetRuleClass("K").GetCategory("A").priorityLimit = 2;
         },
         {{"A", 3}, {"B", 3}},
         "K",
         0},
        {"a category of another class", categories, {{"O", 1}}, "K", 5},
        {"no reference", categories, {}, "K", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each case lets every case enter a fresh rule R.
        Rules().Clear();
        c.arrange(Rules());
        EXPECT_EQ(AddRule("R", c.className, c.refs).GetFilterState(), c.expected);
    }

    // The priority is the least of the references' priorities, so 4, 2 and 5 give 2; with no
    // reference it is 6.
    EXPECT_EQ(AddRule("P", "K", {{"A", 4}, {"B", 2}, {"A", 5}}).GetPriority(), 2);
    EXPECT_EQ(AddRule("None", "K", {}).GetPriority(), 6);
}

// The cases fix the order: the check's list (1), then the global list (2), a stored 1, the site
// tag (3) and the page tag (4). For example, the global list, a stored 1 and both tags give 2,
// while a stored 1 and both tags give 1.
TEST_F(RuleStateTest, IgnoreStateInItsOrder)
{
    StartCheck("http://site.test/");
    struct Case {
        bool checkList;
        bool globalList;
        int stored;
        bool site;
        bool page;
        int expected;
    };
    const Case cases[] = {
        {false, false, 0, false, false, 0}, {true, false, 0, false, false, 1}, {false, true, 0, false, false, 2},
        {false, false, 1, false, false, 1}, {false, false, 0, true, false, 3}, {false, false, 0, false, true, 4},
        {true, true, 0, true, true, 1},     {false, true, 1, true, true, 2},   {false, false, 1, true, true, 1},
        {false, false, 0, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checkList << c.globalList << c.stored << c.site << c.page);
        Rules().Clear();
        CRule& rule = AddRule("R", "K", {{"A", 1}});
        Prefs().ignoredRuleList.SetItems(c.globalList ? std::vector<std::string>{"R"} : std::vector<std::string>{});
        // R is second in the check list, so a match is found anywhere in the list.
        GetWeb().GetCheckSettings()->ignoredRuleList.SetItems(c.checkList ? std::vector<std::string>{"x", "R"}
                                                                          : std::vector<std::string>{});
        // A stored 0 is never set, so that case covers a rule never given a state.
        if (c.stored != 0)
            rule.SetIgnoreState(c.stored);
        if (c.site)
            rule.SetSiteMetaIgnore();
        rule.SetPageMetaIgnore(c.page);
        EXPECT_EQ(rule.GetIgnoreState(), c.expected);
    }
}

TEST_F(RuleStateTest, OnlyStatesZeroAndTwoChangeTheLists)
{
    StartCheck("http://site.test/");
    CRule& rule = AddRule("R", "K", {{"A", 1}});
    auto reset = [&] {
        Prefs().ignoredRuleList.SetItems({"R", "Other", "R"});
        GetWeb().GetCheckSettings()->ignoredRuleList.SetItems({"R"});
    };

    reset();
    // State 2 leaves exactly one R in the global list, at its end, so {R, Other, R} becomes
    // {Other, R}; the check list loses R.
    rule.SetIgnoreState(2);
    EXPECT_EQ(GlobalList(), (std::vector<std::string>{"Other", "R"}));
    EXPECT_TRUE(CheckList().empty());
    EXPECT_EQ(rule.GetIgnoreState(), 2);

    reset();
    // State 0 removes every R from both lists.
    rule.SetIgnoreState(0);
    EXPECT_EQ(GlobalList(), (std::vector<std::string>{"Other"}));
    EXPECT_TRUE(CheckList().empty());
    EXPECT_EQ(rule.GetIgnoreState(), 0);

    // 1 and the meta states are kept on the rule; the lists stay as they were.
    for (int state : {1, 3, 4}) {
        // The states run in the order 1, 3, 4; 3 and 4 set the tag flags without replacing the
        // stored 1, as the checks after the loop show.
        reset();
        rule.SetIgnoreState(state);
        EXPECT_EQ(GlobalList(), (std::vector<std::string>{"R", "Other", "R"}));
        EXPECT_EQ(CheckList(), (std::vector<std::string>{"R"}));
    }
    EXPECT_EQ(rule.GetStoredIgnoreState(), 1);
    EXPECT_TRUE(rule.IsSiteMetaIgnored());
    EXPECT_TRUE(rule.IsPageMetaIgnored());
}

TEST_F(RuleStateTest, MetaTagsNeverEraseTheUsersChoicesNorEachOther)
{
    CRule& rule = AddRule("R", "K", {{"A", 1}});
    // A page tag on a rule the user switched off everywhere: the list keeps it.
    Prefs().ignoredRuleList.SetItems({"R"});
    // Setting and then clearing the page tag leaves the global list's R, so the state is still 2.
    rule.SetPageMetaIgnore(true);
    rule.SetPageMetaIgnore(false);
    EXPECT_EQ(GlobalList(), (std::vector<std::string>{"R"}));
    EXPECT_EQ(rule.GetIgnoreState(), 2);

    // Named by both tags: site-wide suppression outlasts the page.
    Prefs().ignoredRuleList.SetItems({});
    rule.SetSiteMetaIgnore();
    rule.SetPageMetaIgnore(true);
    EXPECT_EQ(rule.GetIgnoreState(), 3);
    rule.SetPageMetaIgnore(false); // the next page has no page tag
    EXPECT_EQ(rule.GetIgnoreState(), 3);
    Rules().ResetRules(false); // the next check
    EXPECT_EQ(rule.GetIgnoreState(), 0);
}

// Only %d takes the number and %% gives %; any other % is kept as written. Predicate and detail
// follow the same rules. For example, %%%d becomes %12, because %% gives % and %d then gives 12.
TEST_F(RuleStateTest, FormattedTexts)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"%d", "12"},
        {"%%d", "%d"},
        {"%s", "%s"},
        {"%n", "%n"},
        {"a%", "a%"},
        {"%", "%"},
        {"%%", "%"},
        {"%d%d", "1212"},
        {"%%%d", "%12"},
        {"100%x", "100%x"},
        {"no marks", "no marks"},
    };
    CRule rule("R");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rule.predicate = c.text;
        rule.detail = c.text;
        EXPECT_EQ(rule.FormatPredicate(12), c.expected);
        EXPECT_EQ(rule.FormatDetail(12), c.expected);
    }
}

TEST_F(RuleStateTest, RangeItems)
{
    Prefs().seoKeywordList.SetItems({"a", "b", "c"});
    Prefs().errorKeywordList.SetItems({"x", "y"});
    CRule rule("R");
    const std::pair<uint16_t, size_t> sizes[] = {
        {RangeNone, 1}, {RangeKeyPhrases, 3}, {RangeLocationCount, 5}, {RangeErrorPhrases, 2}, {9, 1}};
    // Key-phrase and error-phrase ranges take their list's size and the location count is five. No
    // range, or the unknown value 9, counts one item.
    for (auto [range, size] : sizes) {
        rule.range = range;
        EXPECT_EQ(rule.GetRangeSize(), size) << range;
    }

    rule.range = RangeKeyPhrases;
    // Items are numbered from 1, and three key phrases give three slots. Items 0 and 4 fall
    // outside and are dropped, so setting 1 and 3 fills slots 0 and 2.
    rule.ResetRangeResults();
    auto* page = reinterpret_cast<CPage*>(&rule); // only compared, never used
    for (size_t item : {0, 1, 3, 4})
        rule.SetRangeResult(item, page);
    EXPECT_EQ(rule.GetRangeResults(), (std::vector<CPage*>{page, nullptr, page}));
    EXPECT_EQ(rule.GetRangeResult(0), nullptr);
    EXPECT_EQ(rule.GetRangeResult(1), page);
    EXPECT_EQ(rule.GetRangeResult(2), nullptr);
    EXPECT_EQ(rule.GetRangeResult(4), nullptr);
}

TEST_F(RuleStateTest, ResetRulesBeforeACheck)
{
    Prefs().seoKeywordList.SetItems({"a", "b"});
    CRule& page = AddRule("Page", "K", {});
    CRule& any = AddRule("Any", "K", {});
    any.want = WantAnyPages;
    any.range = RangeKeyPhrases;
    // The loop runs once with keep true, an update, and once with false, a fresh check; each pass
    // sets every state anew.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        page.pageCount = 5;
        any.pageCount = 7;
        any.ResetRangeResults();
        any.SetRangeResult(1, reinterpret_cast<CPage*>(&page));
        page.SetIgnoreState(1);
        page.SetSiteMetaIgnore();
        any.SetPageMetaIgnore(true);

        // The page rule's count survives an update, while the any-pages rule's count is always
        // zeroed. The user's stored 1 survives both passes; the site and page tag flags survive
        // neither.
        Rules().ResetRules(keep);
        EXPECT_EQ(page.pageCount, keep ? 5u : 0u);
        EXPECT_EQ(any.pageCount, 0u);
        // An update carries the pages that satisfied items over.
        auto* satisfier = reinterpret_cast<CPage*>(&page);
        EXPECT_EQ(any.GetRangeResults(), (std::vector<CPage*>{keep ? satisfier : nullptr, nullptr}));
        EXPECT_EQ(any.IsRangeItemCarried(1), keep);
        // A rule with no range has one slot, and the reset clears it.
        EXPECT_EQ(page.GetRangeResults(), (std::vector<CPage*>{nullptr}));
        EXPECT_EQ(page.GetIgnoreState(), 1); // from the user's settings, kept
        EXPECT_FALSE(page.IsSiteMetaIgnored());
        EXPECT_EQ(any.GetIgnoreState(), 0);
    }
}

// A page the update checks again gives up what it satisfied in the check carried over; what a
// page satisfied in this check stays.
TEST_F(RuleStateTest, CarriedResultsReleasedByANewCheckOfTheirPage)
{
    // Three key phrases give three slots.
    Prefs().seoKeywordList.SetItems({"a", "b", "c"});
    CRule& any = AddRule("Any", "K", {});
    any.want = WantAnyPages;
    any.range = RangeKeyPhrases;
    int first = 0;
    int second = 0;
    auto* one = reinterpret_cast<CPage*>(&first);
    auto* other = reinterpret_cast<CPage*>(&second);
    any.ResetRangeResults();
    any.SetRangeResult(1, one);
    any.SetRangeResult(2, other);
    // Items 1 and 2 are carried into the update; item 3 is then set within it.
    Rules().ResetRules(true);
    any.SetRangeResult(3, one);
    // Releasing one clears only its carried item 1 and marks it lost. Its item 3, set in this
    // check, stays, and item 2 belongs to the other page.
    any.ReleaseCarriedPage(one);
    EXPECT_EQ(any.GetRangeResults(), (std::vector<CPage*>{nullptr, other, one}));
    EXPECT_TRUE(any.IsRangeItemLost(1));
    EXPECT_FALSE(any.IsRangeItemLost(2));
    EXPECT_FALSE(any.IsRangeItemLost(3));
    // A new satisfying page clears the lost mark.
    any.SetRangeResult(1, other);
    EXPECT_FALSE(any.IsRangeItemLost(1));
    // An item count that no longer fits starts afresh.
    Prefs().seoKeywordList.SetItems({"a"});
    // With one key phrase the three carried slots no longer fit, so the update starts with one
    // empty slot.
    Rules().ResetRules(true);
    EXPECT_EQ(any.GetRangeResults(), (std::vector<CPage*>{nullptr}));
}

} // namespace
