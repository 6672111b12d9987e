// ImageFacts: what the picture checker learns of a picture file, gathered by the fact readers
// (GifFacts, PngFacts, JpegFacts) or the picture core's loader, and the facts in the order the
// page model receives them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

struct ImageFacts {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitDepth = 0;
    uint8_t transparent = 0; // 0 or 1
    uint8_t animated = 0;    // 0 or 1
    int32_t loopCount = 0;   // -1: loops for ever
    int32_t duration = 0;    // milliseconds, all frames once
    uint8_t corrupt = 0;     // 0 or 1
    std::string expectedType;
    std::string actualType;
};

// A 64-bit sum or product kept in 32 bits: clamped to [INT32_MIN, INT32_MAX].
int32_t ClampToInt32(int64_t value);

// -1 when the picture loops for ever, loop count times duration when it loops a number of
// times (clamped to 2,147,483,647), else the duration. The media checker's facts use it too.
int32_t TotalDuration(int32_t loopCount, int32_t duration);
inline int32_t TotalDuration(const ImageFacts& facts)
{
    return TotalDuration(facts.loopCount, facts.duration);
}

// One fact as the page model takes it: a text or a 32-bit integer.
struct NamedFact {
    std::string_view name;
    std::variant<std::string, int32_t> value;
};

inline constexpr size_t kImageFactCount = 11;

// expected-type, actual-type, width, height, bit-depth, transparent, animated, loop-count,
// duration, corrupt, total-duration, in this order.
std::array<NamedFact, kImageFactCount> ImageFactList(const ImageFacts& facts);
