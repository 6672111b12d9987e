// A rule's states, priority, range items and texts; a class's categories.
#include "checking/Rule.h"

#include <algorithm>

#include "checking/RuleSet.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"

// Copies text, putting item's decimal number for each "%d" and a single '%' for each "%%"; any
// other '%', a trailing one included, is kept. For example, "Phrase %d is 50%%" with item 2 gives
// "Phrase 2 is 50%".
std::string FormatRuleText(std::string_view text, int item)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
            out += std::to_string(item);
            ++i;
        } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

CRuleCategory& CRuleClass::GetCategory(std::string_view id)
{
    return FindOrMakeNamed<CRuleCategory>(categories, id);
}

CRuleCategory* CRuleClass::FindCategory(std::string_view id) const
{
    auto found = categories.find(id);
    return found != categories.end() ? found->second.get() : nullptr;
}

namespace {

CPrefs* CheckSettings()
{
    CWeb* web = FindWeb();
    return web != nullptr ? web->GetCheckSettings() : nullptr;
}

CPrefs* GlobalSettings()
{
    return HasGlobalPrefs() ? &GetGlobalPrefs() : nullptr;
}

} // namespace

// The ignore lists come before the rule's own state: the check's list first, then the global list,
// then a stored for-check or always state, then the site tag, then the page tag. A rule on the
// check's list reads as ignored for the check even if its stored state says always.
int CRule::GetIgnoreState() const
{
    if (CPrefs* check = CheckSettings(); check != nullptr && check->ignoredRuleList.Find(ruleId) >= 0)
        return kRuleIgnoredForCheck;
    if (CPrefs* global = GlobalSettings(); global != nullptr && global->ignoredRuleList.Find(ruleId) >= 0)
        return kRuleIgnoredAlways;
    if (m_ignoreState == kRuleIgnoredForCheck || m_ignoreState == kRuleIgnoredAlways)
        return m_ignoreState;
    if (m_siteMetaIgnore)
        return kRuleIgnoredBySiteTag;
    if (m_pageMetaIgnore)
        return kRuleIgnoredByPageTag;
    return kRuleEnabled;
}

// Tag states only set their flag and leave the stored state and the lists alone. Enabled and
// always rewrite the lists so that GetIgnoreState, which reads them first, agrees: the rule leaves
// both lists and is put back on the global one for always. Other states stop after being stored.
void CRule::SetIgnoreState(int state)
{
    switch (state) {
    case kRuleIgnoredBySiteTag:
        m_siteMetaIgnore = true;
        return;
    case kRuleIgnoredByPageTag:
        m_pageMetaIgnore = true;
        return;
    default:
        m_ignoreState = state;
        break;
    }
    if (state != kRuleEnabled && state != kRuleIgnoredAlways)
        return;
    if (CPrefs* global = GlobalSettings()) {
        global->ignoredRuleList.Remove(ruleId);
        if (state == kRuleIgnoredAlways)
            global->ignoredRuleList.Add(ruleId);
    }
    if (CPrefs* check = CheckSettings())
        check->ignoredRuleList.Remove(ruleId);
}

// Returns 0 when the rule passes the filter: its class is on and at least one referenced category
// is on with a priority limit no lower than that reference's priority. For example, a limit of 3
// passes a reference of priority 2. An unknown class filters the rule out, and a class that is not
// on gives its own state.
int CRule::GetFilterState() const
{
    const CRuleClass* ruleClass = GetRuleSet().FindRuleClass(className);
    if (ruleClass == nullptr)
        return kRuleFilteredOut;
    if (ruleClass->state != kRuleStateOn)
        return ruleClass->state;
    for (const auto& ref : categoryRefs) {
        const CRuleCategory* category = ruleClass->FindCategory(ref->categoryId);
        if (category != nullptr && category->state == kRuleStateOn && category->priorityLimit >= ref->priority)
            return 0;
    }
    return kRuleFilteredOut;
}

// The smallest priority among the category references, or kRulePriorityNone when there are none.
int16_t CRule::GetPriority() const
{
    int16_t priority = kRulePriorityNone;
    for (const auto& ref : categoryRefs)
        priority = std::min(priority, ref->priority);
    return priority;
}

// A rule has one item per keyword-list entry for the phrase ranges, and none without global prefs.
size_t CRule::GetRangeSize() const
{
    CPrefs* global = GlobalSettings();
    switch (range) {
    case RangeKeyPhrases:
        return global != nullptr ? global->seoKeywordList.GetCount() : 0;
    case RangeLocationCount:
        return 5;
    case RangeErrorPhrases:
        return global != nullptr ? global->errorKeywordList.GetCount() : 0;
    default:
        return 1;
    }
}

namespace {

// Where each range result came from: set in this check, kept from an earlier check, or kept but
// released since.
constexpr uint8_t kRangeThisCheck = 0;
constexpr uint8_t kRangeCarried = 1;
constexpr uint8_t kRangeLost = 2;

} // namespace

void CRule::ResetRangeResults()
{
    m_rangeResults.assign(GetRangeSize(), nullptr);
    m_rangeOrigins.clear();
}

