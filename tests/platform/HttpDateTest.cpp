// Parsing of HTTP date texts: the three forms, zones, and texts that give no time.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/HttpDate.h"

TEST(HttpDateTest, Parses)
{
    constexpr FILETIME kNov1994 = 124285853770000000; // 06 Nov 1994 08:49:37 GMT
    // Covers all three forms, names in any case, surrounding blanks and numeric zones, whose
    // offset is subtracted, so 10:49:37 +0200 gives 08:49:37 GMT. A two-digit year such as 37
    // reads as 2037, and the last second of 9999 is still accepted.
    const std::pair<std::string, std::optional<FILETIME>> cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kNov1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kNov1994},
        {"Sun Nov  6 08:49:37 1994", kNov1994},
        {"  sun, 6 nov 1994 08:49:37 utc  ", kNov1994},
        {"Sun, 06 Nov 1994 10:49:37 +0200", kNov1994},
        {"Sun, 06 Nov 1994 07:49:37 -0100", kNov1994},
        {"Thu, 01 Jan 1970 00:00:00 GMT", kUnixEpochFileTime},
        {"Mon, 01 Jan 1601 00:00:00 GMT", FILETIME{0}},
        {"Thursday, 01-Jan-37 00:00:00 GMT", 2114380800 * kFileTimeUnitsPerSecond + kUnixEpochFileTime},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 2650467743990000000},
        {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400 * kFileTimeUnitsPerSecond + kUnixEpochFileTime},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT x", std::nullopt},
        {"Sun, 06 Nox 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 29 Feb 1900 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1600 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 10000 08:49:37 GMT", std::nullopt},
        {"Mon, 01 Jan 1601 00:00:00 +0100", std::nullopt},
        {"Sun, 06 Nov 994 08:49:37 GMT", std::nullopt},
        {"Sun Nov  6 08:49:37 94", std::nullopt},
    };
    // Gives nullopt for a missing zone or trailing text, impossible dates such as 31 Feb or 29 Feb
    // 1900 (not a leap year), hour 24 or minute 60, years outside 1601 to 9999, a zone that moves
    // the time before 1601, and a two-digit year in the asctime form.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseHttpDate(text), expected) << text;
}
