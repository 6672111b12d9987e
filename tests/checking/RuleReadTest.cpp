// Reading the rule base: start-up order over the packed file and the rule documents, every field
// of a rule document, the readers' error handling, and entering rules made at run time.
#include <gtest/gtest.h>

#include <filesystem>

#include "RuleTestSupport.h"
#include "foundation/Error.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"

using namespace rule_test;

namespace {

// Reading tests use the shared rule-base sandbox as it is.
class RuleReadTest : public RuleBaseTest {};

// Collects the parse-link types in the set's order, which shows the order in which the files were
// read.
std::vector<int32_t> LinkTypes(const CRuleSet& set)
{
    std::vector<int32_t> types;
    for (const ParseLinkRecord& record : set.GetParseLinks())
        types.push_back(record.linkType);
    return types;
}

TEST_F(RuleReadTest, InitTakesThePackedFileThenTheRuleDocumentsInNameOrder)
{
    // base.rules.xml goes into the packed file. b is written before a to show that the order of
    // writing does not decide the reading order.
    PackFixtures({"base.rules.xml"});
    WriteRulesFile("b.rules.xml", ReadFileBytes(FixturePath("b.rules.xml")));
    WriteRulesFile("a.rules.xml", ReadFileBytes(FixturePath("a.rules.xml")));
    // Each document holds category C of class K and one rule, whose id withId puts in place of %s.
    const std::string oneRule = RuleDocument(Category("C", "K") + "<rule ruleid='%s'><usedby category='C'/></rule>");
    auto withId = [&oneRule](const std::string& id) {
        std::string text = oneRule;
        // Only the first %s is replaced.
        return text.replace(text.find("%s"), 2, id);
    };
    // An upper-case suffix is still read, as the Upper check below shows.
    WriteRulesFile("Upper.RULES.XML", withId("Upper"));
    // A document in a subfolder is not read.
    WriteRulesFile("source/c.rules.xml", withId("FromSubFolder"));
    // A name ending only in .xml is not read.
    WriteRulesFile("notes.xml", withId("NotARuleDocument"));
    // A folder whose name ends in .rules.xml must be passed over without a report.
    std::filesystem::create_directories(Prefs().rulesFolder + "folder.rules.xml");

    Rules().Init();

    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(Rules().GetRuleSetVersion(), "1");
    // b.rules.xml is read after a.rules.xml, so b's Shared replaces a's, including certainty 70.
    EXPECT_EQ(Rule("Shared").description, "from b");
    EXPECT_EQ(Rule("Shared").certainty, 70);
    EXPECT_NE(Rules().FindRule("OnlyInB"), nullptr);
    EXPECT_NE(Rules().FindRule("Upper"), nullptr);
    EXPECT_NE(Rules().FindRule("AccImageAlt"), nullptr);
    EXPECT_EQ(Rules().FindRule("FromSubFolder"), nullptr);
    EXPECT_EQ(Rules().FindRule("NotARuleDocument"), nullptr);
    // The packed file's record, then a's, then b's.
    EXPECT_EQ(LinkTypes(Rules()), (std::vector<int32_t>{3, 2, 4}));
    // The stats rule starts with a total of 0.
    ASSERT_EQ(Rules().GetStatsRules().size(), 1u);
    EXPECT_EQ(Rules().GetStatsRules()[0].name, "StatImages");
    EXPECT_EQ(Rules().GetStatsRules()[0].total, 0);
    // Entities of the source's own document type were expanded when it was packed.
    EXPECT_NE(Rule("ErrKeyword").predicate.find("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    // Every class known after Init maps to 6. K comes from the loose documents.
    std::map<std::string, uint16_t, std::less<>> classTemplate{{"ACC", 6}, {"K", 6}, {"SEO", 6}};
    EXPECT_EQ(Rules().GetClassTemplate(), classTemplate);
    // Rule ids are kept in byte order.
    std::vector<std::string> ids;
    // Ids are in byte order, so upper-case letters sort before lower-case ones.
    for (const auto& [id, rule] : Rules().GetRules())
        ids.push_back(id);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(ids.front(), "AccImageAlt");
}

// ReadRules is called directly, without Init, so only this document's categories and rules exist.
TEST_F(RuleReadTest, EveryFieldOfARuleDocument)
{
    // A third category element repeats the id Cat. The first element with an id gives the
    // category's name and class.
    CXmlDoc doc = LoadText(RuleDocument(
        Category("Cat", "K", "Cat name") + Category("a'b", "Q", "Quoted name") + Category("Cat", "Other", "Ignored") +
        "<rule ruleid='Dup'><desc>first</desc><usedby category='Cat'/></rule>"
        "<rule ruleid='Dup' range='unknown' type='other'><desc>second</desc>"
        "  <predicate want='sometimes'>//x</predicate><usedby category='Cat'/></rule>"
        "<rule ruleid='Caps' enabled='FALSE'><usedby category='Cat'/></rule>"
        "<rule ruleid='Off' enabled='false'><usedby category='Cat'/></rule>"
        "<rule ruleid='NoPriority'><usedby category='Cat' priority=''/></rule>"
        "<rule ruleid='Unused'><desc>no category uses it</desc></rule>"
        "<rule ruleid='NoCategory'><usedby category='Missing' priority='2'/></rule>"
        "<rule ruleid='Quoted'><usedby category=\"a'b\" priority='3'/></rule>"
        "<rule ruleid='Derived' type='ruleParser'><predicate type='derived'>//x</predicate>"
        "  <usedby category='Cat' priority='1'/></rule>"
        "<rule ruleid='Parser' type='ruleParser' certainty='100'><usedby category='Cat' priority='1'/></rule>"
        "<rule ruleid='Full' range='location-count' certainty=' -5x' owner='referrer' ignorelimits='true'>"
        "  <predicate want='targetPage' targeturl='http://t.test/'>  //a[@href]  </predicate>"
        "  <desc> Desc </desc><help>Help &lt;b&gt;</help><detail>Detail %d</detail>"
        "  <usedby category='Cat' priority='4' version='v2'><reference bookmark='sec'> http://ref.test/ </reference>"
        "  </usedby><usedby category=\"a'b\" priority='99999'/></rule>"));
    Rules().ReadRules(doc, "doc.rules.xml");
    EXPECT_TRUE(m_reports.empty());

    // The second Dup replaces the first whole. Its unknown range, type and want give RangeNone,
    // RuleKindPredicate and WantPage, and certainty 0.
    EXPECT_EQ(Rule("Dup").description, "second");
    EXPECT_EQ(Rule("Dup").certainty, 0);
    EXPECT_EQ(Rule("Dup").range, RangeNone);
    EXPECT_EQ(Rule("Dup").want, WantPage);
    EXPECT_EQ(Rule("Dup").kind, RuleKindPredicate);
    // enabled='FALSE' keeps the rule, while 'false' leaves it out.
    EXPECT_NE(Rules().FindRule("Caps"), nullptr);
    EXPECT_EQ(Rules().FindRule("Off"), nullptr);
    // A rule that no usedby names is not entered.
    EXPECT_EQ(Rules().FindRule("Unused"), nullptr);
    EXPECT_EQ(Rule("Derived").kind, RuleKindDerived);
    EXPECT_EQ(Rule("Parser").kind, RuleKindParser);
    EXPECT_EQ(Rule("Parser").certainty, 100);

    // A usedby without a priority has priority 0, which a limit of 1 admits.
    CRule& noPriority = Rule("NoPriority");
    EXPECT_EQ(noPriority.categoryRefs.at(0)->priority, 0);
    EXPECT_EQ(noPriority.GetPriority(), 0);
    Rules().FindRuleClass("K")->FindCategory("Cat")->priorityLimit = 1;
    EXPECT_EQ(noPriority.GetFilterState(), 0);

    // A category without an element: empty names and class; the class "" exists.
    CRule& noCategory = Rule("NoCategory");
    EXPECT_EQ(noCategory.className, "");
    EXPECT_EQ(noCategory.categoryRefs.at(0)->categoryName, "");
    ASSERT_NE(Rules().FindRuleClass(""), nullptr);
    EXPECT_NE(Rules().FindRuleClass("")->FindCategory("Missing"), nullptr);

    // Ids with an apostrophe are found; the first element of an id gives its name and class.
    EXPECT_EQ(Rule("Quoted").className, "Q");
    EXPECT_EQ(Rule("Quoted").categoryRefs.at(0)->categoryName, "Quoted name");
    EXPECT_EQ(Rule("Dup").className, "K");
    EXPECT_EQ(Rule("Dup").categoryRefs.at(0)->categoryName, "Cat name");

    CRule& full = Rule("Full");
    EXPECT_EQ(full.range, RangeLocationCount);
    // ' -5x' reads as -5: leading spaces are skipped and reading stops at the first non-digit.
    EXPECT_EQ(full.certainty, -5);
    EXPECT_EQ(full.owner, OwnerReferrer);
    EXPECT_TRUE(full.ignoreLimits);
    EXPECT_EQ(full.want, WantTargetPage);
    EXPECT_EQ(full.targetUrl, "http://t.test/");
    // The predicate, description and reference are stored trimmed. help keeps the '<b>' that the
    // parser unescaped.
    EXPECT_EQ(full.predicate, "//a[@href]");
    EXPECT_EQ(full.description, "Desc");
    EXPECT_EQ(full.help, "Help <b>");
    EXPECT_EQ(full.detail, "Detail %d");
    EXPECT_EQ(full.className, "Q"); // the class of the last reference
    ASSERT_EQ(full.categoryRefs.size(), 2u);
    const CRuleCategoryRef& first = *full.categoryRefs[0];
    EXPECT_EQ(first.categoryId, "Cat");
    EXPECT_EQ(first.priority, 4);
    EXPECT_EQ(first.version, "v2");
    EXPECT_EQ(first.reference, "http://ref.test/");
    EXPECT_EQ(first.bookmark, "sec");
    EXPECT_EQ(first.categoryName, "Cat name");
    // 99999 does not fit a 16-bit priority and is held to 32767.
    EXPECT_EQ(full.categoryRefs[1]->priority, 32767);
    // With priorities 4 and 32767, GetPriority gives 4, which is both the first reference's
    // priority and the lower one.
    EXPECT_EQ(full.GetPriority(), 4);
    EXPECT_EQ(full.pageCount, 0u);
    EXPECT_EQ(full.GetIgnoreState(), kRuleEnabled);
}

// When one reader throws partway, it keeps the elements read before and stops. A single report is
// made, and the readers after it still run.
TEST_F(RuleReadTest, AnErrorInAReaderKeepsWhatWasReadAndGoesOn)
{
    CXmlDoc doc = LoadText(RuleDocument(Category("C", "K") + "<rule ruleid='R1'><usedby category='C'/></rule>"
                                                             "<rule ruleid='R2'><usedby category='C'/></rule>"
                                                             "<rule ruleid='R3'><usedby category='C'/></rule>"
                                                             "<rule ruleid='R4'><usedby category='C'/></rule>"
                                                             "<parselink link-type='1'/><parselink link-type='2'/>"
                                                             "<statsrule ruleid='S'/>"));
    // Throwing at the third count leaves two rules, R1 and R2.
    SetRuleReaderProbe([](std::string_view reader, size_t element) {
        if (reader == "rules" && element == 3)
            throw new CMsgError("probe", 0xE000A, QV_SOURCE_FILE, __LINE__);
    });
    Rules().ReadRules(doc, "/rules/probe.rules.xml");
    Rules().ReadParseLinks(doc, "/rules/probe.rules.xml");
    Rules().ReadStatsRules(doc, "/rules/probe.rules.xml");

    // The single report comes from the rules reader. The parse-link and stats readers ran fully
    // afterwards.
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("Failed to load the rule file /rules/probe.rules.xml."), std::string::npos);
    EXPECT_EQ(Rules().GetRuleCount(), 2u);
    EXPECT_NE(Rules().FindRule("R2"), nullptr);
    EXPECT_EQ(LinkTypes(Rules()), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Rules().GetStatsRules().size(), 1u);
}

// A loose document that fails to parse makes Init throw a CError pointer that carries the file and
// the parser's position.
TEST_F(RuleReadTest, ARuleDocumentThatDoesNotParseEndsInit)
{
    std::string path = WriteRulesFile("broken.rules.xml", "<rules>\n<rule ruleid='x'>\n</rules>\n");
    uint32_t code = 0;
    std::string text;
    try {
        Rules().Init();
    } catch (CError* e) {
        CErrorHolder held(e);
        code = e->GetCode();
        text = e->GetText();
    }
    // code stays 0 if nothing was thrown, so a nonzero code shows that Init threw.
    EXPECT_NE(code, 0u);
    EXPECT_NE(text.find(path + " line 3"), std::string::npos) << text;
    // The packed file's failure before it was reported, and start-up went on to the documents.
    EXPECT_EQ(m_reports.size(), 1u);
}

// Init logs a name used as more than one kind. Cls is a class, a category and a rule id, and Rule
// is a category and a rule id. Fine and Other each have one kind and must not be named.
TEST_F(RuleReadTest, InitLogsNamesUsedAsMoreThanOneKind)
{
    WriteRulesFile("x.rules.xml", RuleDocument(Category("Cls", "Cls") + Category("Rule", "K") + Category("Fine", "K") +
                                               "<rule ruleid='Cls'><usedby category='Fine'/></rule>"
                                               "<rule ruleid='Rule'><usedby category='Rule'/></rule>"
                                               "<rule ruleid='Other'><usedby category='Cls'/></rule>"));
    // Captures the errors that Init logs.
    LogCapture log(LOG_ERRORS);
    Rules().Init();
    std::string text = log.Read();
    EXPECT_NE(text.find("'Cls' is used as class, category and rule id"), std::string::npos) << text;
    EXPECT_NE(text.find("'Rule' is used as category and rule id"), std::string::npos) << text;
    EXPECT_EQ(text.find("'Fine'"), std::string::npos);
    EXPECT_EQ(text.find("'Other'"), std::string::npos);
}

// EnterRule with an id already held keeps the first rule object, drops the new one, and returns
// the kept rule.
TEST_F(RuleReadTest, EnterRuleKeepsTheRuleAlreadyHeld)
{
    CRule& entered = Rules().EnterRule(std::make_unique<CRule>("W3cHtml25"));
    EXPECT_EQ(&entered, Rules().FindRule("W3cHtml25"));
    // A rule entered this way has certainty 100 and the predicate kind.
    EXPECT_EQ(entered.certainty, 100);
    EXPECT_EQ(entered.kind, RuleKindPredicate);
    auto again = std::make_unique<CRule>("W3cHtml25");
    again->description = "second";
    EXPECT_EQ(&Rules().EnterRule(std::move(again)), &entered);
    // The second rule's description is not copied onto the kept one.
    EXPECT_EQ(entered.description, "");
    EXPECT_EQ(Rules().GetRuleCount(), 1u);
}

} // namespace
