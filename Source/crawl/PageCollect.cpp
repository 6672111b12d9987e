// Fetching one page: the server-load delay between fetches.
#include <algorithm>
#include <chrono>
#include <thread>

#include "crawl/BrowserControl.h"
#include "crawl/CrawlStatus.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"

namespace {

constexpr uint32_t kTextServerLoadDelay = 50006;
// Longest single sleep or pump of the delay, so that a stop ends it promptly.
constexpr int64_t kWaitStepMs = 100;

} // namespace

void WaitBetweenPages(CPage& page)
{
    CWebTimerScope timer(GetWeb().GetTimer(TimerWait));
    LogPrintf(LOG_TRACE, "WaitBetweenPages: IN\n");
    CBrowserControl* browser = GetBrowser();
    int32_t delay = GetGlobalPrefs().pageDelay;
    if (page.GetOwnLink().GetProtocol() != ProtocolFile && IsChecking() && delay > 0 && browser != nullptr) {
        int64_t until = browser->lastEndTick.load() + delay;
        LogPrintf(LOG_TRACE, "WaitBetweenPages: now=%ld, wait till=%ld\n", static_cast<long>(GetTickMs()),
                  static_cast<long>(until));
        int64_t shownSeconds = -1;
        for (int64_t now = GetTickMs(); now < until && !IsStopping(); now = GetTickMs()) {
            int64_t seconds = (until - now) / 1000;
            if (seconds != shownSeconds && seconds >= 1 && seconds <= 10000)
                ShowStatusWithNumber(kTextServerLoadDelay, static_cast<int>(seconds));
            shownSeconds = seconds;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(until - now, kWaitStepMs)));
        }
    }
    LogPrintf(LOG_TRACE, "WaitBetweenPages: OUT\n");
}
