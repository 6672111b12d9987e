// The fetch status of a request's outcome: one table for the reasons, one for transport codes.
#include "platform/HttpOutcome.h"

namespace {

// A status before the final headers were complete, and one during the body.
struct StatusPair {
    int32_t before;
    int32_t during;
};

constexpr StatusPair kTimeOut = {900, 504};
constexpr StatusPair kSecureChannel = {901, 504};
constexpr StatusPair kNotResolved = {902, 902};
constexpr StatusPair kBadAddress = {903, 903};
constexpr StatusPair kCannotConnect = {904, 504};
constexpr StatusPair kServerFault = {503, 504};

struct CodeRow {
    int code;
    StatusPair status;
};

// Transport codes with their own status; every other code is a server fault.
constexpr CodeRow kCodeRows[] = {
    {3, kBadAddress},     // URL_MALFORMAT
    {5, kNotResolved},    // COULDNT_RESOLVE_PROXY
    {6, kNotResolved},    // COULDNT_RESOLVE_HOST
    {7, kCannotConnect},  // COULDNT_CONNECT
    {28, kTimeOut},       // OPERATION_TIMEDOUT
    {35, kSecureChannel}, // SSL_CONNECT_ERROR
    {52, kCannotConnect}, // GOT_NOTHING
    {53, kSecureChannel}, // SSL_ENGINE_NOTFOUND
    {54, kSecureChannel}, // SSL_ENGINE_SETFAILED
    {55, kCannotConnect}, // SEND_ERROR
    {56, kCannotConnect}, // RECV_ERROR
    {58, kSecureChannel}, // SSL_CERTPROBLEM
    {59, kSecureChannel}, // SSL_CIPHER
    {60, kSecureChannel}, // PEER_FAILED_VERIFICATION
    {64, kSecureChannel}, // USE_SSL_FAILED
    {66, kSecureChannel}, // SSL_ENGINE_INITFAILED
    {77, kSecureChannel}, // SSL_CACERT_BADFILE
    {80, kSecureChannel}, // SSL_SHUTDOWN_FAILED
    {82, kSecureChannel}, // SSL_CRL_BADFILE
    {83, kSecureChannel}, // SSL_ISSUER_ERROR
    {90, kSecureChannel}, // SSL_PINNEDPUBKEYNOTMATCH
    {91, kSecureChannel}, // SSL_INVALIDCERTSTATUS
    {98, kSecureChannel}, // SSL_CLIENTCERT
};

StatusPair ForCode(int code)
{
    for (const CodeRow& row : kCodeRows)
        if (row.code == code)
            return row.status;
    return kServerFault;
}

StatusPair ForOutcome(const FetchOutcome& outcome, bool stopRequested)
{
    switch (outcome.reason) {
    case FetchReason::Complete:
    case FetchReason::Skipped:
        return {outcome.status, outcome.status};
    case FetchReason::Stopped:
        return {1000, 1000};
    case FetchReason::Aborted:
        return stopRequested ? StatusPair{1000, 1000} : kTimeOut;
    case FetchReason::IdleTimeout:
        return kTimeOut;
    case FetchReason::BadAddress:
    case FetchReason::BadRedirect:
        return kBadAddress;
    case FetchReason::SinkFailed:
        return {500, 500};
    case FetchReason::BadReply:
    case FetchReason::TooManyRedirects:
    case FetchReason::HeadersTooLarge:
        return kServerFault;
    case FetchReason::TransportError:
        return ForCode(outcome.curlCode);
    }
    return kServerFault;
}

} // namespace

int32_t StatusForOutcome(const FetchOutcome& outcome, bool stopRequested)
{
    StatusPair status = ForOutcome(outcome, stopRequested);
    return outcome.phase == FetchPhase::BeforeHeaders ? status.before : status.during;
}

int32_t StatusForHeadOutcome(const FetchOutcome& outcome)
{
    return outcome.reason == FetchReason::Complete ? outcome.status : 503;
}
