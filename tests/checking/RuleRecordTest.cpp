// The rule base in site-check documents: the records of rules, references, categories and
// classes (current and older versions, damaged ones), and a check saved and read back over a
// current check, whose rules take in the document's.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "RuleTestSupport.h"
#include "crawl/CrawlHooks.h"
#include "crawl/Site.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/PersistentClass.h"
#include "support/ObjStreamDocs.h"

using namespace rule_test;
using namespace objstream_test;

namespace {

// A record written by hand under a registered tag and an older version.
class RawRecord : public CPersistentObj {
public:
    // GetClassTag and GetVersion return the tag and version given here, so the record is written
    // as that class at that version, while its whole body comes from the writer.
    RawRecord(uint32_t tag, uint16_t version, std::function<void(CObjOStream&)> writer)
        : m_tag(tag), m_version(version), m_writer(std::move(writer))
    {}
    // Read does nothing because these records are only written. The tests read them back as the
    // classes their tags name.
    void Read(CObjIStream&) override {}
    void Write(CObjOStream& os) const override { m_writer(os); }
    uint32_t GetClassTag() const override { return m_tag; }
    uint16_t GetVersion() const override { return m_version; }

private:
    uint32_t m_tag;
    uint16_t m_version;
    // The writer is stored with its captures. Writers that capture by reference, such as those
    // made in OlderRuleRecords, need the referred records to live until the document is written.
    std::function<void(CObjOStream&)> m_writer;
};

// A rule set record over hand-written rules.
RawRecord RawSet(std::vector<const CPersistentObj*> rules)
{
    // A version 1 rule set body is only the vector of its rule objects. The pointer vector is
    // captured by value, but each pointed-to record must outlive the write.
    return RawRecord(CRuleSet::kClassTag, 1, [rules](CObjOStream& os) { os.WriteObjectVector(rules); });
}

// The web of a document, read in place as the site map reads it.
class WebHolder : public CPersistentObj {
public:
    // These static members are what RegisterPersistentClass reads. Registering the class in
    // SetUpTestSuite lets a document whose root carries this tag load back as a WebHolder.
    static constexpr uint32_t kClassTag = MakeTag("XmlM");
    static constexpr uint16_t kClassVersion = 3;
    static constexpr bool kStandalone = true;

    // Read and Write are not symmetric. Read fills the member web, while Write writes the global
    // web. A holder can therefore save the current check and read a saved check without touching
    // the live one, leaving AdoptReadWeb to merge the two.
    void Read(CObjIStream& is) override { is.ReadObjectInto(read); }
    void Write(CObjOStream& os) const override { os.WriteObject(&GetWeb()); }
    // The count is one for the holder plus the objects of the global web it writes.
    uint32_t CountObjects() const override { return 1 + GetWeb().CountObjects(); }
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }

    // Filled only by Read. It stays empty in a holder that is only written.
    CWeb read;
};

class RuleRecordTest : public RuleBaseTest {
protected:
    static void SetUpTestSuite()
    {
        // The once flag keeps the class from being registered again if the suite is set up more
        // than once in a process, as with repeated test runs.
        static std::once_flag s_once;
        std::call_once(s_once, [] { RegisterPersistentClass<WebHolder>(); });
    }

    // A rule with every stored field set.
    static std::unique_ptr<CRule> FullRule(const std::string& id)
    {
        // Each stored field gets a distinct value, and two category references get priorities 2
        // and 3. A round trip that drops or swaps a field then shows in ExpectSameStoredFields.
        auto rule = std::make_unique<CRule>(id);
        rule->kind = RuleKindDerived;
        rule->want = WantAnyPages;
        rule->range = RangeLocationCount;
        rule->checkStamp = 77;
        rule->pageCount = 123456;
        rule->certainty = -3;
        rule->ignoreLimits = true;
        rule->className = "K";
        rule->description = "desc";
        rule->detail = "detail %d";
        rule->targetUrl = "http://t.test/";
        rule->help = "help";
        rule->owner = OwnerReferrer;
        // The predicate is set only to show that it is not carried. After reading,
        // ExpectSameStoredFields expects it empty.
        rule->predicate = "//p";
        for (int i = 0; i < 2; ++i) {
            auto ref = std::make_unique<CRuleCategoryRef>();
            ref->priority = static_cast<int16_t>(i + 2);
            ref->categoryId = "Cat" + std::to_string(i);
            ref->reference = "http://ref.test/" + std::to_string(i);
            ref->categoryName = "Name " + std::to_string(i);
            ref->bookmark = "sec" + std::to_string(i);
            ref->version = "v" + std::to_string(i);
            rule->categoryRefs.push_back(std::move(ref));
        }
        return rule;
    }

