// The HEAD request that proves default-document aliases. It runs on the calling thread (the
// parse worker), never follows a redirect (a redirect must not match), and uses TLS with
// certificate checks for https like every other request.
#include <unistd.h>

#include <algorithm>

#include "crawl/BrowserControl.h"
#include "crawl/fetch/FetchRules.h"
#include "crawl/fetch/ResponseHeaders.h"
#include "foundation/DebugLog.h"
#include "platform/HttpSession.h"
#include "platform/Url.h"

CPageHeaders& CBrowserControl::DownloadHeaders(CPageHeaders& out, std::string_view address)
{
    // Built in a local record and copied to out only at the end, so out keeps its old value until
    // the request finishes.
    CPageHeaders record;
    std::string url(address);
    int64_t startTick = GetTickMs();
    StartPerfTimer(downloadTimer);
    long tid = static_cast<long>(::gettid());
    LogPrintf(LOG_TRACE, "CBrowserControl::DownloadHeaders: IN url %s tid=%ld\n", url.c_str(), tid);
    // The host and path are only logged; an address that does not parse logs them empty and still
    // goes to the session.
    std::optional<UrlParts> parts = CrackUrl(url, true);
    std::string host = parts ? parts->host : std::string();
    std::string path = parts ? parts->path : std::string();

    HttpRequest request;
    // The page time-out limits connecting and each idle pause; unlike the GET, no overall deadline
    // is set.
    request.connectTimeout = GetPageTimeout();
    request.idleTimeout = GetPageTimeout();
    request.stopRequested = IsStopRequested;
    LogPrintf(LOG_TRACE, "CBrowserControl::DownloadHeaders: connecting to %s\n", host.c_str());
    LogPrintf(LOG_TRACE, "CBrowserControl::DownloadHeaders: opening request HEAD %s\n", path.c_str());
    LogPrintf(LOG_TRACE, "CBrowserControl::DownloadHeaders: sending request\n");
    // Service-unavailable stays the result unless an open session carries out the request.
    record.status = HttpServiceUnavailable;
    if (HasSession()) {
        HeadResult result = HttpSession::Head(url, request);
        if (result.outcome.reason == FetchReason::Complete) {
            LogPrintf(LOG_TRACE, "CBrowserControl::DownloadHeaders: getting headers\n");
            // A complete exchange takes the whole record, status included, from the answer's
            // headers.
            record = GetHeaders(url, result.head);
        } else {
            // Otherwise the status tells why the HEAD ended, mapped from its outcome.
            record.status = StatusForHeadOutcome(result.outcome);
        }
    }

    // Milliseconds clamped into 32 bits: a clock that went backwards gives 0, and a longer wait
    // gives UINT32_MAX.
    record.downloadTime = static_cast<uint32_t>(std::clamp<int64_t>(GetTickMs() - startTick, 0, UINT32_MAX));
    LogPrintf(LOG_TRACE, "CBrowserControl::DownloadHeaders: OUT status %d tid=%ld\n", record.status, tid);
    StopPerfTimer(downloadTimer);
    // Notes when this request ended in the shared atomic lastEndTick.
    lastEndTick.store(GetTickMs());
    out = record;
    return out;
}
