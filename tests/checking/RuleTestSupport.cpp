// The rule-base fixture.
#include "RuleTestSupport.h"

#include <filesystem>
#include <fstream>

#include "RulePack.h"
#include "crawl/CrawlHooks.h"
#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Error.h"

namespace rule_test {

// QV_TEST_DATA_DIR is a build-time macro, so FixturePath("a.xml") gives that folder followed by
// "/rulebase/a.xml".
std::string FixturePath(std::string_view name)
{
    return std::string(QV_TEST_DATA_DIR) + "/rulebase/" + std::string(name);
}

std::string RuleDocument(std::string_view content, std::string_view version)
{
    // Neither the version nor the content is escaped: content goes into the rules element
    // verbatim, so callers pass ready-made XML.
    return "<ruleset version='" + std::string(version) + "'><rules>" + std::string(content) + "</rules></ruleset>";
}

std::string Category(std::string_view id, std::string_view className, std::string_view name)
{
    // No argument is escaped, so an id, class or name holding a double quote or markup produces a
    // broken element.
    return "<category categoryid=\"" + std::string(id) + "\" class=\"" + std::string(className) + "\"><name>" +
           std::string(name) + "</name></category>";
}

CXmlDoc LoadText(std::string_view text, XmlSourceKind kind)
{
    CXmlDoc doc;
    doc.LoadXMLUtf8(text, kind);
    return doc;
}

// Prefs() must exist before the rules folder can be named, so the global settings are created
// first.
void RuleBaseTest::SetUp()
{
    // The scoped run state installs m_runState for the whole test; TearDown resets it last, so
    // every other teardown step still runs with it.
    m_installedRunState = std::make_unique<CScopedRunState>(m_runState);
    m_runState.Set(kRunIdle);
    CreateGlobalPrefs();
    std::filesystem::create_directories(Prefs().rulesFolder);
    // The rule set is process-wide, so a previous test's rules would otherwise still be loaded.
    Rules().Clear();
    // Each report is recorded in m_reports in order and answered with 1, so no dialog waits for
    // input.
    SetMessageBoxHook([this](const std::string& text, unsigned) {
        m_reports.push_back(text);
        return 1;
    });
}

// Hooks are cleared before the web is destroyed and the rules emptied, and the settings go only
// after both, roughly reversing SetUp.
void RuleBaseTest::TearDown()
{
    SetMessageBoxHook({});
    SetRuleReaderProbe({});
    SetRulesHooks({});
    SetRobotsTxtHook({});
    if (FindWeb() != nullptr)
        DestroyWeb();
    Rules().Clear();
    Rules().SetReloadCallback({});
    DestroyGlobalPrefs();
    m_installedRunState.reset();
}

CRule& RuleBaseTest::Rule(std::string_view id)
{
    CRule* rule = Rules().FindRule(id);
    // This throws rather than returning null, so a missing id fails the test with its name.
    if (rule == nullptr)
        throw std::runtime_error("no rule " + std::string(id));
    return *rule;
}

std::string RuleBaseTest::WritePacked(std::string_view text, std::string path)
{
    if (path.empty())
        path = Prefs().ruleFile;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << PackRuleText(text);
    return path;
}

void RuleBaseTest::PackFixtures(const std::vector<std::string>& names, std::string_view version)
{
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(FixturePath(name));
    RulePackResult packed = MergeRuleSources(version, paths);
    // ASSERT_TRUE returns only from PackFixtures; the calling test goes on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(packed.ok) << packed.error;
    WritePacked(packed.merged);
}

CPage& RuleBaseTest::StartCheck(const std::string& url)
{
    // The web is made only when missing, so repeated calls share one web.
    if (FindWeb() == nullptr)
        CreateWeb();
    // Nothing is fetched: a site's robots.txt is taken as empty.
    SetRobotsTxtHook([](CLink&, CSite&) {});
    try {
        // The ScopeSetUp traverse only sets the check up; nothing is visited.
        GetWeb().Traverse(std::make_unique<CLink>(LinkNormal, url, nullptr), ScopeSetUp, TraverseFull);
    } catch (CError* e) {
        // The holder keeps the thrown error while its text, source file and line go into the
        // runtime_error.
        CErrorHolder held(e);
        throw std::runtime_error("the check of " + url + " does not start: " + held->FormatReportText() + " " +
                                 held->GetSourceFile() + ":" + std::to_string(held->GetLine()));
    }
    GetWeb().SetCrawlScope(ScopeMap);
    CPage* start = GetWeb().GetMainSite() != nullptr ? GetWeb().GetMainSite()->GetFirstPage() : nullptr;
    // Both the start page and the check settings must exist for the check to be usable.
    if (start == nullptr || GetWeb().GetCheckSettings() == nullptr)
        throw std::runtime_error("no check of " + url);
    return *start;
}

CPage& RuleBaseTest::AddPage(CPage& from, const std::string& url)
{
    // The link's referrer is from; AddLink can yield no page, which is turned into an exception.
    CPage* page = from.AddLink(std::make_unique<CLink>(LinkNormal, url, &from));
    if (page == nullptr)
        throw std::runtime_error("no page for " + url);
    return *page;
}

std::string RuleBaseTest::WriteRulesFile(std::string_view name, std::string_view text)
{
    std::filesystem::path path = std::filesystem::path(Prefs().rulesFolder) / name;
    // A name with subfolders, such as "a/b.xml", also creates Rules/a first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path.string();
}

} // namespace rule_test
