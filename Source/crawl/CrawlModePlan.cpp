// The check modes of a crawl.
#include "crawl/CrawlModePlan.h"

#include "crawl/Web.h"

// Only the two update modes use currentScope; every other mode fixes its scope. For example, mode
// 2 with currentScope 3 gives {KeepCounts, 3, TraverseUpdate, CurrentCopy}, and mode 8 differs
// from it only by not resetting the rules. The default case covers modes 0 and 7 as well as
// unknown values such as 9 or -1.
CrawlModePlan PlanCrawlMode(int mode, int32_t currentScope)
{
    switch (mode) {
    case CrawlSetUpOnly:
        return {RuleReset::None, ScopeSetUp, TraverseNone, StyleSource::DefaultCopy};
    case CrawlUpdate:
        return {RuleReset::KeepCounts, currentScope, TraverseUpdate, StyleSource::CurrentCopy};
    case CrawlRebuild:
        return {RuleReset::None, ScopeMap, TraverseFull, StyleSource::CurrentCopy};
    case CrawlCheckSite:
        return {RuleReset::Full, ScopeCheck, TraverseFull, StyleSource::NewErrMap};
    case CrawlCheckPage:
        return {RuleReset::Full, ScopeCheck, TraverseSinglePage, StyleSource::NewErrMap};
    case CrawlCheckPageAndLinks:
        return {RuleReset::Full, ScopeCheck, TraversePageAndLinks, StyleSource::DefaultCopy};
    case CrawlUpdateThumbs:
        return {RuleReset::None, currentScope, TraverseUpdate, StyleSource::CurrentCopy};
    default: // a new map, the map-only mode and any other
        return {RuleReset::None, ScopeMap, TraverseFull, StyleSource::DefaultCopy};
    }
}
