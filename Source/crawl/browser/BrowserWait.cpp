// Waiting for the visible browser.
#include "crawl/browser/BrowserWait.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "crawl/BrowserControl.h"
#include "crawl/Page.h"
#include "crawl/browser/BrowserShell.h"
#include "foundation/DebugLog.h"
#include "foundation/MessagePumps.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "platform/Url.h"
#include "platform/browser/BrowserEngine.h"

namespace {

// Identifier of the string-table text that takes the browser's status text and the time left.
constexpr uint32_t kTextTimeOutIn = 40027;
// The countdown appears in the status bar only once the wait has lasted more than two seconds.
constexpr int64_t kStatusAfterMs = 2000;
constexpr int kPumpStepMs = 20;

// Used only in the trace log. It gives the preferences' frame delay when any outgoing link of the
// page is a frame link, and 0 without a page, preferences or frame links.
long StutterOf(const CPage* page)
{
    if (page == nullptr || !HasGlobalPrefs())
        return 0;
    bool frames = std::any_of(page->GetOutgoingLinks().begin(), page->GetOutgoingLinks().end(),
                              [](const auto& link) { return link->GetType() == LinkFrame; });
    return frames ? static_cast<long>(GetGlobalPrefs().frameDelay) : 0;
}

// Dispatches what arrives within a short step; without a pump only the step passes.
void PumpStep()
{
    if (auto pump = GetMessagePump()) {
        pump->WaitForEvents(kPumpStepMs);
        PumpMessages(-1);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPumpStepMs));
    }
}

} // namespace

int WaitBrowserBusy(const CPage* page, IBrowserView& view, int limitMs)
{
    int64_t start = GetTickMs();
    // A negative limit counts as 0, so the first step that finds the document incomplete ends as a
    // timeout.
    int64_t deadline = start + std::max(limitMs, 0);
    LogPrintf(LOG_TRACE, "WaitBusy: IN now=%ld, wait till=%ld, stutter = %ld\n", static_cast<long>(start),
              static_cast<long>(deadline), StutterOf(page));
    while (GetRunState() != kRunExiting && view.GetDocumentComplete() == 0) {
        PumpStep();
        // Checked after every pump step, because dispatched events may close the window that owns
        // the view; the view is then not asked again.
        if (GetVisibleView() != &view) {
            LogPrintf(LOG_TRACE, "WaitBusy: view went away\n");
            return kWaitLoadFailed;
        }
        int64_t now = GetTickMs();
        int state = GetRunState();
        if (now > deadline || IsStoppingOrExiting(state)) {
            LogPrintf(LOG_TRACE, "WaitBusy: TIMEOUT now=%ld, state=%ld\n", static_cast<long>(now),
                      static_cast<long>(state));
            // A stop also returns here: 258 only while the run state is still checking, else 128.
            return state == kRunChecking ? kWaitTimedOutChecking : kWaitTimedOut;
        }
        if (now - start > kStatusAfterMs && state == kRunChecking && HasMainFrame()) {
            // Whole seconds left; for example, a deadline 30,500 ms away gives 30.
            std::string left = FormatDuration((deadline - now) / 1000);
            SetStatusText(FormatStringTableText(kTextTimeOutIn, BrowserStatusText().c_str(), left.c_str()));
        }
    }
    LogPrintf(LOG_TRACE, "WaitBusy: OUT now=%ld, wait till=%ld\n", static_cast<long>(GetTickMs()),
              static_cast<long>(deadline));
    // An exit ends the loop without asking the view about failure, so it counts as loaded.
    if (GetRunState() != kRunExiting && view.LoadFailed())
        return kWaitLoadFailed;
    return kWaitLoaded;
}

std::string CanonicalBrowserUrl(std::string_view address)
{
    std::string text(address);
    // Backslashes become slashes before decoding canonicalization; an address that does not
    // canonicalize gives an empty string.
    std::replace(text.begin(), text.end(), '\\', '/');
    return CanonicalizeUrl(text, UrlMode::Decode).value_or(std::string());
}