    // Compares every field the rule record carries, including each category reference in order.
    // The predicate is checked against the empty string rather than against the written rule.
    static void ExpectSameStoredFields(const CRule& read, const CRule& written)
    {
        EXPECT_EQ(read.kind, written.kind);
        EXPECT_EQ(read.want, written.want);
        EXPECT_EQ(read.range, written.range);
        EXPECT_EQ(read.pageCount, written.pageCount);
        EXPECT_EQ(read.certainty, written.certainty);
        EXPECT_EQ(read.ignoreLimits, written.ignoreLimits);
        EXPECT_EQ(read.className, written.className);
        EXPECT_EQ(read.description, written.description);
        EXPECT_EQ(read.detail, written.detail);
        EXPECT_EQ(read.ruleId, written.ruleId);
        EXPECT_EQ(read.targetUrl, written.targetUrl);
        EXPECT_EQ(read.help, written.help);
        EXPECT_EQ(read.owner, written.owner);
        ASSERT_EQ(read.categoryRefs.size(), written.categoryRefs.size());
        for (size_t i = 0; i < read.categoryRefs.size(); ++i) {
            const CRuleCategoryRef& a = *read.categoryRefs[i];
            const CRuleCategoryRef& b = *written.categoryRefs[i];
            // Tying the six reference fields compares them in one expectation and prints both
            // tuples on failure.
            EXPECT_EQ(std::tie(a.priority, a.categoryId, a.reference, a.categoryName, a.bookmark, a.version),
                      std::tie(b.priority, b.categoryId, b.reference, b.categoryName, b.bookmark, b.version));
        }
        EXPECT_EQ(read.predicate, "");
        EXPECT_EQ(read.checkStamp, written.checkStamp);
    }

    // Maps a null page to "(none)", so a missing result reads clearly in a failure message.
    static std::string Url(const CPage* page) { return page != nullptr ? page->GetUrl().str() : "(none)"; }
};

