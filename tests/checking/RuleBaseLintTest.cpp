// The lint of the shipped rule base: the packed Rules/current.ruleset as the program loads it, and
// the sources it is packed from. The program relies on the entries it raises by name, the seven
// classes and their categories, names that never collide, and texts that go into reports and
// XPath as they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "RuleBaseSupport.h"
#include "checking/RuleXml.h"
#include "foundation/XmlDoc.h"

using namespace checking_test;

namespace {

const std::set<std::string> kClasses = {"ERR", "STD", "ACC", "USE", "COMP", "PRIV", "SEO"};
const std::set<std::string> kCategories = {
    "ERR-Links",       "ERR-Content",     "ERR-Crawl",      "STD-Markup",       "STD-Css",         "STD-Script",
    "ACC-WCAG21",      "ACC-WCAG22",      "USE-Performance", "USE-Navigation",  "USE-Readability", "COMP-Browsers",
    "COMP-Mobile",     "COMP-Serving",    "PRIV-Transport", "PRIV-Tracking",    "PRIV-Disclosure", "SEO-Titles",
    "SEO-Descriptions", "SEO-Headings",   "SEO-KeyPhrases", "SEO-Indexing",     "SEO-Content"};

std::vector<std::string> SourcePaths()
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(kRuleSourceFolder))
        if (entry.path().string().ends_with(".rules.xml"))
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Why a help or detail text is not a well-formed fragment of the elements reports allow ("" when it is).
std::string FragmentFault(const std::string& text)
{
    static const std::set<std::string> allowed = {"p", "ul", "ol", "li", "code", "em", "strong", "a"};
    static const std::regex entity("&([A-Za-z0-9#]*);?");
    for (std::sregex_iterator it(text.begin(), text.end(), entity), end; it != end; ++it) {
        std::string name = (*it)[1];
        if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos" &&
            !std::regex_match(name, std::regex("#[0-9]+")))
            return "the entity " + it->str();
    }
    CXmlDoc doc;
    try {
        doc.LoadXMLUtf8("<fragment>" + text + "</fragment>", XmlSourceKind::Outside);
    } catch (CError* e) {
        CErrorHolder held(e);
        return "not well-formed";
    }
    for (XmlNode element : doc.SelectNodes("/fragment//*")) {
        std::string name = Name(element);
        if (!allowed.count(name))
            return "the element " + name;
        if (name == "a") {
            std::string href = GetAttr(element, "href").value_or("");
            if (!href.starts_with("https://") && !href.starts_with("http://"))
                return "the link " + href;
        }
    }
    return "";
}

size_t Words(const std::string& text)
{
    std::string plain = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    std::istringstream in(plain);
    size_t count = 0;
    for (std::string word; in >> word;)
        ++count;
    return count;
}

bool HasAttributeBreaker(const std::string& text)
{
    return text.find_first_of("&<>'\"") != std::string::npos;
}

// "%" only as "%d" or "%%".
bool PercentsAreRangeItems(const std::string& text)
{
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2))
        if (at + 1 >= text.size() || (text[at + 1] != 'd' && text[at + 1] != '%'))
            return false;
    return true;
}

class RuleBaseLintTest : public RuleBaseTest {};

} // namespace

TEST_F(RuleBaseLintTest, TheEntriesTheProgramRaisesByNameAreThere)
{
    LoadShippedRules();
    struct Entry {
        std::string id;
        bool parser;
        std::string category;
        int priority;
        int certainty;
    };
    const std::vector<Entry> entries = {
        {"W3cHtmlError", true, "STD-Markup", 3, 80},           {"W3cHtmlBadDocType", true, "STD-Markup", 2, 100},
        {"W3cHtmlValEntity", true, "STD-Markup", 4, 80},       {"W3cHtml188", true, "STD-Markup", 6, 100},
        {"W3cCssError", true, "STD-Css", 4, 60},               {"ErrPageWeight", true, "USE-Performance", 3, 100},
        {"ErrCheckPage", true, "ERR-Crawl", 6, 100},           {"ErrCrawlBlockedByPrefs", true, "ERR-Crawl", 6, 100},
        {"ErrCrawlBlockedByRobotsTxt", true, "ERR-Crawl", 6, 100}, {"ErrKeyword", false, "ERR-Content", 2, 70},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.id);
        CRule* rule = GetRuleSet().FindRule(entry.id);
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->kind == RuleKindParser, entry.parser);
        EXPECT_EQ(entry.parser, rule->predicate.empty());
        ASSERT_EQ(rule->categoryRefs.size(), 1u);
        EXPECT_EQ(rule->categoryRefs[0]->categoryId, entry.category);
        EXPECT_EQ(rule->categoryRefs[0]->priority, entry.priority);
        EXPECT_EQ(rule->certainty, entry.certainty);
    }
    EXPECT_EQ(GetRuleSet().FindRule("ErrKeyword")->range, RangeErrorPhrases);
    for (int family : {64, 68, 70, 73, 76, 79, 81, 108, 127, 323, 344, 435}) {
        CRule* rule = GetRuleSet().FindRule("W3cHtml" + std::to_string(family) + "-BaseRule");
        ASSERT_NE(rule, nullptr) << family;
        EXPECT_EQ(rule->kind, RuleKindParser);
        EXPECT_FALSE(rule->help.empty());
    }
    // The options document carries the keyword lists, the page-weight limit and the guidelines.
    std::string prefs = GetRuleSet().GetPrefsXml();
    for (std::string_view needed : {"<class name='SEO'", "ErrKeyword", "ErrPageWeight", "ACC-WCAG21", "ACC-WCAG22"})
        EXPECT_NE(prefs.find(needed), std::string::npos) << needed << " in " << prefs.substr(0, 400);
    EXPECT_NE(prefs.find("<keywords>"), std::string::npos);
}

