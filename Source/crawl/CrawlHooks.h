// The services the crawl loop and the crawler call in layers above the crawl library: the
// resource guard, the rule base, the site maps with their styles, the map-tree nodes and the
// crawl-problems dialog. Each layer installs its part at start-up; tests install doubles.
// As with the model's hooks, a service nobody installed is an internal error (0xE000A) where
// the crawl cannot go on without it; the optional ones say so below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PerfTimer.h"

class CIssueRule;
class CPage;
class CPersistentObj;
class CWeb;
class CWebTreeNode;

// The resource guard: 0 when memory and system resources suffice, else the error code
// (0xE0003 memory, 0xE001D system resources).
using ResourceGuardHook = std::function<uint32_t(int mode)>;
void SetResourceGuardHook(ResourceGuardHook hook);
uint32_t InFlightCheck(int mode);

// One rule's own timer, for the performance report.
struct RuleTiming {
    std::string id;
    PerfTimer timer;
};

struct RulesHooks {
    // Clears the rules' counters (keepCounts 1 keeps the page counts).
    std::function<void(int keepCounts)> resetRules;
    // Runs the site-wide rules with a root checker over the start page.
    std::function<void(CPage& startPage, int mode)> checkGlobalRules;
    // The global rule set, written with every document; null when none.
    std::function<const CPersistentObj*()> globalRuleSet;
    // The number of rules of the global rule set.
    std::function<uint32_t()> countRules;
    // Merges a rule set read from a document into the global one.
    std::function<void(CPersistentObj& readSet)> mergeRuleSet;
    // The global rule with the id of a rule read from a document; null when none.
    std::function<CIssueRule*(const CIssueRule& readRule)> globalRuleOf;
    // The rules of the global set in rule-id order with their timers.
    std::function<std::vector<RuleTiming>()> ruleTimings;
    // The process web is being emptied: the rules drop every page they keep (the pages that
    // satisfied them), whatever the check mode reset.
    std::function<void()> forgetPages;
    // Optional. Whether the rule base (its rules or their settings) is not the one the check in
    // the model ran with; an update then checks every page again.
    std::function<bool()> changedSinceCheck;
    // Optional. A crawl that was not stopped: the check now holds what the rule base is.
    std::function<void()> stampCheck;
};
void SetRulesHooks(RulesHooks hooks);
const RulesHooks& GetRulesHooks();
// The calls the crawl makes; each needs its hook.
void ResetRules(int keepCounts);
void CheckGlobalRules(CPage& startPage, int mode);
// Optional: null and 0 without a rule base; no timings.
const CPersistentObj* GetGlobalRuleSet();
uint32_t CountGlobalRules();
std::vector<RuleTiming> GetRuleTimings();
// Optional: nothing without a rule base.
void ForgetRulePages();
// Optional: false and nothing without a rule base.
bool RuleBaseChangedSinceCheck();
void StampRuleBaseOfCheck();

// The map hand-over of a crawl. Styles and maps are persistent objects of the map layer;
// the crawler only passes them on.
class ICrawlMaps {
public:
    virtual ~ICrawlMaps() = default;
    // A new issue-dashboard style.
    virtual std::unique_ptr<CPersistentObj> NewErrMapStyle() = 0;
    // A copy of the application's default style; null when there is none.
    virtual std::unique_ptr<CPersistentObj> CloneDefaultStyle() = 0;
    // A copy of the current map's style; null without a current map.
    virtual std::unique_ptr<CPersistentObj> CloneCurrentStyle() = 0;
    // The map of a style's kind; null when none can be made.
    virtual std::unique_ptr<CPersistentObj> CreateSiteMap(std::unique_ptr<CPersistentObj> style) = 0;
    // The map's build, called once right after it was made.
    virtual void Create(CPersistentObj& map) = 0;
    virtual CPersistentObj* GetCurrentMap() = 0;
    virtual std::string GetThumbnailFolder(CPersistentObj& map) = 0;
    virtual void SetThumbnailFolder(CPersistentObj& map, const std::string& folder) = 0;
    virtual void SaveTempAndShow(CPersistentObj& map, uint32_t flags) = 0;
    // The map becomes the application's current map.
    virtual void SetCurrentMap(std::unique_ptr<CPersistentObj> map) = 0;
    virtual void ShowInBrowser(CPersistentObj& map, uint32_t flags) = 0;
};
// Borrowed; null makes a crawl that builds no map.
void SetCrawlMaps(ICrawlMaps* maps);
ICrawlMaps* GetCrawlMaps();

// The map-tree root made over the web after a crawl.
using TreeRootFactory = std::function<std::unique_ptr<CWebTreeNode>(CWeb& web)>;
// Optional: without one no root is made.
void SetTreeRootFactory(TreeRootFactory factory);
std::unique_ptr<CWebTreeNode> MakeTreeRoot(CWeb& web);

// The crawl-problems dialog after a map crawl with failed pages. Optional: nothing without it.
void SetCrawlProblemsHook(std::function<void()> hook);
void ShowCrawlProblems();