TEST_F(RuleRecordTest, OlderRuleRecords)
{
    // Two keywords matter for the version 1 rule below. Its range is the error phrases, and the
    // test expects its results to come out as exactly two empty entries, one per keyword.
    Prefs().errorKeywordList.SetItems({"x", "y"});
    // A record of another registered class stands where version 1 kept its single result. The
    // reader must drop it rather than take it as a page.
    RawRecord someObject(CRuleCategory::kClassTag, 1, [](CObjOStream& os) {
        os.WriteInt16(0);
        os.WriteInt16(6);
        os.WriteString("dropped");
    });
    // Version 1 of a reference, one per rule (a rule owns its references).
    auto oldRef = [] {
        // Version 1 of a reference has priority 4, id, reference, name and bookmark, but no
        // version string, so the reference's version reads back empty.
        return RawRecord(CRuleCategoryRef::kClassTag, 1, [](CObjOStream& os) {
            os.WriteInt16(4);
            os.WriteString("Cat");
            os.WriteString("http://ref.test/");
            os.WriteString("Cat name");
            os.WriteString("sec");
        });
    };
    // refs[0] goes to the version 3 rule and refs[1] to the version 4 rule.
    RawRecord refs[] = {oldRef(), oldRef()};
    // These head fields are common to every version. The test expects the 7 to come back as the
    // page count and the 80 as the certainty.
    auto head = [](CObjOStream& os) {
        os.WriteUInt16(RuleKindParser);
        os.WriteUInt16(WantAllPages);
        os.WriteUInt16(RangeErrorPhrases);
        os.WriteUInt16(9); // reserved: ignored
        os.WriteUInt32(7);
        os.WriteInt16(80);
    };
    // Versions 1 and 2: the category reference inline.
    auto inlineRule = [&](uint16_t version, const std::string& id) {
        return RawRecord(CRule::kClassTag, version, [&, version, id](CObjOStream& os) {
            head(os);
            // Inline versions store the reference's priority, 3, right after the head. The strings
            // that follow interleave rule fields with the single reference's id, reference, name
            // and bookmark.
            os.WriteInt16(3);
            os.WriteString("K");
            os.WriteString("Cat");
            os.WriteString("desc");
            os.WriteString("detail");
            os.WriteString("http://ref.test/");
            os.WriteString("Cat name");
            os.WriteString("sec");
            os.WriteString(id);
            os.WriteString("http://t.test/");
            // Version 1 ends with one object for its old result. Version 2 ends with a count and
            // that many objects, here one null.
            if (version == 1) {
                os.WriteObject(&someObject);
            } else {
                os.WriteUInt32(1);
                os.WriteObject(nullptr);
            }
        });
    };
    auto laterRule = [&](uint16_t version, const std::string& id) {
        return RawRecord(CRule::kClassTag, version, [&, version, id](CObjOStream& os) {
            // Indexing by version minus 3 means only versions 3 and 4 may be built with this
            // lambda.
            const RawRecord& ref = refs[version - 3];
            head(os);
            os.WriteString("K");
            os.WriteString("desc");
            os.WriteString("detail");
            os.WriteString(id);
            os.WriteString("http://t.test/");
            // Zero range results, then one reference record. Unlike the version 5 record further
            // down, there is no trailing byte, and ignoreLimits reads back false.
            os.WriteUInt32(0);
            os.WriteUInt32(1);
            os.WriteObject(&ref);
            os.WriteString("help");
            // Only version 4 stores the owner. Version 3 reads back OwnerPage.
            if (version >= 4)
                os.WriteUInt16(OwnerReferrer);
        });
    };
    RawRecord v1 = inlineRule(1, "V1");
    RawRecord v2 = inlineRule(2, "V2");
    RawRecord v3 = laterRule(3, "V3");
    RawRecord v4 = laterRule(4, "V4");
    RawRecord set = RawSet({&v1, &v2, &v3, &v4});
    Loaded<CRuleSet> loaded = LoadDocument<CRuleSet>(WriteDocument(&set));
    ASSERT_EQ(loaded.error, 0u);
    ASSERT_EQ(loaded.root->GetRuleCount(), 4u);

    for (const char* id : {"V1", "V2", "V3", "V4"}) {
        SCOPED_TRACE(id);
        const CRule& rule = *loaded.root->FindRule(id);
        EXPECT_EQ(rule.kind, RuleKindParser);
        EXPECT_EQ(rule.want, WantAllPages);
        EXPECT_EQ(rule.range, RangeErrorPhrases);
        EXPECT_EQ(rule.pageCount, 7u);
        EXPECT_EQ(rule.certainty, 80);
        EXPECT_EQ(rule.className, "K");
        EXPECT_EQ(rule.description, "desc");
        EXPECT_EQ(rule.detail, "detail");
        EXPECT_EQ(rule.targetUrl, "http://t.test/");
        EXPECT_EQ(rule.predicate, "");
        EXPECT_FALSE(rule.ignoreLimits);
        ASSERT_EQ(rule.categoryRefs.size(), 1u);
        const CRuleCategoryRef& ref = *rule.categoryRefs[0];
        EXPECT_EQ(ref.categoryId, "Cat");
        EXPECT_EQ(ref.reference, "http://ref.test/");
        EXPECT_EQ(ref.categoryName, "Cat name");
        EXPECT_EQ(ref.bookmark, "sec");
        EXPECT_EQ(ref.version, "");
    }
    // V1's priority comes from the inline field, and V3's from its version 1 reference record.
    EXPECT_EQ(loaded.root->FindRule("V1")->categoryRefs[0]->priority, 3);
    EXPECT_EQ(loaded.root->FindRule("V3")->categoryRefs[0]->priority, 4);
    // Version 1's old result is dropped and the results sized to the range.
    EXPECT_EQ(loaded.root->FindRule("V1")->GetRangeResults(), (std::vector<CPage*>{nullptr, nullptr}));
    // Version 2 keeps its stored list, one null entry, rather than being sized to the two
    // keywords.
    EXPECT_EQ(loaded.root->FindRule("V2")->GetRangeResults(), (std::vector<CPage*>{nullptr}));
    EXPECT_EQ(loaded.root->FindRule("V2")->help, "");
    EXPECT_EQ(loaded.root->FindRule("V3")->help, "help");
    EXPECT_EQ(loaded.root->FindRule("V3")->owner, OwnerPage);
    EXPECT_EQ(loaded.root->FindRule("V4")->owner, OwnerReferrer);
}

