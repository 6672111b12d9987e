// The date reader of WHOIS answers and its local-time defaults.
#include "checking/Whois.h"

#include <ctime>

#include "platform/AsciiCase.h"

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsFieldSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '-' || c == ':';
}

// The next field at pos: separators before it skipped, then up to the next separator.
std::string_view NextField(std::string_view text, size_t& pos)
{
    while (pos < text.size() && IsFieldSeparator(text[pos]))
        ++pos;
    size_t start = pos;
    while (pos < text.size() && !IsFieldSeparator(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

// The field's leading decimal digits after white space; 0 when there are none. Values past
// any valid day or year stop growing, so thirty digits cannot overflow.
int64_t LeadingNumber(std::string_view field)
{
    size_t pos = 0;
    while (pos < field.size() && IsAsciiWhiteSpace(field[pos]))
        ++pos;
    int64_t value = 0;
    for (; pos < field.size() && field[pos] >= '0' && field[pos] <= '9'; ++pos) {
        if (value < 1'000'000'000)
            value = value * 10 + (field[pos] - '0');
    }
    return value;
}

int MonthNumber(std::string_view field)
{
    for (size_t i = 0; i < kMonthNames.size(); ++i) {
        if (field == kMonthNames[i])
            return static_cast<int>(i) + 1;
    }
    return 0;
}

int64_t DaysInMonth(int64_t year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// 00:00:00 local time of a date, checked first: mktime would move 31 April into May.
std::optional<int64_t> LocalMidnight(int64_t year, int month, int64_t day)
{
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = static_cast<int>(year - 1900);
    fields.tm_mon = month - 1;
    fields.tm_mday = static_cast<int>(day);
    fields.tm_isdst = -1;
    std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}

} // namespace

int64_t GetWhoisCreationDefault()
{
    return LocalMidnight(1995, 1, 1).value_or(0);
}

int64_t GetWhoisExpiryDefault()
{
    return LocalMidnight(2200, 1, 1).value_or(0);
}

int64_t ParseWhoisDate(std::span<const std::string_view> phrases, std::string_view answer, int64_t defaultDate)
{
    // The first phrase of the list that occurs wins, wherever another one stands.
    size_t pos = std::string_view::npos;
    for (std::string_view phrase : phrases) {
        size_t found = answer.find(phrase);
        if (found != std::string_view::npos) {
            pos = found + phrase.size();
            break;
        }
    }
    if (pos == std::string_view::npos)
        return defaultDate;
    int64_t day = LeadingNumber(NextField(answer, pos));
    int month = MonthNumber(NextField(answer, pos));
    int64_t year = LeadingNumber(NextField(answer, pos));
    return LocalMidnight(year, month, day).value_or(defaultDate);
}
