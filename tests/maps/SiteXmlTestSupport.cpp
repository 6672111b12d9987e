// The site XML fixture.
#include "SiteXmlTestSupport.h"

#include "checking/BenchmarkSet.h"
#include "checking/RuleSet.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "maps/MapStyle.h"
#include "maps/MapTree.h"
#include "support/FileBytes.h"

namespace sitexml_test {

// The folder comes from the build definition QV_TEST_DATA_DIR plus "/sitexml/", and name is
// appended as given, so "a/b.xml" reaches a subfolder.
std::string GoldenPath(const std::string& name)
{
    return std::string(QV_TEST_DATA_DIR) + "/sitexml/" + name;
}

CXmlDoc ParseSiteXml(const std::string& text)
{
    CXmlDoc doc;
    // Whitespace is kept so the text between elements stays in the document and shows up in
    // Flatten's lines.
    doc.SetPreserveWhiteSpace(true);
    try {
        // A load error arrives as a thrown CError pointer. CErrorHolder holds it for its text, and
        // ADD_FAILURE records a non-fatal failure, so the test goes on with the empty document.
        doc.LoadXML(text, XmlSourceKind::Own);
    } catch (CError* e) {
        CErrorHolder held(e);
        ADD_FAILURE() << "the site XML does not parse: " << held->GetText();
    }
    return doc;
}

size_t CountNodes(const CXmlDoc& doc, const std::string& xpath)
{
    // Each call runs the XPath anew, and a path that selects nothing gives 0.
    return doc.SelectNodes(xpath).size();
}

std::string ValueOf(const CXmlDoc& doc, const std::string& xpath)
{
    std::vector<XmlNode> nodes = doc.SelectNodes(xpath);
    // Only the first match counts. No match gives "", the same as an empty text, so these two
    // cases can't be told apart here.
    return nodes.empty() ? std::string() : TextContent(nodes.front());
}

std::vector<std::string> Flatten(const CXmlDoc& doc)
{
    std::vector<std::string> lines;
    // The walk is depth-first and keeps its own stack, starting from the root element.
    std::vector<XmlNode> pending{doc.DocumentElement()};
    while (!pending.empty()) {
        XmlNode node = pending.back();
        pending.pop_back();
        if (Type(node) == XmlNodeType::Element) {
            // An element yields "<name" and then " attr=[value]" for each attribute. For id="x"
            // the line is "<p id=[x]", and the brackets show empty values and spaces.
            std::string line = "<" + Name(node);
            for (const auto& [name, value] : Attributes(node))
                line += " " + name + "=[" + value + "]";
            lines.push_back(line);
            std::vector<XmlNode> children;
            for (XmlNode child = FirstChild(node); child; child = NextSibling(child))
                children.push_back(child);
            // Children go onto the stack in reverse, so the first child is popped first. For
            // <a><b/><c/></a> the lines are "<a", "<b", "<c". There are no closing lines, so the
            // output shows order but not depth.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        } else {
            // Any node that is not an element is listed as "text [value]", whitespace included.
            lines.push_back("text [" + Value(node) + "]");
        }
    }
    return lines;
}

void SiteXmlTest::SetUp()
{
    MapTest::SetUp();
    // m_map points at the map that MakeCurrentMap returns by reference. Save writes through it, so
    // SetUp must run first.
    m_map = &MakeCurrentMap();
    m_map->GetStyle()->SetTitleStyle(kTitleShort);
}

CRule& SiteXmlTest::AddRule(const std::string& id, const std::string& className,
                            const std::vector<std::string>& categories, uint32_t pageCount)
{
    auto rule = std::make_unique<CRule>(id);
    rule->className = className;
    rule->pageCount = pageCount;
    rule->certainty = 80;
    // The "<", ">" and "&" in these texts make the saved file depend on how the writer escapes
    // them.
    rule->description = "Rule " + id + " <checks>";
    rule->help = "<p>Help for " + id + "</p>";
    CRuleClass& ruleClass = GetRuleSet().GetRuleClass(className);
    int16_t priority = 2;
    for (const std::string& category : categories) {
        // The result is discarded, and the call is made only for its effect on ruleClass.
        ruleClass.GetCategory(category);
        auto reference = std::make_unique<CRuleCategoryRef>();
        reference->categoryId = category;
        // The first category gets priority 2 and each later one 3. R1 with {"ACC-A", "ACC-B"} gets
        // 2 in ACC-A and 3 in ACC-B.
        reference->priority = priority;
        priority = 3;
        reference->reference = "http://ref.test/" + category + "?a=1&b=2";
        reference->categoryName = "Name of " + category;
        reference->bookmark = "sect-" + category;
        // Only references to ACC-A carry a version.
        reference->version = category == "ACC-A" ? "2.0" : "";
        rule->categoryRefs.push_back(std::move(reference));
    }
    // The rule set takes ownership. The returned reference lets callers adjust the entered rule,
    // as BuildModel does for R1 and R3.
    return GetRuleSet().EnterRule(std::move(rule));
}

void SiteXmlTest::AddStatsRecord(const std::string& name)
{
    // The built document is <rules><statsrule
    // ruleid=name><node-path>//img</node-path><value-expr>1</value-expr></statsrule></rules>,
    // handed over under the name "stats.rules.xml".
    CXmlDoc doc;
    doc.Create();
    XmlNode rules = AppendElement(doc.Document(), "rules");
    XmlNode record = AppendElement(rules, "statsrule");
    SetAttr(record, "ruleid", name);
    AppendText(AppendElement(record, "node-path"), "//img");
    AppendText(AppendElement(record, "value-expr"), "1");
    GetRuleSet().ReadStatsRules(doc, "stats.rules.xml");
}

void SiteXmlTest::BuildModel()
{
    CRuleSet& rules = GetRuleSet();
    // Classes and categories are set up before the rules that name them. BuildClassTemplate runs
    // only after all four rules are entered.
    CRuleClass& acc = rules.GetRuleClass("ACC");
    acc.GetCategory("ACC-A").priorityLimit = 6;
    acc.GetCategory("ACC-B").state = kRuleStateOff;
    CRuleClass& seo = rules.GetRuleClass("SEO");
    seo.state = kRuleStateOff;
    seo.GetCategory("SEO-A");
    CRule& r1 = AddRule("R1", "ACC", {"ACC-A", "ACC-B"}, 2);
    r1.help = "<p>See <code>alt</code> &amp; <a href='https://w3.test/x'>the guide</a>.</p>";
    AddRule("R2", "ACC", {"ACC-A"}, 0);
    AddRule("R3", "ACC", {"ACC-A"}, 0).SetIgnoreState(kRuleIgnoredAlways);
    AddRule("R4", "SEO", {"SEO-A"}, 1);
    rules.BuildClassTemplate();
    AddStatsRecord("S1");

    CPage* home = m_home = Start("http://h.test/", ScopeCheck);
    // The child's query holds "&", so its address must be escaped in the XML.
    m_child = Found(home, "a.html?x=1&y=2", LinkNormal, 3, 5);
    m_missing = Found(home, "missing.html", LinkNormal, 4, 5);
    m_outside = Found(home, "http://o.test/x.html", LinkNormal, 5, 5);
    m_under = Found(home, "logo.png", LinkEmbedded, 6, 5);
    m_hidden = Found(home, "hidden.html", LinkNormal, 7, 5);
    // The child links back to "/", to an anchor, and to missing.html a second time.
    Found(m_child, "/", LinkNormal, 2, 1);
    Found(m_child, "#top", LinkNormal, 2, 9);
    Found(m_child, "missing.html", LinkNormal, 3, 1);

    home->SetTitle("Home");
    home->SetShortTitle("Home");
    m_child->SetTitle("Child \"A\" & B");
    m_child->SetShortTitle("Child \"A\" & B");
    m_outside->SetShortTitle("Elsewhere");
    // Every page but m_missing gets 200 and text/html. The picture's image/png is set after the
    // loop so that it is not overwritten.
    for (CPage* page : {home, m_child, m_outside, m_under, m_hidden}) {
        page->SetStatus(HttpOk);
        page->GetHeaders().mimeType = "text/html";
    }
    m_missing->SetStatus(HttpNotFound);
    m_under->GetHeaders().mimeType = "image/png";
    // The hidden page is found and OK but flagged off the map.
    m_hidden->SetFlag(kPageOnMap, false);
    home->GetHeaders().lastModified = model_test::kGoldenModified;
    home->GetMetaMap()[PooledString("keywords")] = PooledString("maps, sites");
    home->GetMetaMap()[PooledString("description")] = PooledString("Home & \"more\"");

    CIssue seven;
    seven.rule = rules.FindRule("R1");
    // The positions run from {10, 1} to {70, 7}.
    for (int32_t i = 1; i <= 7; ++i)
        seven.positions.push_back({i * 10, i});
    // The details already hold markup and an escaped "&lt;".
    seven.details = {"<a href='#' onkeypress='this.click()' onclick='viewSource( 3, 0, 0 )' "
                     "class='viewsource'>missing.html</a><span class='accessible'>,</span>",
                     "2 &lt; 3 words"};
    m_child->GetIssues().push_back(seven);
    // The fixture owns the stray rule, not the rule set, so FindRule never returns it. The member
    // keeps it alive while the child's issue points at it.
    m_strayRule = std::make_unique<CRule>("STRAY");
    CIssue stray;
    stray.rule = m_strayRule.get();
    m_child->GetIssues().push_back(stray);
    CIssue unnamed;
    m_child->GetIssues().push_back(unnamed);
    CIssue none;
    none.rule = rules.FindRule("R1");
    // Only the child's one link to missing.html matches, and the missing page's issue refers to
    // that link.
    for (const auto& link : m_child->GetOutgoingLinks())
        if (link->GetTargetPage() == m_missing)
            none.concernedLink = link.get();
    m_missing->GetIssues().push_back(none);

    auto settings = std::make_unique<CPrefs>("http://h.test/");
    CBenchmark record;
    record.timestamp = model_test::kGoldenModified;
    record.pages = 6;
    record.fullCheck = true;
    record.priorityPages[1] = 2;
    record.classPages[1]["ACC"] = 2;
    // The record is added under settings for the home address before those settings move into
    // Web().
    GetBenchmarkSet(*settings)->AddBenchmark(record);
    Web().SetCheckSettings(std::move(settings));

    BuildTree();
    // The picture hangs below the page outside the site.
    CTreePageStruct& picture = *GetPageNode(*m_under);
    // The picture is detached from where BuildTree placed it and reinserted under the outside
    // page's node.
    CTreePageStruct::Unlink(picture);
    CTreePageStruct::InsertAfter(picture, nullptr, *GetPageNode(*m_outside));
}

std::string SiteXmlTest::Save(uint32_t flags, const std::string& name)
{
    // The same name overwrites the earlier file, and the returned text is the file as it was
    // written.
    const std::string path = PathOf(name);
    m_map->SaveXml(path, flags);
    return ReadFileBytes(path);
}

} // namespace sitexml_test