TEST_F(RuleRecordTest, ClassesAndCategories)
{
    CRuleClass written;
    written.state = 2;
    written.name = "SEO";
    // GetCategory creates each category on first use. SEO-A is never given a limit, and the test
    // expects it to read back as 6.
    written.GetCategory("SEO-B").priorityLimit = 3;
    written.GetCategory("SEO-A").state = 2;
    Loaded<CRuleClass> loaded = LoadDocument<CRuleClass>(WriteDocument(&written));
    ASSERT_EQ(loaded.error, 0u);
    EXPECT_EQ(loaded.root->state, 2);
    EXPECT_EQ(loaded.root->name, "SEO");
    ASSERT_EQ(loaded.root->categories.size(), 2u);
    EXPECT_EQ(loaded.root->FindCategory("SEO-A")->state, 2);
    EXPECT_EQ(loaded.root->FindCategory("SEO-A")->priorityLimit, 6);
    EXPECT_EQ(loaded.root->FindCategory("SEO-B")->priorityLimit, 3);
    // The category's name comes from the key passed to GetCategory.
    EXPECT_EQ(loaded.root->FindCategory("SEO-B")->name, "SEO-B");

    // A class that claims more categories than its record holds fails without reserving them.
    RawRecord lying(CRuleClass::kClassTag, 1, [](CObjOStream& os) {
        os.WriteInt16(0);
        os.WriteString("K");
        // State 0 and name "K" are followed by a category count of 0xFFFFFFFF with no categories
        // after it. The load must end in an error.
        os.WriteUInt32(0xFFFFFFFF);
    });
    EXPECT_NE(LoadDocument<CRuleClass>(WriteDocument(&lying)).error, 0u);
}

TEST_F(RuleRecordTest, RepeatedAndEmptyIdsAndResultsThatAreNoPages)
{
    // Two rules share the id "A" and one has an empty id. The later "A" replaces the earlier one,
    // and the empty id is kept, leaving two rules.
    auto first = FullRule("A");
    first->description = "first";
    auto second = FullRule("A");
    second->description = "second";
    auto empty = FullRule("");
    RawRecord set = RawSet({first.get(), second.get(), empty.get()});
    Loaded<CRuleSet> loaded = LoadDocument<CRuleSet>(WriteDocument(&set));
    ASSERT_EQ(loaded.error, 0u);
    EXPECT_EQ(loaded.root->GetRuleCount(), 2u);
    EXPECT_EQ(loaded.root->FindRule("A")->description, "second");
    EXPECT_NE(loaded.root->FindRule(""), nullptr);
    EXPECT_TRUE(loaded.untaken.empty()) << "the set owns every rule it read";

    // A range result must be a page.
    CRuleCategory notAPage;
    // This is a version 5 layout: four 16-bit fields, page count, certainty, five strings, one
    // range result, no references, empty help, owner and a final byte. The one result is a
    // category rather than a page.
    RawRecord bad(CRule::kClassTag, 5, [&notAPage](CObjOStream& os) {
        for (int i = 0; i < 4; ++i)
            os.WriteUInt16(0);
        os.WriteUInt32(0);
        os.WriteInt16(0);
        for (int i = 0; i < 5; ++i)
            os.WriteString("x");
        os.WriteUInt32(1);
        os.WriteObject(&notAPage);
        os.WriteUInt32(0);
        os.WriteString("");
        os.WriteUInt16(0);
        os.WriteByte(0);
    });
    RawRecord badSet = RawSet({&bad});
    // The test expects this specific error code, not merely a non-zero one.
    EXPECT_EQ(LoadDocument<CRuleSet>(WriteDocument(&badSet)).error, 0xE000Du);
}

