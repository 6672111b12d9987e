// The rule set's containers: finding and entering rules and classes, the per-check reset, the
// merge of a document's rules, and the memory estimate.
#include "checking/RuleSet.h"

#include <algorithm>
#include <set>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"

CRuleSet::~CRuleSet() = default;

CRuleSet& GetRuleSet()
{
    static CRuleSet g_theRuleSet;
    return g_theRuleSet;
}

void CRuleSet::Clear()
{
    m_rules.clear();
    m_shadowedRules.clear();
    m_parseLinks.clear();
    m_statsRules.clear();
    m_classes.clear();
    m_classTemplate.clear();
}

CRule* CRuleSet::FindRule(std::string_view id) const
{
    auto found = m_rules.find(id);
    return found != m_rules.end() ? found->second.get() : nullptr;
}

// A rule whose id is already held is not entered; the given rule then stays in the parameter and
// is destroyed on return, so a caller must use the returned reference and never keep a pointer to
// the rule it handed in.
CRule& CRuleSet::EnterRule(std::unique_ptr<CRule> rule)
{
    if (rule == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    auto [where, inserted] = m_rules.try_emplace(rule->ruleId);
    if (inserted)
        where->second = std::move(rule);
    return *where->second;
}

void CRuleSet::PutRule(std::unique_ptr<CRule> rule)
{
    // The key is a copy of the id, taken while the rule is still held here; an earlier rule under
    // that id is destroyed by the assignment.
    std::string id = rule->ruleId;
    m_rules.insert_or_assign(std::move(id), std::move(rule));
}

CRuleClass& CRuleSet::GetRuleClass(std::string_view name)
{
    return FindOrMakeNamed<CRuleClass>(m_classes, name);
}

CRuleClass* CRuleSet::FindRuleClass(std::string_view name) const
{
    auto found = m_classes.find(name);
    return found != m_classes.end() ? found->second.get() : nullptr;
}

void CRuleSet::BuildClassTemplate()
{
    // Several rules of one class give a single entry, and a class already present is set back to
    // kRulePriorityNone.
    for (const auto& [id, rule] : m_rules)
        m_classTemplate.insert_or_assign(rule->className, static_cast<uint16_t>(kRulePriorityNone));
}

void CRuleSet::LogSharedNames() const
{
    // The views point at keys of the category maps, which stay unchanged while this const method
    // runs.
    std::set<std::string_view> categoryIds;
    for (const auto& [name, ruleClass] : m_classes)
        for (const auto& [id, category] : ruleClass->categories)
            categoryIds.insert(id);
    auto report = [](std::string_view name, const char* kinds) {
        LogPrintf(LOG_ERRORS, "CRuleSet::Init: the name '%.*s' is used as %s; they share one state\n",
                  static_cast<int>(name.size()), name.data(), kinds);
    };
    for (const auto& [name, ruleClass] : m_classes) {
        bool category = categoryIds.count(name) != 0;
        bool rule = FindRule(name) != nullptr;
        if (category && rule)
            report(name, "class, category and rule id");
        else if (category)
            report(name, "class and category");
        else if (rule)
            report(name, "class and rule id");
    }
    // A category that is also a class was already reported by the loop above, so only the category
    // and rule id clash is left to report here.
    for (std::string_view id : categoryIds)
        if (FindRuleClass(id) == nullptr && FindRule(id) != nullptr)
            report(id, "category and rule id");
}

void CRuleSet::ResetRules(bool keepCounts)
{
    for (const auto& [id, rule] : m_rules) {
        // With keepCounts, an anyPages rule gets count 0 and keeps its range results, while any
        // other rule keeps its count and loses its range results; without keepCounts, every rule
        // loses both.
        if (!keepCounts || rule->want == WantAnyPages)
            rule->pageCount = 0;
        if (keepCounts && rule->want == WantAnyPages)
            rule->CarryRangeResults();
        else
            rule->ResetRangeResults();
        rule->ClearMetaIgnore();
    }
}

uint64_t CRuleSet::BaseStamp() const
{
    uint64_t hash = 0x84222325cbf29ce4ull;
    auto add = [&hash](std::string_view text) { hash = StampAdd(hash, text); };
    // Each part is added in a fixed order, so reordering the records or the lists changes the
    // stamp just as changing their text does.
    for (const ParseLinkRecord& record : m_parseLinks) {
        add(std::to_string(record.linkType));
        add(record.parseInline ? "1" : "0");
        add(record.nodePath);
        add(record.valueExpr);
        add(record.expectedMimeType);
    }
    if (HasGlobalPrefs()) {
        const CPrefs& prefs = GetGlobalPrefs();
        for (const CPrefsUtfStrList* list : {&prefs.seoKeywordList, &prefs.errorKeywordList}) {
            // The count goes in before the items, so lists split differently still differ:
            // ["a","b"] and [] add "2","a","b","0", while ["a"] and ["b"] add "1","a","1","b".
            add(std::to_string(list->GetCount()));
            for (const std::string& item : list->GetItems())
                add(item);
        }
    }
    return hash;
}

bool CRuleSet::ChangedSinceCheck() const
{
    uint64_t base = BaseStamp();
    return std::any_of(m_rules.begin(), m_rules.end(), [base](const auto& entry) {
        const CRule& rule = *entry.second;
        // A stamp of 0 counts as never checked, so a check that stored no stamps always reports a
        // change; an empty rule map reports none.
        return rule.checkStamp == 0 || rule.checkStamp != rule.RuleStamp(base);
    });
}

void CRuleSet::StampCheck()
{
    uint64_t base = BaseStamp();
    for (const auto& [id, rule] : m_rules)
        rule->checkStamp = rule->RuleStamp(base);
}

void CRuleSet::ClearRangeResults()
{
    for (const auto& [id, rule] : m_rules)
        rule->ResetRangeResults();
    // Shadowed rules are emptied here too, though ResetRules does not reach them.
    for (const auto& rule : m_shadowedRules)
        rule->ResetRangeResults();
}

void CRuleSet::Merge(CRuleSet& read)
{
    // Results of the check being replaced would point at its deleted pages.
    for (const auto& [id, rule] : m_rules) {
        rule->pageCount = 0;
        rule->checkStamp = 0;
        rule->ResetRangeResults();
    }
    // A known rule stays in read and is destroyed along with it, while an unknown one is moved out
    // and its entry erased, so read keeps no null rule.
    for (auto it = read.m_rules.begin(); it != read.m_rules.end();) {
        CRule* known = FindRule(it->first);
        if (known != nullptr) {
            known->pageCount = it->second->pageCount;
            known->checkStamp = it->second->checkStamp;
            known->TakeRangeResults(*it->second);
            ++it;
        } else {
            // A rule of an older rule base: kept so that the document's issues have a rule; it
            // has no predicate, so it never hits.
            m_rules.insert_or_assign(it->first, std::move(it->second));
            // erase hands back the next entry; the erased iterator cannot be advanced.
            it = read.m_rules.erase(it);
        }
    }
}

size_t CRuleSet::GetMemoryUsage() const
{
    size_t bytes = sizeof(CRuleSet);
    for (const auto& [id, rule] : m_rules)
        bytes += rule->GetMemoryUsage();
    for (const auto& rule : m_shadowedRules)
        bytes += rule->GetMemoryUsage();
    for (const ParseLinkRecord& record : m_parseLinks)
        bytes += sizeof(record) + record.nodePath.capacity() + record.valueExpr.capacity() +
                 record.expectedMimeType.capacity();
    for (const StatsRecord& record : m_statsRules)
        bytes += sizeof(record) + record.nodePath.capacity() + record.valueExpr.capacity() + record.name.capacity();
    for (const auto& [name, priority] : m_classTemplate)
        bytes += sizeof(std::pair<const std::string, uint16_t>) + 24 + name.capacity();
    return bytes;
}

// The reload callback is not swapped: it stays with this set, so the process's set keeps it across
// Reload.
void CRuleSet::Swap(CRuleSet& other)
{
    std::swap(m_version, other.m_version);
    std::swap(m_rules, other.m_rules);
    std::swap(m_parseLinks, other.m_parseLinks);
    std::swap(m_statsRules, other.m_statsRules);
    std::swap(m_classes, other.m_classes);
    std::swap(m_classTemplate, other.m_classTemplate);
    std::swap(m_shadowedRules, other.m_shadowedRules);
}
