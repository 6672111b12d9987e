// Parser messages as the markup checker records them: the split of the program's texts into
// position, number and rule id, and the rules MessageToRule finds or makes.
#include <gtest/gtest.h>

#include "HtmlTestSupport.h"

namespace checking_test {

namespace {

// A stream holding one message at an event position.
std::string MessageStream(SgmlMessageType type, const std::string& text, uint32_t line, uint32_t column)
{
    // Builds the stream the checker replays: a header, then one message record carrying the event
    // position, the message type as a single byte and the program's raw text.
    std::string stream;
    SgmlStreamWriter w(stream);
    w.Header();
    w.Begin(SgmlTag::Message);
    w.Position(line, column);
    w.Byte(static_cast<uint8_t>(type));
    w.Text(text);
    w.End();
    w.EndRecord(1, true, {});
    return stream;
}

using HtmlMessageTest = HtmlValidatorTest;

TEST_F(HtmlMessageTest, MessagesSplitIntoPositionAndRuleId)
{
    const auto E = SgmlMessageType::OtherError;
    struct Case {
        SgmlMessageType type;
        std::string text;
        // Rule id to its positions, empty where the message must raise nothing.
        std::map<std::string, std::string> issues;
    };
    const Case cases[] = {
        {E, "/t/page.html:3:6:139847923701192.127:E: required attribute \"TYPE\" not specified\n",
         {{"W3cHtml127-TYPE", "(3,7)"}}},
        {E, "/t/page.html:8:46:139847923701192.108:E: there is no attribute \"xmlns:svg\"\n",
         {{"W3cHtml108-xmlns3asvg", "(8,47)"}}},
        // A later line names a place; it raises nothing.
        {E, "/t/p.html:8:6:1.68:E: end tag for \"A\" omitted, but its declaration does not permit this\n"
            "/t/p.html:7:11: start tag was here\n",
         {{"W3cHtml68-A", "(8,7)"}}},
        {E, "/t/p.html:1:0:1.344:E: no document type declaration; implying \"<!DOCTYPE HTML SYSTEM>\"\n",
         {{"W3cHtml344-3c21DOCTYPE20HTML20SYSTEM3e", "(1,1)"}}},
        {SgmlMessageType::Warning, "/t/p.html:2:4:1.338:W: cannot generate system identifier for general entity \"x\"\n",
         {{"W3cHtmlValEntity", "(2,5)"}}},
        {E, "/t/p.html:2:4:1.25:E: general entity \"y\" not defined and no default entity\n",
         {{"W3cHtmlValEntity", "(2,5)"}}},
        {E, "/t/p.html:2:9:1.325:E: reference to entity \"y\" for which no system identifier could be generated\n",
         {{"W3cHtmlValEntity", "(2,10)"}}},
        // Without a place in the text: the event's position.
        {E, "139964508890568.2201:E: cannot open \"/x/sgml.soc\" (No such file or directory)\n",
         {{"W3cHtml2201-2fx2fsgml2esoc", "(5,9)"}}},
        {SgmlMessageType::Quantity, "/t/p.html:4:2:1.75:Q: number of open elements exceeds TAGLVL (100)\n",
         {{"W3cHtml75100", "(4,3)"}}},
        {E, "/t/p.html:4:2:1.76:E: element \"FOO\" undefined\n", {{"W3cHtml76-FOO", "(4,3)"}}},
        {E, "/t/p.html:4:2:1.76:E: element \"BAR\" undefined\n", {{"W3cHtml76-BAR", "(4,3)"}}},
        {E, "/t/p.html:4:2:1.76:E: element \"a.b\" undefined\n", {{"W3cHtml76-a2eb", "(4,3)"}}},
        // Every character outside printable ASCII is one "?".
        {E, "/t/p.html:4:2:1.76:E: element \"\xC3\xA9t\xE2\x82\xAC\" undefined\n", {{"W3cHtml76-3ft3f", "(4,3)"}}},
        {E, "/t/a:b:1:2/p.html:2:3:1.76:E: element \"X\" undefined\n", {{"W3cHtml76-X", "(2,4)"}}},
        // The parser's URL access is never recorded.
        {E, "/t/p.html:1:5:1.2311:E: error connecting to \"127.0.0.1\" (Connection refused)\n", {}},
        {E, "/t/p.html:1:5:1.2300:E: URL not supported by this version\n", {}},
        {E, "/t/p.html:1:5:1.2303:E: could not resolve host \"x.test\" (try again later)\n", {}},
    };
    // Each case gets a fresh root and checker, so one case's issues never reach the next.
    for (const Case& c : cases) {
        CValidator root;
        root.NewModel();
        CHtmlValidator checker(root);
        SgmlReplayResult replay = checker.Replay(MessageStream(c.type, c.text, 5, 9), {});
        EXPECT_TRUE(replay.complete) << c.text;
        CheckedMarkup result = Result(root);
        EXPECT_EQ(result.issues, c.issues) << c.text;
    }
}

TEST_F(HtmlMessageTest, NewRulesAreModelledOnTheGeneralRule)
{
    // The made rule's help is expected to come from this rule of the same number, 99.
    CRule& base = MakeRule("W3cHtml99-BaseRule");
    base.help = "help of the message";
    // The made rule must hold a category reference of its own, equal in content but not this same
    // object.
    CRuleCategoryRef& modelReference = *GetRuleSet().FindRule("W3cHtmlError")->categoryRefs.front();
    CValidator root;
    CHtmlValidator checker(root);
    CRule* made = checker.MessageToRule("99", "  there is \"Q\" here", false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ruleId, "W3cHtml99-Q");
    EXPECT_EQ(made->kind, RuleKindParser);
    EXPECT_EQ(made->className, "ACC");
    EXPECT_EQ(made->certainty, 80);
    EXPECT_EQ(made->help, "help of the message");
    // The leading blanks stay, the first letter is raised and one period is added.
    EXPECT_EQ(made->description, "  There is \"Q\" here.");
    ASSERT_EQ(made->categoryRefs.size(), 1u);
    EXPECT_NE(made->categoryRefs[0].get(), &modelReference);
    EXPECT_EQ(made->categoryRefs[0]->categoryId, "ACC-1");
    EXPECT_EQ(made->categoryRefs[0]->priority, 2);
    EXPECT_EQ(made->categoryRefs[0]->reference, "http://guide.test/");
    // Entered: the next message of that id finds it; a text ending in "." keeps its one ".".
    EXPECT_EQ(GetRuleSet().FindRule("W3cHtml99-Q"), made);
    // This text yields the same id, W3cHtml99-Q, so the rule entered above is returned instead of
    // a new one.
    EXPECT_EQ(checker.MessageToRule("99", "another \"Q\".", false), made);
    EXPECT_EQ(checker.MessageToRule("98", "ends.", false)->description, "Ends.");
    // No base rule: the help stays empty.
    EXPECT_EQ(checker.MessageToRule("97", "x", false)->help, "");
}

TEST_F(HtmlMessageTest, WithoutTheGeneralRuleNothingIsEntered)
{
    // This empties the rule set, W3cHtmlError included, so no general rule is left to model on.
    GetRuleSet().Clear();
    CValidator root;
    CHtmlValidator checker(root);
    CRule* made = checker.MessageToRule("96", "element \"Z\" undefined", false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ruleId, "W3cHtml96-Z");
    // The rule is still returned, but it is never entered in the rule set.
    EXPECT_EQ(GetRuleSet().FindRule("W3cHtml96-Z"), nullptr);
    EXPECT_EQ(made->className, "");
    // Such a rule raises nothing: its class is unknown.
    EXPECT_NE(made->GetFilterState(), 0);
}

TEST_F(HtmlMessageTest, NewRulesOfAPageCheckAreCappedAndIdsCut)
{
    CValidator root;
    CHtmlValidator checker(root);
    CRule* general = GetRuleSet().FindRule("W3cHtmlError");
    size_t before = GetRuleSet().GetRuleCount();
    // A 300-character name makes an id longer than the cap, so the id is cut at kMaxMarkupRuleId
    // characters.
    std::string longName(300, 'n');
    CRule* longRule = checker.MessageToRule("76", "element \"" + longName + "\" undefined", false);
    EXPECT_EQ(longRule->ruleId.size(), kMaxMarkupRuleId);
    EXPECT_EQ(longRule->ruleId, ("W3cHtml76-" + longName).substr(0, kMaxMarkupRuleId));
    // Together with the long rule, these calls make exactly kMaxNewMarkupRules new rules, none of
    // them the general one.
    for (int i = 1; i < kMaxNewMarkupRules; ++i)
        EXPECT_NE(checker.MessageToRule("76", "element \"E" + std::to_string(i) + "\" undefined", false), general);
    EXPECT_EQ(GetRuleSet().GetRuleCount(), before + kMaxNewMarkupRules);
    // The 101st new id goes to the general rule; known ids are still found.
    EXPECT_EQ(checker.MessageToRule("76", "element \"LAST\" undefined", false), general);
    // E7 was entered before the cap was reached, so it is still found, and the rule count does not
    // grow.
    EXPECT_EQ(checker.MessageToRule("76", "element \"E7\" undefined", false)->ruleId, "W3cHtml76-E7");
    EXPECT_EQ(GetRuleSet().GetRuleCount(), before + kMaxNewMarkupRules);
    // Another page check starts afresh.
    CHtmlValidator next(root);
    // The cap belongs to the checker, so a new checker may make rules again.
    EXPECT_NE(next.MessageToRule("76", "element \"LAST\" undefined", false), general);
}

} // namespace

} // namespace checking_test