TEST_F(RuleRecordTest, ACheckSavedAndReadOverTheCurrentCheck)
{
    InstallRuleSetHooks();
    CPage& home = StartCheck("http://site.test/");
    CPage& other = AddPage(home, "http://site.test/other.html");
    // Creates class K with category Cat0, the class and first category that FullRule's rule names.
    Rules().GetRuleClass("K").GetCategory("Cat0");

    // The saved check: a rule the current rule base knows, one it does not (with every field),
    // and an issue whose rule is a stray copy of the known id.
    CRule& known = Rules().EnterRule(std::make_unique<CRule>("Known"));
    known.want = WantAnyPages;
    known.pageCount = 4;
    known.ResetRangeResults();
    known.SetRangeResult(1, &other);
    CRule& unknown = Rules().EnterRule(FullRule("Unknown"));
    unknown.ResetRangeResults();
    unknown.SetRangeResult(2, &home);
    // This rule object is never entered into the set. After loading, its issue must still point to
    // the set's "Known" rule.
    CRule stray("Known");
    CIssue issue;
    issue.rule = &known;
    issue.positions = {{1, 1}};
    home.GetIssues().push_back(issue);
    issue.rule = &unknown;
    other.GetIssues().push_back(issue);
    issue.rule = &stray;
    other.GetIssues().push_back(issue);
    WebHolder holder;
    // The document is written while the first check's rules, results and issues are live, because
    // WebHolder::Write writes the global web.
    std::string bytes = WriteDocument(&holder);
    // Built before Rules().Clear(); the test does not use the reference unknown after the clear.
    auto expected = FullRule("Unknown");
    expected->pageCount = unknown.pageCount;

    // The current check: another rule object for "Known" and a rule the document lacks, both
    // with counts and results on the current pages.
    Rules().Clear();
    Rules().GetRuleClass("K").GetCategory("Cat0");
    CRule& current = Rules().EnterRule(std::make_unique<CRule>("Known"));
    current.want = WantAnyPages;
    current.predicate = "//title";
    current.pageCount = 9;
    current.ResetRangeResults();
    current.SetRangeResult(1, &home);
    CRule& absent = Rules().EnterRule(std::make_unique<CRule>("Absent"));
    absent.pageCount = 5;
    absent.ResetRangeResults();
    absent.SetRangeResult(1, &other);

    Loaded<WebHolder> loaded = LoadDocument<WebHolder>(bytes);
    ASSERT_EQ(loaded.error, 0u);
    // AdoptReadWeb merges the read web, and it receives the untaken objects. Clearing them and
    // resetting the root right after frees whatever was left, before the merge is checked.
    GetWeb().AdoptReadWeb(loaded.root->read, loaded.untaken);
    loaded.untaken.clear();
    loaded.root.reset();

    // The live object for "Known" stays. Its page count and results come from the document, 4
    // replacing 9, while its own predicate is kept.
    EXPECT_EQ(Rules().FindRule("Known"), &current);
    EXPECT_EQ(current.pageCount, 4u);
    EXPECT_EQ(current.predicate, "//title");
    ASSERT_EQ(current.GetRangeResults().size(), 1u);
    EXPECT_EQ(Url(current.GetRangeResult(1)), "http://site.test/other.html");
    // A rule missing from the document loses its count and keeps one empty result.
    EXPECT_EQ(absent.pageCount, 0u);
    EXPECT_EQ(absent.GetRangeResults(), (std::vector<CPage*>{nullptr}));
    // The unknown rule moved in with every stored field; it has no predicate, so it never runs.
    const CRule* moved = Rules().FindRule("Unknown");
    ASSERT_NE(moved, nullptr);
    ExpectSameStoredFields(*moved, *expected);
    EXPECT_EQ(Url(moved->GetRangeResult(2)), "http://site.test/");
    EXPECT_EQ(moved->GetRangeResult(1), nullptr);
    // Every issue points at the global rule of its id.
    std::vector<std::string> ids;
    // Pages are visited home first, then other, which gives the order of ids expected below.
    GetWeb().ForEachPage([&ids, this](CPage& page) {
        for (const CIssue& read : page.GetIssues()) {
            const auto* rule = dynamic_cast<const CRule*>(read.rule);
            ASSERT_NE(rule, nullptr);
            EXPECT_EQ(rule, Rules().FindRule(rule->ruleId));
            ids.push_back(rule->ruleId);
        }
    });
    EXPECT_EQ(ids, (std::vector<std::string>{"Known", "Unknown", "Known"}));
}

