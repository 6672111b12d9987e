// The date reader of WHOIS answers, in a fixed time zone with daylight saving time.
#include <gtest/gtest.h>

#include <string>

#include "checking/Whois.h"
#include "WhoisTestZone.h"

namespace {

constexpr int64_t kDefault = -7;

class WhoisDateTest : public ::testing::Test {
protected:
    static int64_t Midnight(int year, int month, int day) { return FixedTestZone::Midnight(year, month, day); }
    FixedTestZone m_zone;
};

} // namespace

TEST_F(WhoisDateTest, CreationDates)
{
    struct Case {
        std::string answer;
        int64_t expect;
    };
    const Case cases[] = {
        {"domain: example.com\ncreation date: 02-jan-2009\n", Midnight(2009, 1, 2)},
        {"creation date: 2009-01-02", kDefault},
        {"recreated 14 mar 2003", Midnight(2003, 3, 14)},
        // The first phrase of the list decides, not the first in the text.
        {"created on: 05-may-2001\ncreation date: 07-jun-2002\n", Midnight(2002, 6, 7)},
        {"created: 7 \t-:jul::  1999 and more", Midnight(1999, 7, 7)},
        // Summer time: still 00:00 local.
        {"registered on 15-aug-2010", Midnight(2010, 8, 15)},
        {"creation date:\n29-feb-2008\r\n", Midnight(2008, 2, 29)},
        // A line break is no separator, a blank is: the day field is "\n".
        {"creation date:\n 29-feb-2008", kDefault},
        {"nothing useful here", kDefault},
        {"creation date", kDefault},
        {"creation date: 02-jan", kDefault},
        {"creation date: 31-feb-2009", kDefault},
        {"creation date: 29-feb-2009", kDefault},
        {"creation date: 31-apr-2009", kDefault},
        {"creation date: 0-jan-2009", kDefault},
        {"creation date: 32-jan-2009", kDefault},
        {"creation date: 40-jan-2009", kDefault},
        {"creation date: 1-jan-1850", kDefault},
        {"creation date: 1-jan-99999", kDefault},
        {"creation date: 1-janu-2009", kDefault},
        {"creation date: 1-01-2009", kDefault},
        {"creation date: 1-Jan-2009", kDefault},
        {"creation date: 0000000000000000000000001-jan-2009", Midnight(2009, 1, 1)},
        {"creation date: 1234567890123456789012345-jan-2009", kDefault},
        {"creation date: 1-jan-123456789012345678901234567890", kDefault},
        {std::string("creation date: 1-jan-\0" "2009", 26), kDefault},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseWhoisDate(kWhoisCreationPhrases, c.answer, kDefault), c.expect) << c.answer;
}

TEST_F(WhoisDateTest, ExpiryDatesAndDefaults)
{
    EXPECT_EQ(ParseWhoisDate(kWhoisExpiryPhrases, "expires on: 1-dec-2030", kDefault), Midnight(2030, 12, 1));
    EXPECT_EQ(ParseWhoisDate(kWhoisExpiryPhrases, "renewal date 3 mar 2100 expires", kDefault), kDefault);
    EXPECT_EQ(GetWhoisCreationDefault(), Midnight(1995, 1, 1));
    EXPECT_EQ(GetWhoisExpiryDefault(), Midnight(2200, 1, 1));
    // 2200 needs 64-bit time: one hour east of UTC.
    EXPECT_EQ(GetWhoisExpiryDefault(), 7258118400 - 3600);
}
