// CCrawler: one whole check or map build from a start address. It resets the rule counters,
// runs the crawl loop with the scope and kind the mode asks for, runs the site-wide rules,
// hands the result to the site maps, counts the usage and, with the debug log on, writes the
// performance report. It reports every error itself: nothing escapes to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/PerfTimer.h"

// Longest start address accepted, in bytes.
inline constexpr size_t kMaxStartUrlLength = 2083;

class CCrawler {
public:
    explicit CCrawler(std::string_view startUrl) : m_startUrl(startUrl) {}

    // Runs the crawl on the user-interface thread; mode is a check mode (CrawlModePlan.h).
    void Crawl(int mode);

    const PerfTimer& GetCrawlTimer() const { return m_crawlTimer; }
    // The code of the error the last Crawl reported (what ended it, or the error the traverse
    // held until the map was made); 0 when it reported none. Page results are no errors.
    uint32_t GetReportedError() const { return m_reportedError; }

private:
    // Everything up to the end of the crawl; what it throws is reported by Crawl.
    void CrawlSteps(int mode, int& modalPrevious);

    std::string m_startUrl;
    PerfTimer m_crawlTimer;
    uint32_t m_reportedError = 0;
};
