// Utf8ToLower: the simple Unicode mapping per code point, whatever the process locale says.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/UnicodeCase.h"

TEST(UnicodeCaseTest, LowersEachCodePointByTheSimpleMapping)
{
    struct Case {
        std::string text;
        std::string lower;
    };
    const Case cases[] = {
        {"", ""},
        {"Hello World!", "hello world!"},
        {"\xC3\x84" "BC-d", "\xC3\xA4" "bc-d"},                   // ÄBC-d
        {"\xCE\xA3\xCE\x99\xCE\xA3", "\xCF\x83\xCE\xB9\xCF\x83"}, // ΣΙΣ: no final-sigma rule
        {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"}, // ПРИ
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                 // Deseret capital long I, beyond U+FFFF
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"}, // CJK stays
        {"A\xFF" "B", "a\xEF\xBF\xBD" "b"},                        // an invalid byte becomes U+FFFD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8ToLower(c.text), c.lower);
    }
}

TEST(UnicodeCaseTest, TheCLocaleChangesNothing)
{
    // In the C locale the C library lowers ASCII only.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(Utf8ToLower("\xC3\x84" "BC"), "\xC3\xA4" "bc");
    std::setlocale(LC_ALL, saved.c_str());
}
