// The rule options document: its exact text, names that need escaping, applying a document (also
// one from outside), the options dialog's edits, and the class states kept in the settings.
#include <gtest/gtest.h>

#include "RuleTestSupport.h"
#include "foundation/PrefsKey.h"
#include "foundation/XmlXPath.h"

using namespace rule_test;

namespace {

// Fixture for the options tests, built on the shared rule-base sandbox. Its helpers load the rule
// base, apply a rule options document, and reach a category by class and id.
class RuleOptionsTest : public RuleBaseTest {
protected:
    // Packs base.rules.xml and, if given, writes a second rule document beside it before calling
    // Init. Init reads the documents present when it runs, so the extra document's categories and
    // rules exist for everything that follows.
    void LoadBase(const std::string& extraDocument = {})
    {
        PackFixtures({"base.rules.xml"});
        // An empty string means there is no extra document, and no file is written.
        if (!extraDocument.empty())
            WriteRulesFile("extra.rules.xml", extraDocument);
        // Must come after both files are written. Init takes the packed file first and then the
        // loose rule documents.
        Rules().Init();
    }

    // Applies a rule options document read as an imported file is.
    void Apply(const std::string& text) { Rules().SetPrefsXml(LoadText(text, XmlSourceKind::Outside)); }

    // FindRuleClass and FindCategory are dereferenced without a check. Callers must pass only
    // names that the loaded documents define.
    CRuleCategory& Category(std::string_view className, std::string_view id)
    {
        return *Rules().FindRuleClass(className)->FindCategory(id);
    }
};

// GetPrefsXml writes an exact text. ACC comes before SEO, and each class carries its categories
// with state and maxpriority. Keyword lists are joined with CR LF, written as character
// references. Each rule with options gets a rules entry.
TEST_F(RuleOptionsTest, TheDocumentsText)
{
    LoadBase();
    // The two keywords appear as alpha&#13;&#10;beta in the SEO class. The empty error list still
    // writes an empty keywords element under ErrKeyword.
    Prefs().seoKeywordList.SetItems({"alpha", "beta"});
    Prefs().errorKeywordList.SetItems({});
    // 102400 is written verbatim as the max element of ErrPageWeight.
    Prefs().maxPageWeight = 102400;
    EXPECT_EQ(Rules().GetPrefsXml(),
              "<prefs><classes><class name='ACC' state='0' ><category name='ACC-WCAG21' state='0' maxpriority='6' />"
              "</class><class name='SEO' state='0' ><keywords>alpha&#13;&#10;beta</keywords><category "
              "name='SEO-Titles' state='0' maxpriority='6' /></class></classes><rules><rule ruleid='ErrKeyword' "
              "state='0' ><keywords></keywords></rule><rule ruleid='ErrPageWeight' state='0' ><max>102400</max>"
              "</rule></rules></prefs>");

    // Listed besides: rules in either list or with a stored state of 1 or 2, with their state.
    StartCheck("http://site.test/");
    // The site's own ignore list puts Shared in the document with state 1. The global list gives
    // SeoTitle state 2, so the two lists are told apart by state.
    GetWeb().GetCheckSettings()->ignoredRuleList.SetItems({"Shared"});
    Prefs().ignoredRuleList.SetItems({"SeoTitle"});
    // A stored ignore state of 1 is enough to list AccImageAlt, although no list names it.
    Rule("AccImageAlt").SetIgnoreState(1);
    // The site meta ignore shows as state 3.
    Rule("ErrPageWeight").SetSiteMetaIgnore();
    std::string text = Rules().GetPrefsXml();
    // Only fragments are searched, so the order of the rule entries is not fixed by this check.
    for (const char* listed : {"<rule ruleid='AccImageAlt' state='1' ></rule>", "<rule ruleid='Shared' state='1' >",
                               "<rule ruleid='SeoTitle' state='2' >", "<rule ruleid='ErrPageWeight' state='3' >"})
        EXPECT_NE(text.find(listed), std::string::npos) << listed << "\n" << text;
}

// Class, category and rule names containing apostrophes, ampersands, angle brackets and double
// quotes must come back unchanged after being written and read back.
TEST_F(RuleOptionsTest, NamesThatNeedEscapingRoundTrip)
{
    // These Get calls are used on names no document defines, so they make the class and its
    // categories.
    Rules().GetRuleClass("a'b").GetCategory("x&y").state = 2;
    // Setting only the limit is enough to list <z>. The XPath below finds x&y as category[2], so
    // <z> is written first in the class.
    Rules().GetRuleClass("a'b").GetCategory("<z>").priorityLimit = 3;
    // Entered so that the ignore list below names a rule that exists.
    Rules().EnterRule(std::make_unique<CRule>("<z>\"q\""));
    Prefs().ignoredRuleList.SetItems({"<z>\"q\""});
    std::string text = Rules().GetPrefsXml();
    // The XML parser unescapes attribute values as it reads, so the XPath results compare against
    // the plain names.
    CXmlDoc doc = LoadText(text, XmlSourceKind::Outside);
    EXPECT_EQ(GetNodeText("/prefs/classes/class/@name", doc.Document()), "a'b");
    EXPECT_EQ(GetNodeText("/prefs/classes/class/category[2]/@name", doc.Document()), "x&y");
    EXPECT_EQ(GetNodeText("/prefs/rules/rule/@ruleid", doc.Document()), "<z>\"q\"");

    // Each edited value goes back to its default, so that applying doc alone must restore them.
    // Getting equal text afterwards shows the read path undoes the write path's escaping.
    Rules().GetRuleClass("a'b").GetCategory("x&y").state = 0;
    Rules().GetRuleClass("a'b").GetCategory("<z>").priorityLimit = 6;
    Prefs().ignoredRuleList.SetItems({});
    Rules().SetPrefsXml(doc);
    EXPECT_EQ(Rules().GetPrefsXml(), text);
}

// Applying a document behaves as follows. A round trip changes nothing. Out-of-range or unreadable
// values are bounded or reset. Unknown names are skipped. Keyword lists are split, trimmed and
// freed of repeats.
TEST_F(RuleOptionsTest, ApplyingADocument)
{
    LoadBase();
    Prefs().seoKeywordList.SetItems({"old"});
    Prefs().errorKeywordList.SetItems({"old"});
    Prefs().maxPageWeight = 5;
    // Gives Shared a stored state, so the unchanged document also carries a rule entry for the
    // round trip.
    Rule("Shared").SetIgnoreState(1);
    std::string unchanged = Rules().GetPrefsXml();
    Apply(unchanged);
    EXPECT_EQ(Rules().GetPrefsXml(), unchanged);

    Apply("<prefs><classes>"
          "<class name='ACC' state='7'><category name='ACC-WCAG21' state='x' maxpriority='0'/></class>"
          "<class name='SEO' state='x'><keywords>  alpha \r\n\r\n\tbeta\n alpha\r\ngamma\n</keywords>"
          "<category name='SEO-Titles' state='3' maxpriority='9'/><category name='Unknown' state='2'/></class>"
          "<class name='Unknown' state='2'/></classes>"
          "<rules><rule ruleid='NoSuchRule' state='2'/><rule ruleid='AccImageAlt' state='-1'/>"
          "<rule ruleid='ErrKeyword' state='0'><keywords> e1 \n\n e2 \n e1</keywords></rule></rules></prefs>");
    // A class state of 7 is stored as 2. The text 'x' gives 0 for both the SEO class and the
    // ACC-WCAG21 category.
    EXPECT_EQ(Rules().FindRuleClass("ACC")->state, 2);
    EXPECT_EQ(Category("ACC", "ACC-WCAG21").state, 0);
    // maxpriority 0 is raised to 1, and SEO-Titles' 9 is lowered to 6.
    EXPECT_EQ(Category("ACC", "ACC-WCAG21").priorityLimit, 1);
    EXPECT_EQ(Rules().FindRuleClass("SEO")->state, 0);
    // A category keeps state 3 even though a class state of 7 was held to 2, so classes and
    // categories are bounded differently.
    EXPECT_EQ(Category("SEO", "SEO-Titles").state, 3);
    EXPECT_EQ(Category("SEO", "SEO-Titles").priorityLimit, 6);
    // Unknown classes and categories in the document are not created, unlike with GetRuleClass.
    EXPECT_EQ(Rules().FindRuleClass("Unknown"), nullptr);
    // The text is split at CR LF or LF, each item trimmed and empty items dropped. alpha appears
    // twice and keeps its later place, giving beta, alpha, gamma. The same rule turns e1, e2, e1
    // into e2, e1.
    EXPECT_EQ(Prefs().seoKeywordList.GetItems(), (std::vector<std::string>{"beta", "alpha", "gamma"}));
    EXPECT_EQ(Prefs().errorKeywordList.GetItems(), (std::vector<std::string>{"e2", "e1"}));
    // The document lists no ErrPageWeight rule at all, yet the earlier 5 does not survive.
    EXPECT_EQ(Prefs().maxPageWeight.Get(), 0); // no max element
    // State -1 is stored as 2 and puts the rule in the global ignore list. That list is rewritten
    // to hold just AccImageAlt.
    EXPECT_EQ(Rule("AccImageAlt").GetIgnoreState(), 2);
    EXPECT_EQ(Prefs().ignoredRuleList.GetItems(), (std::vector<std::string>{"AccImageAlt"}));
    // A rule id the rule base does not hold is skipped, not entered.
    EXPECT_EQ(Rules().FindRule("NoSuchRule"), nullptr);
    EXPECT_EQ(Rule("Shared").GetIgnoreState(), 1) << "a rule the document does not list is left alone";

    // Limits: numbers are held to 1-6, other texts leave the limit.
    struct Case {
        const char* text;
        int16_t limit;
    };
    // ' 3x' reads as 3 and '-4' is raised to 1. 'abc' and '' keep the 3 that ' 3x' left, and the
    // overlong number is held to 6. The order matters because the non-number cases depend on the
    // limit left by the case before.
    const Case limits[] = {{"0", 1}, {"9", 6}, {"-4", 1}, {" 3x", 3}, {"abc", 3}, {"", 3}, {"99999999999999999999", 6}};
    for (const Case& c : limits) {
        SCOPED_TRACE(c.text);
        Apply(std::string("<prefs><classes><class name='ACC' state='0'><category name='ACC-WCAG21' state='0' "
                          "maxpriority='") +
              c.text + "'/></class></classes></prefs>");
        EXPECT_EQ(Category("ACC", "ACC-WCAG21").priorityLimit, c.limit);
    }
    // A document without keywords empties both lists; repeated classes apply in order.
    Apply("<prefs><classes><class name='ACC' state='2'/><class name='ACC' state='0'/></classes><rules>"
          "<rule ruleid='ErrPageWeight' state='0'><max> 2048 </max></rule></rules></prefs>");
    EXPECT_TRUE(Prefs().seoKeywordList.GetItems().empty());
    EXPECT_TRUE(Prefs().errorKeywordList.GetItems().empty());
    // Both ACC elements are applied in turn, so state 2 and then 0 leaves 0.
    EXPECT_EQ(Rules().FindRuleClass("ACC")->state, 0);
    // The spaces around 2048 are ignored.
    EXPECT_EQ(Prefs().maxPageWeight.Get(), 2048);
}

// Mirrors the options dialog. It reads GetPrefsXml, edits attributes and element texts in that
// document, and hands the whole document back to SetPrefsXml.
TEST_F(RuleOptionsTest, TheOptionsDialogsEdits)
{
    // Adds a second ACC category whose only rule has priority 2, so the limit edits show up in
    // that rule's filter state.
    LoadBase(RuleDocument(::rule_test::Category("ACC-WCAG22", "ACC") +
                          "<rule ruleid='Acc22'><usedby category='ACC-WCAG22' priority='2'/></rule>"));
    const std::string categories = "/prefs/classes/class[ @name = 'ACC' ]/category";
    auto edit = [&](const std::string& guideline, const std::string& priority) {
        CXmlDoc doc = LoadText(Rules().GetPrefsXml(), XmlSourceKind::Outside);
        for (XmlNode category : doc.SelectNodes(categories)) {
            // '*' chooses every category. A category name chooses only that one, and every other
            // ACC category gets state 2.
            bool chosen = guideline == "*" || guideline == GetAttr(category, "name");
            SetAttr(category, "state", chosen ? "0" : "2");
            // The same limit goes to every ACC category, chosen or not.
            SetAttr(category, "maxpriority", priority);
        }
        doc.SetNodeText("/prefs/classes/class[ @name='SEO' ]/keywords", "one\r\ntwo");
        doc.SetNodeText("/prefs/rules/rule[ @ruleid='ErrKeyword' ]/keywords", "bad");
        // 100 * 1024 is the 102400 checked after the first edit.
        SetPageWeightMax(doc, 100 * 1024);
        // A cleared check box.
        doc.SetAttribute("/prefs/rules/rule[ @ruleid='ErrKeyword' ]", "state", std::string("2"));
        Rules().SetPrefsXml(doc);
    };

    edit("*", "6");
    EXPECT_EQ(Category("ACC", "ACC-WCAG21").state, 0);
    EXPECT_EQ(Category("ACC", "ACC-WCAG22").state, 0);
    EXPECT_EQ(Prefs().maxPageWeight.Get(), 102400);
    EXPECT_EQ(Prefs().seoKeywordList.GetItems(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Prefs().errorKeywordList.GetItems(), (std::vector<std::string>{"bad"}));
    EXPECT_EQ(Rule("ErrKeyword").GetIgnoreState(), 2);

    // Only ACC-WCAG22 stays on, and both categories get limit 2.
    edit("ACC-WCAG22", "2");
    EXPECT_EQ(Category("ACC", "ACC-WCAG21").state, 2);
    EXPECT_EQ(Category("ACC", "ACC-WCAG22").state, 0);
    EXPECT_EQ(Category("ACC", "ACC-WCAG21").priorityLimit, 2);
    EXPECT_EQ(Category("ACC", "ACC-WCAG22").priorityLimit, 2);
    // Acc22's priority 2 is within limit 2 in an enabled category, so its filter state is 0.
    // AccImageAlt's category was set to state 2, and it gets 5.
    EXPECT_EQ(Rule("Acc22").GetFilterState(), 0);
    EXPECT_EQ(Rule("AccImageAlt").GetFilterState(), 5);
}

// At Init, a name in the global ignore list turns off the class or category of that name.
// SaveClassStates writes the states back into the list and stores each limit that differs from the
// default as its own value.
TEST_F(RuleOptionsTest, ClassStatesInTheSettings)
{
    // Set before LoadBase so that Init reads them. SEO names a class, ACC-WCAG21 a category and
    // AccImageAlt a rule.
    Prefs().ignoredRuleList.SetItems({"SEO", "ACC-WCAG21", "AccImageAlt"});
    // The stored limit of 3 replaces the default of 6 for ACC-WCAG21 at Init.
    Prefs().SetRulePriority("ACC-WCAG21", 3);
    LoadBase(RuleDocument(::rule_test::Category("ACC-WCAG22", "ACC") +
                          "<rule ruleid='Acc22'><usedby category='ACC-WCAG22' priority='2'/></rule>"));
    EXPECT_EQ(Rules().FindRuleClass("SEO")->state, 2);
    EXPECT_EQ(Rules().FindRuleClass("ACC")->state, 0);
    EXPECT_EQ(Category("ACC", "ACC-WCAG21").state, 2);
    EXPECT_EQ(Category("ACC", "ACC-WCAG21").priorityLimit, 3);
    EXPECT_EQ(Category("SEO", "SEO-Titles").state, 0);
    EXPECT_EQ(Category("SEO", "SEO-Titles").priorityLimit, 6);

    // The states are swapped: the SEO class is turned on, while SEO-Titles is turned off with
    // limit 4.
    Rules().FindRuleClass("SEO")->state = 0;
    Category("SEO", "SEO-Titles").state = 2;
    Category("SEO", "SEO-Titles").priorityLimit = 4;
    // Must run before the settings are destroyed and remade. The recreated settings only see what
    // was saved here.
    Rules().SaveClassStates();
    DestroyGlobalPrefs();
    CreateGlobalPrefs();

    // SEO leaves the list now that its class is on, and SEO-Titles enters. The rule id AccImageAlt
    // and the category ACC-WCAG21 stay.
    EXPECT_EQ(Prefs().ignoredRuleList.GetItems(),
              (std::vector<std::string>{"AccImageAlt", "ACC-WCAG21", "SEO-Titles"}));
    EXPECT_EQ(Prefs().GetRulePriority("SEO-Titles"), 4);
    EXPECT_EQ(Prefs().GetRulePriority("ACC-WCAG21"), 3);
    // A limit left at its default writes nothing.
    SettingsStore& store = m_sandbox.Other();
    // The store is read directly to see which values were written at all, not just what
    // GetRulePriority returns.
    std::optional<SettingsKeyId> key = store.FindKey(kSettingsKeyPath);
    ASSERT_TRUE(key.has_value());
    // ACC-WCAG22 kept the default limit of 6, so no value was stored for it. SEO-Titles' limit of
    // 4 was stored.
    EXPECT_FALSE(store.QueryValue(*key, "ACC-WCAG22-Priority").has_value());
    EXPECT_TRUE(store.QueryValue(*key, "SEO-Titles-Priority").has_value());
}

} // namespace