TEST_F(RuleBaseLintTest, ClassesCategoriesAndNamesNeverCollide)
{
    std::set<std::string> categories;
    std::set<std::string> classes;
    for (const std::string& path : SourcePaths()) {
        CXmlDoc doc;
        doc.Load(path, XmlSourceKind::Own);
        for (XmlNode category : doc.SelectNodes("//rules/category")) {
            std::string id = GetAttr(category, "categoryid").value_or("");
            std::string className = GetAttr(category, "class").value_or("");
            EXPECT_TRUE(id.starts_with(className + "-")) << id;
            EXPECT_FALSE(ChildText(category, "name").empty()) << id;
            EXPECT_FALSE(HasAttributeBreaker(id + className + ChildText(category, "name"))) << id;
            categories.insert(id);
            classes.insert(className);
        }
    }
    EXPECT_EQ(categories, kCategories);
    EXPECT_EQ(classes, kClasses);

    LoadShippedRules();
    std::vector<std::string> ids;
    for (const auto& [id, rule] : GetRuleSet().GetRules())
        ids.push_back(id);
    for (const std::string& id : ids) {
        EXPECT_FALSE(categories.count(id) || classes.count(id)) << id << " names a rule and a class or category";
        EXPECT_TRUE(std::regex_match(id, std::regex("[A-Z][A-Za-z0-9]*(-[A-Za-z0-9]+)?"))) << id;
        for (const std::string& other : ids)
            EXPECT_TRUE(id == other || other.find(id) == std::string::npos) << id << " is part of " << other;
    }
    for (std::string name : {"ALL", "INV", "MAP", "RULES"})
        EXPECT_FALSE(classes.count(name) || categories.count(name) || GetRuleSet().FindRule(name)) << name;
    EXPECT_GE(ids.size(), 115u);
}

TEST_F(RuleBaseLintTest, EveryRuleKeepsToTheRulesOfClassPriorityCertaintyAndText)
{
    LoadShippedRules();
    std::map<std::string, int> perClass;
    const std::regex xsltOnly("(current|format-number|document|key|generate-id|system-property)\\s*\\(");
    for (const auto& [id, held] : GetRuleSet().GetRules()) {
        const CRule& rule = *held;
        SCOPED_TRACE(id);
        ++perClass[rule.className];
        EXPECT_TRUE(kClasses.count(rule.className)) << rule.className;
        EXPECT_GE(rule.certainty, 1);
        EXPECT_LE(rule.certainty, 100);
        std::set<std::string> classesUsed;
        for (const auto& ref : rule.categoryRefs) {
            classesUsed.insert(ref->categoryId.substr(0, ref->categoryId.find('-')));
            EXPECT_FALSE(HasAttributeBreaker(ref->categoryId + ref->reference + ref->bookmark + ref->version));
            EXPECT_TRUE(ref->reference.starts_with("https://") || ref->reference.starts_with("http://")) << ref->reference;
            EXPECT_FALSE(ref->bookmark.empty());
            if (rule.className == "ACC") {
                EXPECT_GE(ref->priority, 1);
                EXPECT_LE(ref->priority, 4);
                EXPECT_EQ(ref->version, ref->categoryId == "ACC-WCAG21" ? "2.1" : "2.2");
                EXPECT_EQ(ref->reference,
                          ref->categoryId == "ACC-WCAG21" ? "https://www.w3.org/TR/WCAG21/" : "https://www.w3.org/TR/WCAG22/");
            } else {
                EXPECT_GE(ref->priority, 1);
                EXPECT_LE(ref->priority, 6);
            }
        }
        EXPECT_EQ(classesUsed.size(), 1u) << "the categories of a rule belong to one class";
        if (rule.className == "ACC") {
            bool in22 = std::any_of(rule.categoryRefs.begin(), rule.categoryRefs.end(),
                                    [](const auto& ref) { return ref->categoryId == "ACC-WCAG22"; });
            EXPECT_TRUE(in22) << "every criterion of 2.1 is one of 2.2";
        }
        EXPECT_FALSE(HasAttributeBreaker(id));
        EXPECT_FALSE(rule.description.empty());
        if (!rule.help.empty() || !id.ends_with("-BaseRule")) {
            EXPECT_EQ(FragmentFault(rule.help), "");
            size_t words = Words(rule.help);
            EXPECT_GE(words, 40u);
            EXPECT_LE(words, 150u);
        }
        // Expressions are replaced by escaped values before the detail goes into a report.
        EXPECT_EQ(FragmentFault(std::regex_replace(rule.detail, std::regex("\\{[^}]*\\}"), "value")), "");
        EXPECT_LE(rule.detail.size(), 600u);
        EXPECT_TRUE(PercentsAreRangeItems(rule.predicate)) << rule.predicate;
        EXPECT_TRUE(PercentsAreRangeItems(rule.detail)) << rule.detail;
        EXPECT_EQ(std::count(rule.detail.begin(), rule.detail.end(), '{'),
                  std::count(rule.detail.begin(), rule.detail.end(), '}'));
        EXPECT_FALSE(std::regex_search(rule.predicate, xsltOnly)) << rule.predicate;
        EXPECT_FALSE(std::regex_search(rule.detail, xsltOnly)) << rule.detail;
        if (rule.range == RangeNone) {
            EXPECT_EQ(rule.predicate.find("%d"), std::string::npos);
        }
    }
    // The floor of each class.
    const std::map<std::string, int> floor = {{"ACC", 38}, {"SEO", 15}, {"ERR", 12}, {"STD", 10},
                                              {"USE", 11}, {"COMP", 10}, {"PRIV", 9}};
    for (const auto& [className, least] : floor)
        EXPECT_GE(perClass[className], least) << className;
}
