// The debug dump.
#include "app/DebugDump.h"

#include <malloc.h>

#include "checking/RuleSet.h"
#include "crawl/Issue.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"

namespace {

// A count of objects and the sum of the sizes they report.
struct Tally {
    long count = 0;
    size_t bytes = 0;

    void Add(size_t size)
    {
        ++count;
        bytes += size;
    }
};

long Kilobytes(size_t bytes)
{
    // Truncating division: 1,023 bytes show as 0 KB.
    return static_cast<long>(bytes / 1024);
}

} // namespace

void WriteDebugDump(const std::function<void(int percent)>& progress)
{
    LogPrintf(LOG_ALL, "\n\n\n_______Start_of_Dump________\n\n");
    Tally sites;
    Tally pages;
    Tally links;
    Tally issues;
    int32_t webPages = 0;
    int32_t webLinks = 0;
    // Without a web every tally stays 0, but the rules and the heap are still written.
    if (CWeb* web = FindWeb()) {
        const size_t siteCount = web->GetSites().size();
        size_t done = 0;
        for (const auto& site : web->GetSites()) {
            sites.Add(site->GetMemoryUsage());
            for (const auto& page : site->GetPages()) {
                pages.Add(page->GetMemoryUsage());
                for (const auto& link : page->GetOutgoingLinks())
                    links.Add(link->GetMemoryUsage());
                for (const CIssue& issue : page->GetIssues())
                    issues.Add(issue.GetMemoryUsage());
            }
            ++done;
            // Progress is reported after each site, so three sites give 33, 66 and 100.
            if (progress)
                progress(static_cast<int>(done * 100 / siteCount));
        }
        // CountPagesAndLinks returns the page count and writes the link count through webLinks;
        // these are logged beside the walked counts as a second figure.
        webPages = web->CountPagesAndLinks(webLinks);
    }
    LogPrintf(LOG_ALL, "Sites: %ld size: %ld KB\n", sites.count, Kilobytes(sites.bytes));
    LogPrintf(LOG_ALL, "Pages: %ld size: %ld KB\n", pages.count, Kilobytes(pages.bytes));
    LogPrintf(LOG_ALL, "Links: %ld size: %ld KB\n", links.count, Kilobytes(links.bytes));
    LogPrintf(LOG_ALL, "Issues: %ld size: %ld KB\n", issues.count, Kilobytes(issues.bytes));
    LogPrintf(LOG_ALL, "CountPagesAndLinks: %ld pages %ld links\n", static_cast<long>(webPages),
              static_cast<long>(webLinks));
    const long rules = static_cast<long>(GetRuleSet().GetRuleCount());
    const size_t ruleBytes = GetRuleSet().GetMemoryUsage();
    LogPrintf(LOG_ALL, "Rules: %ld size: %ld KB\n", rules, Kilobytes(ruleBytes));
    // The object total adds the rule count to the four tallies.
    LogPrintf(LOG_ALL, "Total Objects: %ld size: %ld KB\n", sites.count + pages.count + links.count + issues.count + rules,
              Kilobytes(sites.bytes + pages.bytes + links.bytes + issues.bytes + ruleBytes));

    // The heap as the C library counts it; it keeps no per-block sizes, so those figures are 0.
    struct mallinfo2 heap = ::mallinfo2();
    LogPrintf(LOG_ALL, "\nCRT Heap\n");
    LogPrintf(LOG_ALL, "Used: %lu KB in %ld blocks\n", static_cast<unsigned long>((heap.uordblks + heap.hblkhd) / 1024), 0L);
    LogPrintf(LOG_ALL, "Used: largest block %lu, smallest block %lu\n", 0UL, 0UL);
    LogPrintf(LOG_ALL, "Free: %lu KB in %ld blocks\n", static_cast<unsigned long>(heap.fordblks / 1024),
              static_cast<long>(heap.ordblks));
    LogPrintf(LOG_ALL, "Free: largest block %lu, smallest block %lu\n", 0UL, 0UL);
    LogPrintf(LOG_ALL, "Total: %lu KB inc overhead\n", static_cast<unsigned long>((heap.arena + heap.hblkhd) / 1024));
    LogPrintf(LOG_ALL, "\n\n_______End_of_Dump________\n\n\n");
}
