// The pieces of the rule base: a rule (CRule), its uses of categories (CRuleCategoryRef), and the
// classes (CRuleClass) with their categories (CRuleCategory) that switch rules on and off.
//
// A rule runs when its ignore state and its filter state are both 0. The ignore state comes from
// the two "Ignored Rule List" settings (the check's, then the program's), a state stored on the
// rule, and two transient flags that the meta tags of checked pages set; the filter state from
// the rule's class and the priority limits of its categories.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/Issue.h"
#include "foundation/PerfTimer.h"
#include "foundation/PersistentClassTable.h"

class CPage;
class CRuleSet;

enum RuleKind : uint16_t {
    RuleKindPredicate = 0, // evaluated before the page's issues are in the model
    RuleKindParser = 1,    // raised by a checker ("ruleParser")
    RuleKindDerived = 2,   // evaluated after the page's issues are in the model
};

enum RuleWant : uint16_t {
    WantPage = 0,       // a hit when the predicate selects nodes
    WantAllPages = 1,   // a hit when it selects none
    WantAnyPages = 2,   // satisfied when some page of the site selects nodes
    WantTargetPage = 3, // evaluated on one named page
};

enum RuleRange : uint16_t {
    RangeNone = 0,
    RangeKeyPhrases = 1,    // one item per entry of "SEO Keyword List"
    RangeLocationCount = 2, // five items
    RangeErrorPhrases = 3,  // one item per entry of "Error Keyword List"
};

enum RuleOwner : uint16_t {
    OwnerPage = 0,
    OwnerReferrer = 1, // the issue goes to the page that refers to the node's page
};

// Ignore states.
inline constexpr int kRuleEnabled = 0;
inline constexpr int kRuleIgnoredForCheck = 1; // in the check's "Ignored Rule List"
inline constexpr int kRuleIgnoredAlways = 2;   // in the program's "Ignored Rule List"
inline constexpr int kRuleIgnoredBySiteTag = 3;
inline constexpr int kRuleIgnoredByPageTag = 4;
// The filter state of a rule whose class is unknown or none of whose categories admits it.
inline constexpr int kRuleFilteredOut = 5;

// Class and category states.
inline constexpr int16_t kRuleStateOn = 0;
inline constexpr int16_t kRuleStateOff = 2;

// Priorities run from 1 (most important) to 6 (none); 6 is also the default priority limit.
inline constexpr int16_t kRulePriorityNone = 6;

// The text with "%d" replaced by the decimal item and "%%" by "%", scanning left to right; every
// other "%" stays as written. Rule texts are never handed to printf as a format.
std::string FormatRuleText(std::string_view text, int item);

// One step of the digest behind the rules' stamps (FNV-1a): the text's bytes, then a byte no
// text holds, so that neighbouring texts never run into each other.
uint64_t StampAdd(uint64_t hash, std::string_view text);

// The object of that name in a map of named objects (classes, categories), made with its defaults
// when absent.
template <class T, class Map> T& FindOrMakeNamed(Map& map, std::string_view name)
{
    auto found = map.find(name);
    if (found == map.end()) {
        auto made = std::make_unique<T>();
        made->name = std::string(name);
        found = map.emplace(std::string(name), std::move(made)).first;
    }
    return *found->second;
}

// One use of a category by a rule, with the standard or guideline the rule comes from.
class CRuleCategoryRef : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CRuleCategoryRef").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CRuleCategoryRef").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CRuleCategoryRef").standalone;

    int16_t priority = 1; // the rule file's value (0 when it gives none) for a loaded reference
    std::string categoryId;
    std::string reference; // the address of the standard or guideline
    std::string categoryName;
    std::string bookmark; // the section within the reference
    std::string version;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }
};

// A category within a class. References whose priority is above the limit are filtered out.
class CRuleCategory : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CRuleCategory").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CRuleCategory").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CRuleCategory").standalone;

    int16_t state = kRuleStateOn;
    int16_t priorityLimit = kRulePriorityNone;
    std::string name; // the category id

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }
};

// A rule class ("SEO", "ACC") with its categories by id.
class CRuleClass : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CRuleClass").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CRuleClass").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CRuleClass").standalone;

    using CategoryMap = std::map<std::string, std::unique_ptr<CRuleCategory>, std::less<>>;

    int16_t state = kRuleStateOn;
    std::string name;
    CategoryMap categories;

    // The category of that id, made (on, limit 6) when absent.
    CRuleCategory& GetCategory(std::string_view id);
    // The category of that id; null when absent.
    CRuleCategory* FindCategory(std::string_view id) const;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }
};

