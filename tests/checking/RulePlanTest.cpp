// The rule runner's plans: which steps the page's name index answers, that a planned selection
// is the one XPath alone makes (document order, duplicates, namespaces, case), and that a rule
// no plan covers still runs through XPath.
#include <gtest/gtest.h>

#include "RunnerTestSupport.h"
#include "checking/RuleQueries.h"
#include "checking/XPathShape.h"
#include "foundation/XmlDoc.h"

using namespace checking_test;

namespace {

struct RunnerOptionsBack {
    ~RunnerOptionsBack() { SetRuleRunnerOptions({}); }
};

} // namespace

TEST(RulePlanTest, OnlyStepsWhoseNodesCannotChangeAreTakenFromTheIndex)
{
    struct Case {
        const char* expr;
        const char* text; // "" for no plan
        const char* steps; // per step: kind, names, needed attributes
    };
    const Case cases[] = {
        {"//img[not(@alt)]", "$qv-index-0[not(@alt)]", "e:img "},
        {"//*[self::h1 or self::h2[@x]][not(.)]", "$qv-index-0[self::h1 or self::h2[@x]][not(.)]", "e:h1,h2 "},
        {"//*[normalize-space(@role)][@a='x' and @b]", "$qv-index-0[normalize-space(@role)][@a='x' and @b]",
         "e:*@role@a@b "},
        // A comparison with a boolean is true without the attribute; "or" needs neither side.
        {"//*[@a = false()][@b or @c]", "$qv-index-0[@a = false()][@b or @c]", "e:* "},
        {"//input[@id = //label/@for]", "$qv-index-0[@id = $qv-index-1/@for]", "e:input e:label "},
        {"count(//@href) + count(//text())", "count($qv-index-0) + count($qv-index-1)", "a:href t "},
        {"(//p)[2] | /descendant::li[@x]", "($qv-index-0)[2] | $qv-index-1[@x]", "e:p e:li@x "},
        // Below a first step "/name[...]": after it, and after "." in its own predicates (not in
        // predicates nested deeper, whose "." is another node).
        {"/doc[@a]//text()[contains(., 'x')]/..", "$qv-index-0[contains(., 'x')]/..", "t/ "},
        {"/doc[count(.//a[@href]) > 2][not(.//main or .//b[.//i])]/x",
         "/doc[count($qv-index-0[@href]) > 2][not($qv-index-1 or $qv-index-2[.//i])]/x", "e:a@href/ e:main/ e:b/ "},
        {"/doc[not(x/@y)]/descendant::*[@id][@id = preceding::*/@id]",
         "$qv-index-0[@id][@id = preceding::*/@id]", "e:*@id=id/ "},
        {"/doc[1]//@a | /doc//node()", "", ""},
        // Comparisons with the same attribute of other elements need a value held twice.
        {"//*[@id][@id = preceding::*[not(x)]/@id or @id = ancestor::*/@id]",
         "$qv-index-0[@id][@id = preceding::*[not(x)]/@id or @id = ancestor::*/@id]", "e:*@id=id "},
        {"//*[@id = self::*/@id or @id = preceding::*/@name][@a = following::x/@a | y/@a]",
         "$qv-index-0[@id = self::*/@id or @id = preceding::*/@name][@a = following::x/@a | y/@a]", "e:* "},
        // Text tests need a key and lists that read no context node.
        {"//h2[contains(concat(' ',normalize-space(translate(.,'AB','ab')),' '),/doc/@k)][contains(normalize-space(translate(., @x, 'a')), 'k')]",
         "$qv-index-0[contains(concat(' ',normalize-space(translate(.,'AB','ab')),' '),/doc/@k)][contains(normalize-space(translate(., @x, 'a')), 'k')]",
         "e:h2~/doc/@k "},
        {"//text()[contains(normalize-space(translate(.,'A','a')),string(.))]",
         "$qv-index-0[contains(normalize-space(translate(.,'A','a')),string(.))]", "t "},
        // Positions, other axes or node tests, prefixes, relative paths and variables stay XPath's.
        {"//p[1]", "", ""},
        {"//li[last()]", "", ""},
        {"//p[count(b)]", "", ""},
        {"/descendant::p[2]", "", ""},
        {"//svg:rect | //@xml:lang | //node() | //comment() | //@*", "", ""},
        {".//p | a//p | $v//p", "", ""},
        {"//p[$v]", "", ""},
        {"//p[", "", ""},
    };
    for (const Case& c : cases) {
        std::optional<XPathIndexPlan> plan = PlanIndexSteps(c.expr);
        EXPECT_EQ(plan ? plan->text : "", c.text) << c.expr;
        std::string steps;
        for (const XPathIndexStep& step : plan ? plan->steps : std::vector<XPathIndexStep>()) {
            steps += step.kind == XPathIndexStep::Kind::Elements ? "e" : step.kind == XPathIndexStep::Kind::Attributes ? "a" : "t";
            for (size_t i = 0; i < step.names.size(); ++i)
                steps += (i == 0 ? ":" : ",") + step.names[i];
            if (step.kind == XPathIndexStep::Kind::Elements && step.names.empty())
                steps += ":*";
            for (const std::string& attribute : step.neededAttributes)
                steps += "@" + attribute;
            for (const std::string& attribute : step.sharedValues)
                steps += "=" + attribute;
            if (!step.textTests.empty())
                steps += "~" + step.textTests.front().key;
            steps += step.belowRoot ? "/ " : " ";
        }
        EXPECT_EQ(steps, c.steps) << c.expr;
    }
    EXPECT_EQ(IndexStepOfVariable(IndexStepVariable(12)), 12u);
    EXPECT_EQ(IndexStepOfVariable("qv-index-"), std::nullopt);
    EXPECT_EQ(IndexStepOfVariable("qv-index-1x"), std::nullopt);
}

