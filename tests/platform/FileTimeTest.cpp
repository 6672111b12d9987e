// FILETIME conversions and the HTTP and W3C time texts, independent of time zone and locale.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "platform/FileTime.h"

namespace {

constexpr FILETIME kMax = std::numeric_limits<FILETIME>::max();
constexpr FILETIME kSecond = kFileTimeUnitsPerSecond;
// These 94,354,848,000,000,000 units of 100 ns make 9,435,484,800 seconds after 1601, which is the
// start of 1900 and the earliest time the W3C text shows.
constexpr FILETIME k1900 = 94'354'848'000'000'000;
// The start of the last second of year 9999, the latest second that both text forms show.
constexpr FILETIME kLastSecondOf9999 = 2'650'467'743'990'000'000;

struct Case {
    FILETIME time;
    const char* text;
};

// Runs the body under a far-away time zone (and, when one is installed, a non-English locale).
class FarZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tokyo is nine hours away from UTC, so any use of local time instead of UTC would shift
        // the texts.
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
        // Uses the first non-English locale that is installed, so names taken from the locale
        // would show up as wrong texts. If none is installed, only the zone is tested.
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8", "ru_RU.UTF-8", "es_ES.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                m_locale = name;
                break;
            }
        }
    }
    void TearDown() override
    {
        // Puts back the C locale and the default zone so that later tests see neither.
        std::setlocale(LC_ALL, "C");
        unsetenv("TZ");
        tzset();
    }
    std::string m_locale; // empty when no non-English locale is installed
};

} // namespace

TEST_F(FarZoneTest, HttpDate)
{
    // Times up to the last 100-ns unit of year 9999 format, including 0, which gives a date in
    // 1601. From year 10000 on the result is empty.
    const Case cases[] = {
        {124'285'853'770'000'000, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {0, "Mon, 01 Jan 1601 00:00:00 GMT"},
        {125'962'992'000'000'000, "Tue, 29 Feb 2000 12:00:00 GMT"},
        {kUnixEpochFileTime - 1, "Wed, 31 Dec 1969 23:59:59 GMT"},
        {kLastSecondOf9999 + kSecond - 1, "Fri, 31 Dec 9999 23:59:59 GMT"},
        {kLastSecondOf9999 + kSecond, ""},
        {kMax, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatHttpDate(c.time), c.text) << c.time << " locale " << m_locale;
}

TEST_F(FarZoneTest, W3cDateTime)
{
    // Times before 1900 or after 9999, including 0 and the largest value, give the Unix epoch text
    // instead of an empty one.
    const Case cases[] = {
        {128'753'390'450'000'000, "2009-01-02T03:04:05+00:00"},
        {125'962'992'000'000'000, "2000-02-29T12:00:00+00:00"},
        {k1900, "1900-01-01T00:00:00+00:00"},
        {k1900 - kSecond, "1970-01-01T00:00:00+00:00"},
        {kLastSecondOf9999, "9999-12-31T23:59:59+00:00"},
        {kLastSecondOf9999 + kSecond, "1970-01-01T00:00:00+00:00"},
        {0, "1970-01-01T00:00:00+00:00"},
        {kMax, "1970-01-01T00:00:00+00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatW3cDateTime(c.time), c.text) << c.time << " locale " << m_locale;
}

TEST(FileTimeTest, UnixConversionsAreRangeChecked)
{
    EXPECT_EQ(FileTimeToUnixTime(kUnixEpochFileTime), 0);
    // kUnixEpochFileTime - 1 is 100 ns before 1970, which is floored to -1 rather than truncated
    // to 0.
    EXPECT_EQ(FileTimeToUnixTime(kUnixEpochFileTime - 1), -1); // rounded down
    // 11,644,473,600 is the number of seconds from 1601 to 1970, so FILETIME 0 maps to minus that.
    EXPECT_EQ(FileTimeToUnixTime(0), -11'644'473'600);
    EXPECT_EQ(FileTimeToUnixTime(kMax), static_cast<int64_t>(kMax / kSecond) - 11'644'473'600);

    EXPECT_EQ(UnixTimeToFileTime(0), kUnixEpochFileTime);
    // 1 s plus 999,999,999 ns is 19,999,999.99 units of 100 ns. The fraction is dropped, which
    // gives 2 * kSecond - 1 after the epoch.
    EXPECT_EQ(UnixTimeToFileTime(1, 999'999'999), kUnixEpochFileTime + 2 * kSecond - 1);
    EXPECT_EQ(UnixTimeToFileTime(-11'644'473'600), 0u);
    EXPECT_EQ(UnixTimeToFileTime(-11'644'473'601), std::nullopt);
    // Nanoseconds must stay below one second, and times before 1601 or beyond the largest FILETIME
    // give nullopt.
    EXPECT_EQ(UnixTimeToFileTime(0, 1'000'000'000), std::nullopt);
    EXPECT_EQ(UnixTimeToFileTime(std::numeric_limits<int64_t>::max()), std::nullopt);
    EXPECT_EQ(UnixTimeToFileTime(std::numeric_limits<int64_t>::min()), std::nullopt);
    // last is the latest whole second that still fits in a FILETIME, and one second more
    // overflows.
    const int64_t last = static_cast<int64_t>(kMax / kSecond) - 11'644'473'600;
    EXPECT_EQ(UnixTimeToFileTime(last), (kMax / kSecond) * kSecond);
    EXPECT_EQ(UnixTimeToFileTime(last + 1), std::nullopt);
    // Whole seconds survive the round trip, including a negative one and the upper limit.
    for (int64_t t : {int64_t{0}, int64_t{784'111'777}, int64_t{-1}, last})
        EXPECT_EQ(FileTimeToUnixTime(*UnixTimeToFileTime(t)), t);
}

TEST(FileTimeTest, SystemTimeAgreesWithTheClock)
{
    // The precise clock: time() reads a coarse one that may still show the second before.
    const auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = seconds();
    const int64_t now = FileTimeToUnixTime(GetSystemFileTime());
    const int64_t after = seconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    // The current HTTP date is today's, in its fixed form.
    const std::string date = GetCurrentHttpDate();
    // A text such as "Sun, 06 Nov 1994 08:49:37 GMT" has 29 characters, and the last four are the
    // zone.
    EXPECT_EQ(date.size(), 29u);
    EXPECT_EQ(date.substr(25), " GMT");
}
