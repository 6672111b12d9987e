// The printed form of numbers in style sheets.
#include "checking/css/Records.h"

namespace css {

// Normalizes the numeral before the unit goes on: the sign stays only for a nonzero value, and
// leading zeros of the whole part and trailing zeros of the fraction drop. Example: "-007.50" with
// unit "px" prints "-7.5px", and "-0.0" prints "0".
std::string Number::Print() const
{
    std::string_view text = numeral;
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    std::string out;
    out.reserve(whole.size() + fraction.size() + unit.size() + 3);
    if (negative && !(whole.empty() && fraction.empty()))
        out += '-';
    // An empty whole part prints as "0", so ".5" gives "0.5".
    if (whole.empty())
        out += '0';
    else
        out += whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    out += unit;
    return out;
}

} // namespace css
