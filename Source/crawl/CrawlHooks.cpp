// The installed services of the crawl loop and the crawler.
#include "crawl/CrawlHooks.h"

#include "crawl/ModelHooks.h"
#include "crawl/TreeNodes.h"
#include "foundation/Error.h"
#include "foundation/PersistentClass.h"

namespace {

// Each service is empty until a layer installs it. Required ones go through RequireHook, and
// optional ones are tested before the call.
ResourceGuardHook g_resourceGuard;
RulesHooks g_rules;
ICrawlMaps* g_maps = nullptr;
TreeRootFactory g_treeRootFactory;
std::function<void()> g_crawlProblems;

} // namespace

void SetResourceGuardHook(ResourceGuardHook hook)
{
    g_resourceGuard = std::move(hook);
}

// The guard is required, and mode is passed through unchanged; the crawl asks with mode 1.
uint32_t InFlightCheck(int mode)
{
    return RequireHook(g_resourceGuard)(mode);
}

void SetRulesHooks(RulesHooks hooks)
{
    g_rules = std::move(hooks);
}

const RulesHooks& GetRulesHooks()
{
    return g_rules;
}

void ResetRules(int keepCounts)
{
    RequireHook(g_rules.resetRules)(keepCounts);
}

void CheckGlobalRules(CPage& startPage, int mode)
{
    RequireHook(g_rules.checkGlobalRules)(startPage, mode);
}

// The getters of optional hooks return a neutral value when nothing is installed: null, 0 or an
// empty list.
const CPersistentObj* GetGlobalRuleSet()
{
    return g_rules.globalRuleSet ? g_rules.globalRuleSet() : nullptr;
}

uint32_t CountGlobalRules()
{
    return g_rules.countRules ? g_rules.countRules() : 0;
}

std::vector<RuleTiming> GetRuleTimings()
{
    return g_rules.ruleTimings ? g_rules.ruleTimings() : std::vector<RuleTiming>{};
}

void ForgetRulePages()
{
    if (g_rules.forgetPages)
        g_rules.forgetPages();
}

bool RuleBaseChangedSinceCheck()
{
    // With no hook installed this reads as "unchanged", so an update never forces every page to be
    // checked again.
    return g_rules.changedSinceCheck && g_rules.changedSinceCheck();
}

void StampRuleBaseOfCheck()
{
    if (g_rules.stampCheck)
        g_rules.stampCheck();
}

// The pointer is borrowed and may be null; the crawler then chooses no style and builds no map.
void SetCrawlMaps(ICrawlMaps* maps)
{
    g_maps = maps;
}

ICrawlMaps* GetCrawlMaps()
{
    return g_maps;
}

void SetTreeRootFactory(TreeRootFactory factory)
{
    g_treeRootFactory = std::move(factory);
}

// Without a factory the result is null, and no tree root is made.
std::unique_ptr<CWebTreeNode> MakeTreeRoot(CWeb& web)
{
    return g_treeRootFactory ? g_treeRootFactory(web) : nullptr;
}

void SetCrawlProblemsHook(std::function<void()> hook)
{
    g_crawlProblems = std::move(hook);
}

void ShowCrawlProblems()
{
    if (g_crawlProblems)
        g_crawlProblems();
}
