// The crawl's rule-base services, filled with the process's rule set.
#include "checking/RuleSet.h"
#include "crawl/CrawlHooks.h"
#include "foundation/Error.h"

void InstallRuleSetHooks()
{
    RulesHooks hooks = GetRulesHooks();
    // Any nonzero keepCounts passes true to ResetRules.
    hooks.resetRules = [](int keepCounts) { GetRuleSet().ResetRules(keepCounts != 0); };
    hooks.globalRuleSet = []() -> const CPersistentObj* { return &GetRuleSet(); };
    hooks.countRules = [] { return static_cast<uint32_t>(GetRuleSet().GetRuleCount()); };
    hooks.mergeRuleSet = [](CPersistentObj& read) {
        // A read object that is not a CRuleSet cannot be merged, so it is an internal error; it is
        // thrown as a pointer from new, which is the form the CError catch handlers take.
        auto* set = dynamic_cast<CRuleSet*>(&read);
        if (set == nullptr)
            throw new CInternalError(QV_SOURCE_FILE, __LINE__);
        GetRuleSet().Merge(*set);
    };
    // Maps a rule read from elsewhere to the process's rule with the same ruleId; null when the
    // read rule is not a CRule or the set has no rule of that id.
    hooks.globalRuleOf = [](const CIssueRule& readRule) -> CIssueRule* {
        const auto* rule = dynamic_cast<const CRule*>(&readRule);
        return rule != nullptr ? GetRuleSet().FindRule(rule->ruleId) : nullptr;
    };
    hooks.ruleTimings = [] {
        std::vector<RuleTiming> timings;
        timings.reserve(GetRuleSet().GetRuleCount());
        for (const auto& [id, rule] : GetRuleSet().GetRules())
            timings.push_back(RuleTiming{id, rule->timer});
        return timings;
    };
    hooks.forgetPages = [] { GetRuleSet().ClearRangeResults(); };
    hooks.changedSinceCheck = [] { return GetRuleSet().ChangedSinceCheck(); };
    hooks.stampCheck = [] { GetRuleSet().StampCheck(); };
    // The lambdas are assigned to a copy taken from GetRulesHooks, so services not set here keep
    // their earlier values, and none of these takes effect until this call installs the copy.
    SetRulesHooks(std::move(hooks));
}