// If the range size changed, for example because the keyword list grew, the old results no longer
// match their items and are dropped. Otherwise each filled item is marked as carried.
void CRule::CarryRangeResults()
{
    if (m_rangeResults.size() != GetRangeSize()) {
        ResetRangeResults();
        return;
    }
    m_rangeOrigins.assign(m_rangeResults.size(), kRangeThisCheck);
    for (size_t i = 0; i < m_rangeResults.size(); ++i)
        if (m_rangeResults[i] != nullptr)
            m_rangeOrigins[i] = kRangeCarried;
}

// Only carried items that point at page are cleared and marked lost. Items set during this check
// keep the page.
void CRule::ReleaseCarriedPage(const CPage* page)
{
    for (size_t i = 0; i < m_rangeOrigins.size() && i < m_rangeResults.size(); ++i) {
        if (m_rangeOrigins[i] == kRangeCarried && m_rangeResults[i] == page) {
            m_rangeResults[i] = nullptr;
            m_rangeOrigins[i] = kRangeLost;
        }
    }
}

// Items are 1-based. An item counts as lost only while no result has replaced it.
bool CRule::IsRangeItemLost(size_t item) const
{
    return item >= 1 && item <= m_rangeOrigins.size() && m_rangeOrigins[item - 1] == kRangeLost &&
           GetRangeResult(item) == nullptr;
}

bool CRule::IsRangeItemCarried(size_t item) const
{
    return item >= 1 && item <= m_rangeOrigins.size() && m_rangeOrigins[item - 1] == kRangeCarried;
}

// An FNV-1a step over each byte. The 0xFF mixed in after the text keeps field boundaries apart, so
// "ab","c" and "a","bc" hash differently.
uint64_t StampAdd(uint64_t hash, std::string_view text)
{
    constexpr uint64_t kPrime = 0x100000001b3ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * kPrime;
    return (hash ^ 0xFF) * kPrime;
}

// Seeds the hash from base, then adds the text fields and the numbers as decimal strings, so any
// change to them changes the stamp.
uint16_t CRule::RuleStamp(uint64_t base) const
{
    uint64_t hash = base ^ 0xcbf29ce484222325ull;
    auto add = [&hash](std::string_view text) { hash = StampAdd(hash, text); };
    auto addNumber = [&add](int64_t value) { add(std::to_string(value)); };
    add(ruleId);
    add(predicate);
    add(detail);
    add(targetUrl);
    add(className);
    for (int64_t number : {int64_t{kind}, int64_t{want}, int64_t{range}, static_cast<int64_t>(GetRangeSize()),
                           int64_t{owner}, int64_t{ignoreLimits ? 1 : 0}, int64_t{GetPriority()},
                           int64_t{m_ignoreState}, static_cast<int64_t>(GetFilterState())})
        addNumber(number);
    // The ignore lists, without the transient meta-tag states.
    int listed = GetIgnoreState();
    addNumber(listed == kRuleIgnoredBySiteTag || listed == kRuleIgnoredByPageTag ? kRuleEnabled : listed);
    // Folds the four 16-bit quarters together. A result of 0 becomes 1, so a stamp is never 0.
    auto folded = static_cast<uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^ (hash >> 48));
    return folded != 0 ? folded : 1;
}

CPage* CRule::GetRangeResult(size_t item) const
{
    return item >= 1 && item <= m_rangeResults.size() ? m_rangeResults[item - 1] : nullptr;
}

// An item outside 1..size is ignored. A set item counts as this check's, no longer carried or
// lost.
void CRule::SetRangeResult(size_t item, CPage* page)
{
    if (item >= 1 && item <= m_rangeResults.size()) {
        m_rangeResults[item - 1] = page;
        if (item <= m_rangeOrigins.size())
            m_rangeOrigins[item - 1] = kRangeThisCheck;
    }
}

// The source vectors are cleared explicitly so that from is left with no results in a known state.
void CRule::TakeRangeResults(CRule& from)
{
    m_rangeResults = std::move(from.m_rangeResults);
    m_rangeOrigins = std::move(from.m_rangeOrigins);
    from.m_rangeResults.clear();
    from.m_rangeOrigins.clear();
}

void CRule::TakeCheckState(CRule& from)
{
    pageCount = from.pageCount;
    checkStamp = from.checkStamp;
    TakeRangeResults(from);
    m_ignoreState = from.m_ignoreState;
    m_siteMetaIgnore = from.m_siteMetaIgnore;
    m_pageMetaIgnore = from.m_pageMetaIgnore;
    timer = from.timer;
}

// An estimate: string capacities plus a fixed allowance per rule and per category reference, and 4
// bytes per range result.
size_t CRule::GetMemoryUsage() const
{
    size_t bytes = sizeof(CRule) + 24 + className.capacity() + description.capacity() + detail.capacity() +
                   ruleId.capacity() + targetUrl.capacity() + help.capacity() + predicate.capacity() +
                   4 * m_rangeResults.size();
    for (const auto& ref : categoryRefs)
        bytes += sizeof(CRuleCategoryRef) + 24 + ref->categoryId.capacity() + ref->reference.capacity() +
                 ref->categoryName.capacity() + ref->bookmark.capacity() + ref->version.capacity();
    return bytes;
}
