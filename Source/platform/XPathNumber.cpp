// The XPath number formatter over std::to_chars.
#include "platform/XPathNumber.h"

#include <charconv>
#include <cmath>

std::string FormatXPathNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) // also -0, which XPath writes without its sign
        return "0";
    // The longest fixed form of a double is a sign, "0.", 323 zeros and 17 digits.
    char buffer[400];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}
