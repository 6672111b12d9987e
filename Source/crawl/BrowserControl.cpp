// The process-wide browser object and the tick clock of downloads.
#include "crawl/BrowserControl.h"

#include <chrono>

namespace {

std::atomic<CBrowserControl*> g_browser{nullptr};

} // namespace

void SetBrowser(CBrowserControl* browser)
{
    g_browser.store(browser);
}

CBrowserControl* GetBrowser()
{
    return g_browser.load();
}

int64_t GetTickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
