// The check modes of a crawl: for each mode, how the rule counters are reset, the crawl scope
// and traverse kind the crawl loop runs with, and where the map style comes from.
#pragma once

#include <cstdint>

enum CrawlMode : int {
    CrawlNewMap = 0,
    CrawlSetUpOnly = 1,
    CrawlUpdate = 2,
    CrawlRebuild = 3,
    CrawlCheckSite = 4,
    CrawlCheckPage = 5,
    CrawlCheckPageAndLinks = 6,
    CrawlMapOnly = 7,
    CrawlUpdateThumbs = 8,
};

enum class RuleReset {
    None,
    KeepCounts, // the page counts stay
    Full,
};

enum class StyleSource {
    DefaultCopy, // a copy of the application's default style
    CurrentCopy, // a copy of the current map's style; no map without a current map
    NewErrMap,   // a new issue-dashboard style
};

struct CrawlModePlan {
    RuleReset ruleReset = RuleReset::None;
    int32_t scope = 2;
    int32_t kind = 1;
    StyleSource style = StyleSource::DefaultCopy;

    bool operator==(const CrawlModePlan&) const = default;
};

// currentScope: the scope the previous traverse left in the web (updates keep it).
CrawlModePlan PlanCrawlMode(int mode, int32_t currentScope);
