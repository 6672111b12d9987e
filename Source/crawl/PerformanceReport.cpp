// The performance report of a crawl.
#include "crawl/PerformanceReport.h"

#include <cinttypes>
#include <cstdio>

#include "foundation/DebugLog.h"

namespace {

// The report order, which is not the web's field order.
constexpr std::pair<const char*, WebTimer> kWebLines[] = {
    {"Traverse", TimerTraverse},       {"Collect", TimerCollect},
    {"Check", TimerCheck},             {"Wait", TimerWait},
    {"Parse Tag Soup", TimerParseTagSoup}, {"Parse Validator", TimerParseValidator},
    {"Check Rules", TimerCheckRules},  {"Thumb", TimerThumb},
    {"Stats", TimerStats},
};

// Example: "Crawl" at 2500 ms gives "Crawl:", a tab, 2500, a tab and "millisecs"; snprintf
// truncates anything past 127 characters.
std::string TimerLine(const char* name, const PerfTimer& timer)
{
    char line[128];
    std::snprintf(line, sizeof(line), "%s:\t%" PRId64 "\tmillisecs\n", name, PerfTimerMillisecs(timer));
    return line;
}

} // namespace

int64_t PerfTimerMillisecs(const PerfTimer& timer, int64_t frequency)
{
    // Example: frequency 10,000,000 gives 10,000 counts per millisecond, so a total of 25,000,000
    // is 2500 ms; remainders are dropped.
    int64_t perMillisecond = frequency / 1000;
    return perMillisecond > 0 ? timer.total / perMillisecond : 0;
}

std::vector<std::string> FormatPerformanceReport(const PerformanceTimings& timings)
{
    // Heading and crawl first, then the web timers in kWebLines order, download, the rule table
    // and the rule sum.
    std::vector<std::string> lines{"Performance Timings\n", TimerLine("Crawl", timings.crawl)};
    for (const auto& [name, timer] : kWebLines)
        lines.push_back(TimerLine(name, timings.web[timer]));
    lines.push_back(TimerLine("Download", timings.download));
    lines.emplace_back("RuleId\tMillisecs\n");
    // Only the summed totals matter to the Rules line; start is summed too, but PerfTimerMillisecs
    // reads only total.
    PerfTimer sum;
    for (const RuleTiming& rule : timings.rules) {
        lines.push_back(rule.id + "\t" + std::to_string(PerfTimerMillisecs(rule.timer)) + "\n");
        sum.start += rule.timer.start;
        sum.total += rule.timer.total;
    }
    lines.push_back("Rules: " + std::to_string(PerfTimerMillisecs(sum)) + " millisecs\n");
    return lines;
}

void WritePerformanceReport(const PerformanceTimings& timings)
{
    // Checked first so the report is not formatted when nothing would be logged.
    if (!IsLogging(LOG_TIMINGS))
        return;
    for (const std::string& line : FormatPerformanceReport(timings))
        LogPrintf(LOG_TIMINGS, "%s", line.c_str());
}