TEST(RulePlanTest, PlannedSelectionsAreXPathsOwnOnModelsOfEveryKind)
{
    // Names in a namespace and with a prefix, names differing in case only, CDATA, xml:lang, an
    // attribute on elements of several names, nesting of one name, and an issues element added
    // after the index was made.
    CXmlDoc doc;
    doc.LoadXML("<doc xmlns:s='urn:s'><body role='main'><P id='u'>Upper</P><p id='a' role='note'>one <b>two</b></p>"
                "<s:svg><s:p id='n'/><p role='img'/></s:svg><div xml:lang='en' lang='de'><p><![CDATA[three]]></p>"
                "<div><p role='x'>four</p></div></div><label for='a'/><input id='a'/><input id='z'/>"
                "<?pi x?><!-- c --><h2 role=''/><h1>five</h1></body></doc>");
    RunnerOptionsBack back;
    SetRuleRunnerOptions({.nameCheck = false, .crossCheck = true});
    GetRuleRunStats() = {};
    CModelNames names;
    names.Collect(doc.Document());
    ASSERT_TRUE(names.Complete());
    XmlNode issues = AppendElement(doc.DocumentElement(), "issues");
    SetAttr(AppendElement(issues, "p"), "role", "issue");
    names.Extend(issues);

    const char* const expressions[] = {
        "//p", "//P", "//*", "//text()", "//@role", "//@lang", "//*[self::h1 or self::p or self::h2]",
        "//*[normalize-space(@role)]", "//p[@role != 'x']", "//*[self::p or self::div][@role or @lang]",
        "//input[not(@id = //label/@for)]", "//p | //*[@role] | //div//p", "(//p)[2] | (//p)[last()]",
        "//p[text()]/..", "//text()[contains(., 'o')]/parent::*", "count(//p)", "//nothing | //@nothing",
        "//p[1]", "/descendant::p[@role]", "/doc[body]//p[@role]", "/doc[nothing]//p", "/doc//text()[. = 'four']/..",
        "/doc[count(.//p) > 3][.//h1 and not(.//doc)]", "/doc/descendant::*[@role]", "/doc//doc | /doc//*[@lang]",
        "//text()[contains(normalize-space(translate(., 'OUF', 'ouf')), 'four')]",
        "//*[contains(concat(' ', normalize-space(translate(., 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
        "'abcdefghijklmnopqrstuvwxyz')), ' '), ' upper ')]",
        "/doc//*[contains(normalize-space(translate(., 'Ü', 'u')), 'one two')]",
        "//p[contains(normalize-space(translate(., 'e', '')), concat('on', ''))]",
        // Elements whose text lacks the key, with elements below them that lack it too.
        "//*[contains(normalize-space(translate(., 'FIVE', 'five')), 'five')]",
        "/doc//*[contains(normalize-space(translate(., 'R', 'r')), 'four')][not(*[contains(normalize-space("
        "translate(., 'R', 'r')), 'four')])]",
        "//*[contains(normalize-space(translate(., 'o ', '')), 'netw')]",
        "//*[@id = preceding::*/@id or @id = ancestor::*/@id]", "//*[@id][@id = following::*[self::input]/@id]",
        "//*[@for = following::*/@for]",
    };
    for (const char* expr : expressions) {
        SCOPED_TRACE(expr);
        CRuleQuery& query = GetRuleQuery(expr);
        EXPECT_EQ(query.HasPlan(), std::string_view(expr) != "//p[1]");
        std::optional<std::vector<XmlNode>> nodes = query.Select(doc.Document(), &names, "a test");
        if (std::string_view(expr) == "count(//p)") {
            EXPECT_FALSE(nodes);
            continue;
        }
        ASSERT_TRUE(nodes);
        EXPECT_EQ(*nodes, doc.SelectNodes(expr));
    }
    EXPECT_EQ(GetRuleRunStats().planDifferences, std::vector<std::string>());
    // Every expression but "//p[1]" went through its plan.
    EXPECT_EQ(GetRuleRunStats().crossChecked, std::size(expressions) - 1);
}

