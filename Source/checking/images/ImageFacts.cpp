// The derived total duration and the ordered fact list of a picture.
#include "checking/images/ImageFacts.h"

#include <algorithm>
#include <limits>

// For example, 3,000,000,000 becomes 2,147,483,647.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t TotalDuration(int32_t loopCount, int32_t duration)
{
    if (loopCount == -1)
        return -1;
    // The product is formed in 64 bits before clamping: 3 loops of 3000 ms give 9000. A loop count
    // of 0 or below, other than -1, yields one pass.
    if (loopCount > 0)
        return ClampToInt32(int64_t{loopCount} * duration);
    return duration;
}

std::array<NamedFact, kImageFactCount> ImageFactList(const ImageFacts& facts)
{
    // The flags are widened to int32_t so that each fact holds the variant's integer alternative.
    return {{
        {"expected-type", facts.expectedType},
        {"actual-type", facts.actualType},
        {"width", facts.width},
        {"height", facts.height},
        {"bit-depth", facts.bitDepth},
        {"transparent", int32_t{facts.transparent}},
        {"animated", int32_t{facts.animated}},
        {"loop-count", facts.loopCount},
        {"duration", facts.duration},
        {"corrupt", int32_t{facts.corrupt}},
        {"total-duration", TotalDuration(facts)},
    }};
}
