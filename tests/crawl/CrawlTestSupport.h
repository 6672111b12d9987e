// The crawl loop and the crawler under test: the model fixture plus doubles of the resource
// guard, the rule base (a two-rule set registered as 'RSet'), the site maps, the map-tree root
// and the crawl-problems dialog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "crawl/CrawlHooks.h"
#include "crawl/Issue.h"
#include "crawl/TreeNodes.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"

namespace crawl_test {

// A rule of the double: its id and its own timer.
class TestRule : public CIssueRule {
public:
    static constexpr uint32_t kClassTag = MakeTag("Rule");
    static constexpr uint16_t kClassVersion = 5;
    static constexpr bool kStandalone = true;

    TestRule() = default;
    explicit TestRule(std::string ruleId) : id(std::move(ruleId)) {}
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }

    std::string id;
    int32_t pageCount = 0;
    PerfTimer timer;
};

// The rule set double: rules in id order.
class TestRuleSet : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = MakeTag("RSet");
    static constexpr uint16_t kClassVersion = 1;
    static constexpr bool kStandalone = true;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t CountObjects() const override { return 1 + static_cast<uint32_t>(rules.size()); }
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }

    TestRule* Find(const std::string& id) const;
    // Merges the read set: known rules add their page counts, unknown ones move over.
    void Merge(TestRuleSet& read);

    std::vector<std::unique_ptr<TestRule>> rules;
};

// The map-tree root double: records what it was asked.
class TestTreeRoot : public CWebTreeNode {
public:
    struct SiteNode : CSiteTreeNode {
        TestTreeRoot* root = nullptr;
        std::unique_ptr<CPageTreeNode> MakePageNode(CPage&) override;
        void Read(CObjIStream&) override {}
        void Write(CObjOStream&) const override {}
        uint32_t GetClassTag() const override { return MakeTag("SiTS"); }
        uint16_t GetVersion() const override { return 1; }
    };
    struct PageNode : CPageTreeNode {
        void OnLinkRemoved(CLink&) override {}
        void Read(CObjIStream&) override {}
        void Write(CObjOStream&) const override {}
        uint32_t GetClassTag() const override { return MakeTag("PgTS"); }
        uint16_t GetVersion() const override { return 1; }
    };

    std::unique_ptr<CSiteTreeNode> MakeSiteNode(CSite& site) override;
    void Refresh(int mode) override;
    void Read(CObjIStream&) override {}
    void Write(CObjOStream&) const override {}
    uint32_t GetClassTag() const override { return MakeTag("WbTS"); }
    uint16_t GetVersion() const override { return 1; }

    std::vector<std::string> calls; // "site <url>", "page <url>", "refresh <mode>"
};

// Holds a web by value the way the site map does: written as a reference, read in place into
// a fresh web object.
class WebHolder : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = MakeTag("XmlM");
    static constexpr uint16_t kClassVersion = 1;
    static constexpr bool kStandalone = true;

    void Read(CObjIStream& is) override { is.ReadObjectInto(read); }
    void Write(CObjOStream& os) const override { os.WriteObject(written); }
    uint32_t CountObjects() const override { return 1 + (written != nullptr ? written->CountObjects() : 0); }
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }

    const CPersistentObj* written = nullptr;
    CWeb read;
};

// The map hand-over double: records calls; a style or a map is a named object.
class RecordingMaps : public ICrawlMaps {
public:
    struct Named : CPersistentObj {
        explicit Named(std::string n) : name(std::move(n)) {}
        void Read(CObjIStream&) override {}
        void Write(CObjOStream&) const override {}
        uint32_t GetClassTag() const override { return MakeTag("ErrS"); }
        uint16_t GetVersion() const override { return 1; }
        std::string name;
        std::string thumbnailFolder;
    };

    std::unique_ptr<CPersistentObj> NewErrMapStyle() override;
    std::unique_ptr<CPersistentObj> CloneDefaultStyle() override;
    std::unique_ptr<CPersistentObj> CloneCurrentStyle() override;
    std::unique_ptr<CPersistentObj> CreateSiteMap(std::unique_ptr<CPersistentObj> style) override;
    void Create(CPersistentObj& map) override;
    CPersistentObj* GetCurrentMap() override { return current.get(); }
    std::string GetThumbnailFolder(CPersistentObj& map) override;
    void SetThumbnailFolder(CPersistentObj& map, const std::string& folder) override;
    void SaveTempAndShow(CPersistentObj& map, uint32_t flags) override;
    void SetCurrentMap(std::unique_ptr<CPersistentObj> map) override;
    void ShowInBrowser(CPersistentObj& map, uint32_t flags) override;

    static std::string NameOf(const CPersistentObj* object);

    std::vector<std::string> calls;
    std::unique_ptr<Named> current;
    int made = 0;
};

class CrawlTest : public model_test::ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A traverse of the web with a start link made here.
    void Traverse(const std::string& url, int32_t scope, int32_t kind);
    // An answer of the fake browser with links its parse double reports.
    model_test::FakeAnswer& Serve(const std::string& url, std::vector<std::string> links = {},
                                  int32_t status = HttpOk);
    // Addresses of the pages in site and page order.
    std::vector<std::string> PageUrls() const;
    // Addresses fetched, in order.
    std::vector<std::string> Fetched() const;

    // The guard's answer from its guardFromCall-th call on (1 = the first).
    uint32_t m_guardCode = 0;
    int m_guardFromCall = 1;
    int m_guardCalls = 0;
    std::vector<int> m_ruleResets;
    std::vector<std::pair<std::string, int>> m_globalRuleRuns;
    int m_crawlProblems = 0;
    RecordingMaps m_maps;
    TestTreeRoot* m_treeRoot = nullptr; // the last root made
    bool m_makeTreeRoot = true;
    std::vector<int> m_runStatesAtProblems;
};

// The process-wide rule set double, with the rules "RuleA" and "RuleB".
TestRuleSet& GlobalTestRules();

} // namespace crawl_test