// One rule. The stored fields are public data, in the order of the document record; the range
// results, the ignore state and the meta-tag flags go through the functions below.
class CRule : public CIssueRule {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CRule").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CRule").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CRule").standalone;

    CRule() = default;
    explicit CRule(std::string id) : ruleId(std::move(id)) {}
    CRule(const CRule&) = delete;
    CRule& operator=(const CRule&) = delete;

    uint16_t kind = RuleKindPredicate;
    uint16_t want = WantPage;
    uint16_t range = RangeNone;
    // The rule as the check in the model last ran it (RuleStamp): an update checks every page
    // again when a rule's stamp changed since. 0 when unknown (documents written before stamps).
    uint16_t checkStamp = 0;
    uint32_t pageCount = 0; // issues of this rule raised in the current check
    int16_t certainty = 100;
    bool ignoreLimits = false; // also runs on pages that get only a limited check
    std::string className;     // the class of the rule's last category reference
    std::string description;
    std::string detail; // the issue detail text; "%d" stands for the range item
    std::string ruleId;
    std::string targetUrl; // the page a targetPage rule is about
    std::vector<std::unique_ptr<CRuleCategoryRef>> categoryRefs;
    std::string help;
    uint16_t owner = OwnerPage;
    // Not stored in documents: a rule read from one has no predicate.
    std::string predicate; // XPath; "%d" stands for the range item
    PerfTimer timer;       // evaluation time, counted while the debug log is on

    // 1 when the id is in the check's "Ignored Rule List", else 2 when in the program's, else a
    // stored 1 or 2, else 3 while a site meta tag suppresses it, else 4 while a page meta tag
    // does, else 0.
    int GetIgnoreState() const;
    // 0 and 2 store the state and change the lists: 0 takes the id out of both lists, 2 puts it
    // once at the end of the program's list and takes it out of the check's. 1 (and any other
    // state but 3 and 4) is only stored. 3 and 4 set the site or page flag and touch no list.
    void SetIgnoreState(int state);
    // The flags the meta tags of checked pages set; ResetRules clears both.
    void SetSiteMetaIgnore() { m_siteMetaIgnore = true; }
    void SetPageMetaIgnore(bool ignore) { m_pageMetaIgnore = ignore; }
    void ClearMetaIgnore() { m_siteMetaIgnore = m_pageMetaIgnore = false; }
    bool IsSiteMetaIgnored() const { return m_siteMetaIgnore; }
    bool IsPageMetaIgnored() const { return m_pageMetaIgnore; }
    int GetStoredIgnoreState() const { return m_ignoreState; }

    // In the global rule set: 5 when the class is unknown; the class state when it is not 0;
    // 0 when a reference names a category of that class that is on and whose limit is at least
    // the reference's priority; else 5.
    int GetFilterState() const;
    // The smallest priority of the references, starting from 6.
    int16_t GetPriority() const;

    // The number of range items: the entries of "SEO Keyword List" (range 1), 5 (range 2), the
    // entries of "Error Keyword List" (range 3), else 1.
    size_t GetRangeSize() const;
    // One empty result per range item.
    void ResetRangeResults();
    // Items count from 1; an item outside the results reads as none and is not written.
    CPage* GetRangeResult(size_t item) const;
    void SetRangeResult(size_t item, CPage* page);
    const std::vector<CPage*>& GetRangeResults() const { return m_rangeResults; }
    // Takes over another rule's range results; the other is left with none.
    void TakeRangeResults(CRule& from);
    // An update goes on from the check in the model: its results stay as carried over while their
    // pages are not checked again (they are emptied when the item count no longer fits).
    void CarryRangeResults();
    // The page is checked again: the items it satisfied in the carried-over check are open again,
    // and marked lost, so that the pages kept unchecked are asked about them at the end.
    void ReleaseCarriedPage(const CPage* page);
    // Whether a carried-over result of the item was released and nothing satisfied it since.
    bool IsRangeItemLost(size_t item) const;
    // Whether the item's result is one carried over from the earlier check.
    bool IsRangeItemCarried(size_t item) const;

    // A 16-bit digest (never 0) of everything of the rule that decides its issues on a page: its
    // predicate, detail, want, kind, range and item count, owner, flags, target, class, priority,
    // ignore and filter states, with the digest of the rule base's other inputs (base).
    uint16_t RuleStamp(uint64_t base) const;

    std::string FormatPredicate(int item) const { return FormatRuleText(predicate, item); }
    std::string FormatDetail(int item) const { return FormatRuleText(detail, item); }

    // What belongs to a check rather than to the rule file: the page count, the range results,
    // the stored ignore state, the meta flags and the timer, taken over from another rule.
    void TakeCheckState(CRule& from);

    // Bytes held, for the rule set's estimate.
    size_t GetMemoryUsage() const;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t CountObjects() const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

private:
    std::vector<CPage*> m_rangeResults; // per item, the first page that satisfied an anyPages rule
    // Per item: 0 a result of this check, 1 carried over from the earlier one, 2 carried over and
    // released by a new check of its page.
    std::vector<uint8_t> m_rangeOrigins;
    int m_ignoreState = kRuleEnabled;
    bool m_siteMetaIgnore = false;
    bool m_pageMetaIgnore = false;
};
