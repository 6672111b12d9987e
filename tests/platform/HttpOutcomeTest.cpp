// The fetch status of every kind of request outcome, before and during the body, with and
// without a stop request.
#include <gtest/gtest.h>

#include "platform/HttpOutcome.h"

namespace {

// One outcome and the status it must give in each of the four combinations of phase and stop
// request.
struct Row {
    FetchReason reason;
    int curlCode;
    int32_t before;
    int32_t during;
    int32_t beforeStopping; // the same outcome while a stop was requested
    int32_t duringStopping;
};

// The code used for reasons that carry no transport code.
constexpr int kNone = 0;

} // namespace

TEST(HttpOutcomeTest, StatusForEveryOutcome)
{
    // Many outcomes give one status before the headers and 504 once the body has started. An
    // explicit stop, or an abort while a stop is requested, gives 1000, while an idle timeout
    // keeps its status even then. Some reasons and codes give the same status in both phases.
    const Row rows[] = {
        {FetchReason::Complete, kNone, 404, 404, 404, 404},
        {FetchReason::Skipped, kNone, 404, 404, 404, 404},
        {FetchReason::Stopped, 42, 1000, 1000, 1000, 1000},
        {FetchReason::Aborted, 42, 900, 504, 1000, 1000},
        {FetchReason::Aborted, 23, 900, 504, 1000, 1000},
        {FetchReason::IdleTimeout, 42, 900, 504, 900, 504},
        {FetchReason::TransportError, 28, 900, 504, 900, 504},
        {FetchReason::BadAddress, kNone, 903, 903, 903, 903},
        {FetchReason::BadRedirect, kNone, 903, 903, 903, 903},
        {FetchReason::TransportError, 3, 903, 903, 903, 903},
        {FetchReason::TransportError, 6, 902, 902, 902, 902},
        {FetchReason::TransportError, 5, 902, 902, 902, 902},
        {FetchReason::TransportError, 7, 904, 504, 904, 504},
        {FetchReason::TransportError, 52, 904, 504, 904, 504},
        {FetchReason::TransportError, 55, 904, 504, 904, 504},
        {FetchReason::TransportError, 56, 904, 504, 904, 504},
        {FetchReason::SinkFailed, 23, 500, 500, 500, 500},
        {FetchReason::BadReply, 23, 503, 504, 503, 504},
        {FetchReason::TooManyRedirects, kNone, 503, 504, 503, 504},
        {FetchReason::HeadersTooLarge, 23, 503, 504, 503, 504},
        {FetchReason::TransportError, 1, 503, 504, 503, 504},
        {FetchReason::TransportError, 8, 503, 504, 503, 504},
        {FetchReason::TransportError, 27, 503, 504, 503, 504},
        {FetchReason::TransportError, 18, 503, 504, 503, 504},
        {FetchReason::TransportError, 2, 503, 504, 503, 504},
        // A write error or an aborted callback without a recorded reason is no stop.
        {FetchReason::TransportError, 23, 503, 504, 503, 504},
        {FetchReason::TransportError, 42, 503, 504, 503, 504},
    };
    // These transport codes give 901 before the headers, with or without a stop request, and 504
    // during the body.
    for (int code : {35, 53, 54, 58, 59, 60, 64, 66, 77, 80, 82, 83, 90, 91, 98}) {
        FetchOutcome outcome{FetchReason::TransportError, FetchPhase::BeforeHeaders, code, 0, 0};
        EXPECT_EQ(StatusForOutcome(outcome, false), 901) << code;
        EXPECT_EQ(StatusForOutcome(outcome, true), 901) << code;
        outcome.phase = FetchPhase::Body;
        EXPECT_EQ(StatusForOutcome(outcome, false), 504) << code;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "reason " << static_cast<int>(row.reason) << " code " << row.curlCode);
        // 404 is the server status carried in the outcome, and it passes through unchanged only
        // for a complete or skipped fetch.
        FetchOutcome outcome{row.reason, FetchPhase::BeforeHeaders, row.curlCode, 404, 0};
        EXPECT_EQ(StatusForOutcome(outcome, false), row.before);
        EXPECT_EQ(StatusForOutcome(outcome, true), row.beforeStopping);
        outcome.phase = FetchPhase::Body;
        EXPECT_EQ(StatusForOutcome(outcome, false), row.during);
        EXPECT_EQ(StatusForOutcome(outcome, true), row.duringStopping);
    }
}

TEST(HttpOutcomeTest, HeadFailuresAreAllServerFaults)
{
    // A complete HEAD outcome returns the server's status as is, here 302. Each listed failure
    // reason gives 503, whatever its code and carried status.
    EXPECT_EQ(StatusForHeadOutcome({FetchReason::Complete, FetchPhase::Body, 0, 302, 0}), 302);
    for (FetchReason reason : {FetchReason::Stopped, FetchReason::Aborted, FetchReason::BadAddress,
                               FetchReason::BadReply, FetchReason::IdleTimeout, FetchReason::TransportError})
        EXPECT_EQ(StatusForHeadOutcome({reason, FetchPhase::BeforeHeaders, 60, 200, 0}), 503);
}