TEST_F(RuleRecordTest, AForeignRuleSetIsAnInternalError)
{
    InstallRuleSetHooks();
    CRuleCategory foreign;
    // Passing a category where a rule set is expected makes mergeRuleSet fail, and ErrorOf returns
    // the error code.
    uint32_t code = ErrorOf([&foreign] { GetRulesHooks().mergeRuleSet(foreign); });
    EXPECT_EQ(code, 0xE000Au);
    // An id not in the set has no global rule.
    EXPECT_EQ(GetRulesHooks().globalRuleOf(CRule("Nothing")), nullptr);
    Rules().EnterRule(std::make_unique<CRule>("B"));
    Rules().EnterRule(std::make_unique<CRule>("A"));
    EXPECT_EQ(CountGlobalRules(), 2u);
    EXPECT_EQ(GetGlobalRuleSet(), &Rules());
    std::vector<RuleTiming> timings = GetRuleTimings();
    ASSERT_EQ(timings.size(), 2u);
    // "A" comes first although "B" was entered first.
    EXPECT_EQ(timings[0].id, "A");
    EXPECT_EQ(Rules().CountObjects(), 5u);
}

} // namespace

TEST_F(RuleRecordTest, EmptyingTheWebEmptiesTheRangeResultsThatNamedItsPages)
{
    // Checks that reset no rule (a new map, a rebuild) and documents without a rule set empty the
    // web while the rules keep their results: the saved document must not name the freed pages.
    InstallRuleSetHooks();
    // Each case empties the web a different way, with the rule base left in place.
    struct Case {
        const char* name;
        std::function<void()> empty;
    };
    const Case cases[] = {
        {"a new traverse", [] {
             // Starting a full traverse of a new root link replaces the current web.
             GetWeb().Traverse(std::make_unique<CLink>(LinkNormal, "http://site.test/", nullptr), ScopeSetUp,
                               TraverseFull);
         }},
        {"Clear", [] { GetWeb().Clear(); }},
        {"a document without a rule set", [] {
             // An empty read web with no rule set is adopted as a loaded document.
             CWeb read;
             std::vector<std::unique_ptr<CPersistentObj>> untaken;
             GetWeb().AdoptReadWeb(read, untaken);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh rule base and check, so no results carry over from the
        // previous case.
        Rules().Clear();
        Rules().GetRuleClass("K").GetCategory("Cat0");
        CPage& home = StartCheck("http://site.test/");
        CPage& other = AddPage(home, "http://site.test/other.html");
        CRule& rule = Rules().EnterRule(std::make_unique<CRule>("Any"));
        rule.want = WantAnyPages;
        rule.range = RangeLocationCount;
        rule.ResetRangeResults();
        rule.SetRangeResult(1, &home);
        rule.SetRangeResult(4, &other);

        c.empty();

        // The list keeps its five entries, and only the pages are dropped.
        EXPECT_EQ(rule.GetRangeResults(), std::vector<CPage*>(5, nullptr));
        WebHolder holder;
        // Saving and reading the emptied check must still succeed. The untaken objects are then
        // freed.
        Loaded<WebHolder> loaded = LoadDocument<WebHolder>(WriteDocument(&holder));
        ASSERT_EQ(loaded.error, 0u);
        loaded.untaken.clear();
    }
}
