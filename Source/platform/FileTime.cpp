// FILETIME conversions and time texts over an explicit days-to-civil routine (no localtime,
// mktime or strftime: they follow TZ and the locale).
#include "platform/FileTime.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace {

constexpr uint64_t kUnitsPerDay = kFileTimeUnitsPerSecond * 86'400;
constexpr int64_t kUnixEpochSeconds = static_cast<int64_t>(kUnixEpochFileTime / kFileTimeUnitsPerSecond);
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochDays = kUnixEpochSeconds / 86'400;

struct CivilTime {
    int64_t year;
    unsigned month;   // 1-12
    unsigned day;     // 1-31
    unsigned weekday; // 0 = Sunday
    unsigned hour;
    unsigned minute;
    unsigned second;
};

// Gregorian date of a day count since 1970-01-01 (H. Hinnant's civil_from_days).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    days += 719'468;
    const int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146'097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

CivilTime ToCivil(FILETIME fileTime)
{
    const uint64_t daysSince1601 = fileTime / kUnitsPerDay;
    const uint64_t secondOfDay = (fileTime % kUnitsPerDay) / kFileTimeUnitsPerSecond;
    CivilTime t{};
    CivilFromDays(static_cast<int64_t>(daysSince1601) - kUnixEpochDays, t.year, t.month, t.day);
    // 1601-01-01 was a Monday.
    t.weekday = static_cast<unsigned>((daysSince1601 + 1) % 7);
    t.hour = static_cast<unsigned>(secondOfDay / 3600);
    t.minute = static_cast<unsigned>(secondOfDay / 60 % 60);
    t.second = static_cast<unsigned>(secondOfDay % 60);
    return t;
}

} // namespace

int64_t FileTimeToUnixTime(FILETIME fileTime)
{
    return static_cast<int64_t>(fileTime / kFileTimeUnitsPerSecond) - kUnixEpochSeconds;
}

std::optional<FILETIME> UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds)
{
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    if (nanoseconds >= 1'000'000'000 || seconds < -kUnixEpochSeconds ||
        seconds > std::numeric_limits<int64_t>::max() - kUnixEpochSeconds)
        return std::nullopt;
    const uint64_t since1601 = static_cast<uint64_t>(seconds + kUnixEpochSeconds);
    const uint64_t fraction = nanoseconds / 100;
    if (since1601 > (kMax - fraction) / kFileTimeUnitsPerSecond)
        return std::nullopt;
    return since1601 * kFileTimeUnitsPerSecond + fraction;
}

FILETIME GetSystemFileTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return UnixTimeToFileTime(now.tv_sec, static_cast<uint32_t>(now.tv_nsec)).value_or(0);
}

std::string FormatHttpDate(FILETIME fileTime)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const CivilTime t = ToCivil(fileTime);
    if (t.year > 9999)
        return {};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02u:%02u:%02u GMT", kDays[t.weekday], t.day,
                  kMonths[t.month - 1], static_cast<int>(t.year), t.hour, t.minute, t.second);
    return text;
}

std::string GetCurrentHttpDate()
{
    return FormatHttpDate(GetSystemFileTime());
}

std::string FormatW3cDateTime(FILETIME fileTime)
{
    CivilTime t = ToCivil(fileTime);
    if (t.year < 1900 || t.year > 9999)
        t = ToCivil(kUnixEpochFileTime);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u+00:00", static_cast<int>(t.year), t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}
