// How one request of the HTTP client layer ended, and the fetch status that follows from it.
#pragma once

#include <cstdint>

enum class FetchReason {
    Complete,         // the final response was read whole
    Skipped,          // the headers' callback declined the body
    Aborted,          // the caller's abort flag was set
    Stopped,          // the caller's stop predicate answered true
    IdleTimeout,      // no byte arrived for the idle time-out
    BadAddress,       // not http or https, or no wire form: nothing was sent
    BadRedirect,      // a Location that does not resolve to an http or https address
    TooManyRedirects, // more hops than the request's limit
    BadReply,         // a final status outside 100-599
    HeadersTooLarge,  // one header block beyond the cap
    SinkFailed,       // the body's callback could not take the data
    TransportError,   // the transfer failed; curlCode tells why
};

enum class FetchPhase {
    BeforeHeaders, // the final header block was not complete yet
    Body,          // the final headers were handed over; the body was being read
};

struct FetchOutcome {
    FetchReason reason = FetchReason::TransportError;
    FetchPhase phase = FetchPhase::BeforeHeaders;
    int curlCode = 0;       // the transfer's result code (0 for success)
    int status = 0;         // the final response's status, 0 when none was read
    uint64_t bodyBytes = 0; // body bytes handed to the caller
};

// The fetch status (the numbers of the HTTP status table) of a GET's outcome. A skipped body
// gives the response's status: the caller decides what a skip means.
int32_t StatusForOutcome(const FetchOutcome& outcome, bool stopRequested);

// A HEAD knows only success, its response's status, and failure, 503.
int32_t StatusForHeadOutcome(const FetchOutcome& outcome);
