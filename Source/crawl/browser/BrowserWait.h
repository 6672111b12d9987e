// Waiting for the visible browser to finish a page: pumps events until the view's
// document-complete flag is set, the limit passes, or a stop or exit is requested.
#pragma once

#include <string>
#include <string_view>

class CPage;
class IBrowserView;

// Results of WaitBrowserBusy.
inline constexpr int kWaitLoaded = 0;
inline constexpr int kWaitTimedOut = 128;         // outside a check, also a stop
inline constexpr int kWaitTimedOutChecking = 258; // during a check
inline constexpr int kWaitLoadFailed = 404;       // the load ended but failed

// page may be null (its frame links only change a logged value). view must be the registered
// visible view: when a window closes during the wait and takes it along, the wait ends as a
// failed load without asking it again.
int WaitBrowserBusy(const CPage* page, IBrowserView& view, int limitMs);

// An address in our canonical form for comparing with the model's ('\' read as '/'); "" when
// it is not an address.
std::string CanonicalBrowserUrl(std::string_view address);