TEST_F(RunnerTest, RulesNoPlanCoversRunThroughXPath)
{
    LoadRules(RuleDoc(RuleXml("SecondItem", "//li[2]") + RuleXml("MarkedItem", "//li[@class]") +
                      RuleXml("NoList", "//ol", "want='allPages'")));
    ASSERT_FALSE(GetRuleQuery("//li[2]").HasPlan());
    ASSERT_TRUE(GetRuleQuery("//li[@class]").HasPlan());
    CPage* start = StartSite("http://h.test/");
    GetRuleRunStats() = {};
    CheckModel(*start, "<doc wsx-fullurl='x'><ul wsx-line='2' wsx-col='1'><li wsx-line='3' wsx-col='1'/>"
                       "<li wsx-line='4' wsx-col='3' class='a'/></ul><ul wsx-line='5' wsx-col='1'>"
                       "<li wsx-line='6' wsx-col='1'/><li wsx-line='7' wsx-col='5'/></ul></doc>");
    EXPECT_EQ(IssuesOf(*start), (std::vector<IssueTuple>{{"MarkedItem", {{4, 3}}, {""}, ""},
                                                         {"NoList", {{1, 1}}, {""}, ""},
                                                         {"SecondItem", {{4, 3}, {7, 5}}, {""}, ""}}));
    // "//ol" is decided by the element-name check; "//li[2]" by XPath alone.
    EXPECT_EQ(GetRuleRunStats().selections, 2u);
    EXPECT_EQ(GetRuleRunStats().planSelections, 1u);
}

TEST(RulePlanTest, AMirrorIndexedAheadAnswersAsTheFinishedModelsOwnIndex)
{
    // The model a worker mirrored, with text at the document element's level last; then what its
    // page's turn adds: attributes of the document element (some named as attributes below it),
    // text joining that last text, appended elements and trailing text.
    CXmlDoc doc;
    doc.LoadXML("<doc wsx-line='1'><html lang='en'><body role='main'><p id='a' wsx-text-type='0'>one</p>"
                "<img alt='x'/></body></html>tail</doc>");
    RunnerOptionsBack back;
    SetRuleRunnerOptions({.nameCheck = false, .crossCheck = false});
    CModelNames names;
    names.CollectMirror(doc.Document());
    XmlNode top = doc.DocumentElement();
    SetAttr(top, "wsx-line", "2");
    SetAttr(top, "wsx-fullurl", "http://h.test/");
    SetAttr(top, "role", "document");
    AppendText(top, " more");
    XmlNode headers = AppendElement(top, "wsx-http-headers");
    SetAttr(AppendElement(headers, "wsx-http-header"), "name", "Server");
    XmlNode links = AppendElement(top, "wsx-linksout");
    SetAttr(AppendElement(links, "wsx-link"), "full-url", "http://h.test/a");
    SetAttr(top, "wsx-text-type", 2);
    AppendText(top, "end");
    names.FinishMirror();
    ASSERT_TRUE(names.Complete());

    for (const char* expr : {"//*", "//@*", "//@role", "//@wsx-line", "//@wsx-text-type", "//@name", "//text()",
                             "//wsx-link", "/doc/@wsx-fullurl", "//*[@role]", "//p[@wsx-text-type]",
                             "//*[self::wsx-link or self::p]", "//text()[contains(., 'e')]/parent::*"}) {
        SCOPED_TRACE(expr);
        std::optional<std::vector<XmlNode>> nodes = GetRuleQuery(expr).Select(doc.Document(), &names, "a test");
        ASSERT_TRUE(nodes);
        EXPECT_EQ(*nodes, doc.SelectNodes(expr));
    }
}
