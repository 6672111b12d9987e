// The run state and the status line of the site model (until the worker services exist, a
// check counts as running and status texts are dropped).
#include "crawl/CrawlStatus.h"

bool IsExiting()
{
    return false;
}

bool IsChecking()
{
    return true;
}

bool IsStopping()
{
    return false;
}

void ShowStatusWithText(uint32_t, std::string_view) {}

void ShowStatusWithNumber(uint32_t, int) {}

void ShowRobotsStatus() {}
