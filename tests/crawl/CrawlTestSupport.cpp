// The crawl fixture and its doubles.
#include "CrawlTestSupport.h"

#include <algorithm>
#include <mutex>

#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"

namespace crawl_test {

using namespace model_test;

// Reads in the order Write writes: id, then pageCount. The timer is neither read nor written.
void TestRule::Read(CObjIStream& is)
{
    id = is.ReadString();
    pageCount = is.ReadInt32();
}

void TestRule::Write(CObjOStream& os) const
{
    os.WriteString(id);
    os.WriteInt32(pageCount);
}

void TestRuleSet::Read(CObjIStream& is)
{
    is.ReadObjectVector(rules);
}

void TestRuleSet::Write(CObjOStream& os) const
{
    os.WriteObjectVector(rules);
}

// A linear search that skips null entries and returns the first rule with the id, or nullptr when
// there is none.
TestRule* TestRuleSet::Find(const std::string& id) const
{
    for (const auto& rule : rules)
        if (rule != nullptr && rule->id == id)
            return rule.get();
    return nullptr;
}

// Example: this set {RuleA 2, RuleB 1} merged with read {RuleB 3, RuleC 1} gives {RuleA 2, RuleB
// 4, RuleC 1}, and read keeps only RuleB 3. A rule moved over is found by later Find calls, so a
// repeated id in read adds into the rule moved just before.
void TestRuleSet::Merge(TestRuleSet& read)
{
    for (auto& rule : read.rules) {
        if (rule == nullptr)
            continue;
        if (TestRule* known = Find(rule->id))
            known->pageCount += rule->pageCount;
        else
            rules.push_back(std::move(rule));
    }
    // Moving leaves null slots in read. Erasing them, and any nulls read already held, leaves read
    // with only the rules merged by count.
    std::erase(read.rules, nullptr);
    // The comparator dereferences every pointer, so this set must hold no nulls at this point.
    std::sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
}

// A function-local static, made on the first call and shared by every test in the process.
// CrawlTest::SetUp refills it and TearDown empties it.
TestRuleSet& GlobalTestRules()
{
    static TestRuleSet s_rules;
    return s_rules;
}

std::unique_ptr<CPageTreeNode> TestTreeRoot::SiteNode::MakePageNode(CPage& page)
{
    root->calls.push_back("page " + page.GetUrl().str());
    return std::make_unique<PageNode>();
}

std::unique_ptr<CSiteTreeNode> TestTreeRoot::MakeSiteNode(CSite& site)
{
    calls.push_back("site " + site.GetStartLink().GetAbsoluteUrl().str());
    auto node = std::make_unique<SiteNode>();
    // The back pointer lets page nodes write into this root's calls, so one list shows site and
    // page calls in order.
    node->root = this;
    return node;
}

void TestTreeRoot::Refresh(int mode)
{
    calls.push_back("refresh " + std::to_string(mode));
}

std::string RecordingMaps::NameOf(const CPersistentObj* object)
{
    // Gives "?" for null and for any object that is not a Named.
    auto named = dynamic_cast<const Named*>(object);
    return named != nullptr ? named->name : "?";
}

std::unique_ptr<CPersistentObj> RecordingMaps::NewErrMapStyle()
{
    calls.emplace_back("NewErrMapStyle");
    return std::make_unique<Named>("dashboard style");
}

std::unique_ptr<CPersistentObj> RecordingMaps::CloneDefaultStyle()
{
    calls.emplace_back("CloneDefaultStyle");
    return std::make_unique<Named>("default style");
}

std::unique_ptr<CPersistentObj> RecordingMaps::CloneCurrentStyle()
{
    calls.emplace_back("CloneCurrentStyle");
    return current != nullptr ? std::make_unique<Named>("current style") : nullptr;
}

std::unique_ptr<CPersistentObj> RecordingMaps::CreateSiteMap(std::unique_ptr<CPersistentObj> style)
{
    calls.push_back("CreateSiteMap " + NameOf(style.get()));
    // made is incremented before use, so the first map is named "map 1".
    return std::make_unique<Named>("map " + std::to_string(++made));
}

void RecordingMaps::Create(CPersistentObj& map)
{
    calls.push_back("Create " + NameOf(&map));
}

std::string RecordingMaps::GetThumbnailFolder(CPersistentObj& map)
{
    // The static_cast needs map to be a Named, as every map this double makes is.
    return static_cast<Named&>(map).thumbnailFolder;
}

void RecordingMaps::SetThumbnailFolder(CPersistentObj& map, const std::string& folder)
{
    calls.push_back("SetThumbnailFolder " + NameOf(&map) + " " + folder);
    static_cast<Named&>(map).thumbnailFolder = folder;
}

void RecordingMaps::SaveTempAndShow(CPersistentObj& map, uint32_t flags)
{
    calls.push_back("SaveTempAndShow " + NameOf(&map) + " " + std::to_string(flags));
}

void RecordingMaps::SetCurrentMap(std::unique_ptr<CPersistentObj> map)
{
    calls.push_back("SetCurrentMap " + NameOf(map.get()));
    current.reset(static_cast<Named*>(map.release()));
}

void RecordingMaps::ShowInBrowser(CPersistentObj& map, uint32_t flags)
{
    calls.push_back("ShowInBrowser " + NameOf(&map) + " " + std::to_string(flags));
}

void CrawlTest::SetUp()
{
    static std::once_flag s_once;
    // Class registration is process-wide, so it runs once even though SetUp runs for every test.
    std::call_once(s_once, [] {
        RegisterPersistentClass<TestRule>();
        RegisterPersistentClass<TestRuleSet>();
        RegisterPersistentClass<WebHolder>();
    });
    ModelTest::SetUp();
    m_runState.Set(kRunChecking);
    TestRuleSet& rules = GlobalTestRules();
    rules.rules.clear();
    rules.rules.push_back(std::make_unique<TestRule>("RuleA"));
    rules.rules.push_back(std::make_unique<TestRule>("RuleB"));

    // Answers 0 until the m_guardFromCall-th call, then m_guardCode on that call and every later
    // one. With m_guardFromCall 3, calls 1 and 2 give 0 and call 3 gives the code.
    SetResourceGuardHook([this](int) { return ++m_guardCalls >= m_guardFromCall ? m_guardCode : 0u; });
    RulesHooks hooks;
    hooks.resetRules = [this](int keep) { m_ruleResets.push_back(keep); };
    hooks.checkGlobalRules = [this](CPage& page, int mode) { m_globalRuleRuns.emplace_back(page.GetUrl().str(), mode); };
    hooks.globalRuleSet = [] { return &GlobalTestRules(); };
    hooks.countRules = [] { return static_cast<uint32_t>(GlobalTestRules().rules.size()); };
    hooks.mergeRuleSet = [](CPersistentObj& read) { GlobalTestRules().Merge(static_cast<TestRuleSet&>(read)); };
    hooks.globalRuleOf = [](const CIssueRule& rule) -> CIssueRule* {
        return GlobalTestRules().Find(static_cast<const TestRule&>(rule).id);
    };
    hooks.ruleTimings = [] {
        std::vector<RuleTiming> timings;
        for (const auto& rule : GlobalTestRules().rules)
            timings.push_back({rule->id, rule->timer});
        return timings;
    };
    SetRulesHooks(std::move(hooks));
    SetCrawlMaps(&m_maps);
    // With m_makeTreeRoot off, the web gets no root. Otherwise the caller owns the root, and
    // m_treeRoot keeps a plain pointer to the last one made.
    SetTreeRootFactory([this](CWeb&) -> std::unique_ptr<CWebTreeNode> {
        if (!m_makeTreeRoot)
            return nullptr;
        auto root = std::make_unique<TestTreeRoot>();
        m_treeRoot = root.get();
        return root;
    });
    SetCrawlProblemsHook([this] {
        ++m_crawlProblems;
        // Records the run state at each call of the hook, next to the call count.
        m_runStatesAtProblems.push_back(GetRunState());
    });
}

void CrawlTest::TearDown()
{
    // Several hooks and the maps pointer refer to this fixture, so they are reset before the base
    // teardown and before the fixture goes away.
    SetResourceGuardHook({});
    SetRulesHooks({});
    SetCrawlMaps(nullptr);
    SetTreeRootFactory({});
    SetCrawlProblemsHook({});
    ModelTest::TearDown();
    GlobalTestRules().rules.clear();
}

void CrawlTest::Traverse(const std::string& url, int32_t scope, int32_t kind)
{
    Web().Traverse(std::make_unique<CLink>(LinkNormal, url, nullptr), scope, kind);
}

FakeAnswer& CrawlTest::Serve(const std::string& url, std::vector<std::string> links, int32_t status)
{
    // Overwrites the status and the link list for url but keeps the other fields of an existing
    // answer.
    FakeAnswer& answer = m_browser.answers[url];
    answer.status = status;
    auto& found = m_pageLinks[url];
    found.clear();
    for (std::string& link : links)
        found.emplace_back(LinkNormal, std::move(link));
    return answer;
}

std::vector<std::string> CrawlTest::PageUrls() const
{
    std::vector<std::string> urls;
    GetWeb().ForEachPage([&urls](CPage& page) { urls.push_back(page.GetUrl().str()); });
    return urls;
}

std::vector<std::string> CrawlTest::Fetched() const
{
    std::vector<std::string> urls;
    // downloads holds each fetched address with its download flags, and only the address is kept.
    for (const auto& [url, bits] : m_browser.downloads)
        urls.push_back(url);
    return urls;
}

} // namespace crawl_test
