// A rule's states, priority, range items and texts; a class's categories.
#include "checking/Rule.h"

#include <algorithm>

#include "checking/RuleSet.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"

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

int16_t CRule::GetPriority() const
{
    int16_t priority = kRulePriorityNone;
    for (const auto& ref : categoryRefs)
        priority = std::min(priority, ref->priority);
    return priority;
}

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

void CRule::ResetRangeResults()
{
    m_rangeResults.assign(GetRangeSize(), nullptr);
}

CPage* CRule::GetRangeResult(size_t item) const
{
    return item >= 1 && item <= m_rangeResults.size() ? m_rangeResults[item - 1] : nullptr;
}

void CRule::SetRangeResult(size_t item, CPage* page)
{
    if (item >= 1 && item <= m_rangeResults.size())
        m_rangeResults[item - 1] = page;
}

void CRule::TakeRangeResults(CRule& from)
{
    m_rangeResults = std::move(from.m_rangeResults);
    from.m_rangeResults.clear();
}

void CRule::TakeCheckState(CRule& from)
{
    pageCount = from.pageCount;
    TakeRangeResults(from);
    m_ignoreState = from.m_ignoreState;
    m_siteMetaIgnore = from.m_siteMetaIgnore;
    m_pageMetaIgnore = from.m_pageMetaIgnore;
    timer = from.timer;
}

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
