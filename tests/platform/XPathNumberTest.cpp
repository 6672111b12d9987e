// The XPath number formatter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/XPathNumber.h"

// Each case pairs a double with the exact text expected: no exponent at any size, "NaN" and
// "Infinity" spelled out, both zeros as "0", and 1/3 with sixteen threes rather than fifteen.
TEST(XPathNumberTest, WritesNumbersTheWayXPathStringDoes)
{
    struct Case {
        double value;
        const char* expected;
    };
    // 9007199254740993 is 2^53 + 1, which no double holds, so the literal itself rounds to 2^53
    // and the expected text ends in 992.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {0.0, "0"},
        {-0.0, "0"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {2147483649.0, "2147483649"},      // libxml2 itself writes 2.147483649e+09
        {1.0 / 3.0, "0.3333333333333333"}, // libxml2 itself cuts to 15 digits
        {1e10, "10000000000"},
        {1e21, "1000000000000000000000"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {1e-7, "0.0000001"},
        {9007199254740993.0, "9007199254740992"},
        {-2.0, "-2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatXPathNumber(c.value), c.expected) << c.expected;
}

// The largest finite double, the smallest subnormal and the negated smallest normal must come out
// with no 'e' and read back through strtod to the identical value, so every digit is written out.
TEST(XPathNumberTest, ExtremesRoundTrip)
{
    for (double value : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                         -std::numeric_limits<double>::min()}) {
        std::string text = FormatXPathNumber(value);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}
