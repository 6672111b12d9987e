// The system character-set converter: table names, error handling, shift state and threads.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Charset.h"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

} // namespace

TEST(CharsetTest, EveryConverterOfTheTableOpens)
{
    for (int i = 0; i < static_cast<int>(SystemCharset::Count); ++i) {
        const char* name = SystemCharsetName(static_cast<SystemCharset>(i));
        iconv_t cd = iconv_open("UTF-8", name);
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
}

TEST(CharsetTest, Decodes)
{
    struct Case {
        SystemCharset charset;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {SystemCharset::Windows1252, "caf\xE9", "caf\xC3\xA9"},
        {SystemCharset::Windows1252, "\x80", "\xE2\x82\xAC"},
        {SystemCharset::Windows1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {SystemCharset::ShiftJis, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {SystemCharset::EucJp, "\xC6\xFC\xCB\xDC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {SystemCharset::Iso2022Jp, "\x1B$BF|K\\\x1B(Bx",
         "\xE6\x97\xA5\xE6\x9C\xAC"
         "x"},
        {SystemCharset::Koi8R, "\xF0", "\xD0\x9F"},
        {SystemCharset::Iso8859_1, "\x80", "\xC2\x80"},
        {SystemCharset::Windows1252, "", ""},
        // An undecodable byte becomes U+FFFD and decoding goes on after it.
        {SystemCharset::Windows1252,
         "a\x81"
         "b",
         "a" + kFffd + "b"},
        {SystemCharset::Ascii, "a\xC3\xA9", "a" + kFffd + kFffd},
        // A sequence cut off at the end becomes one U+FFFD.
        {SystemCharset::ShiftJis, "\x93\xFA\x96", "\xE6\x97\xA5" + kFffd},
        {SystemCharset::Gb18030, "a\x81\x30", "a" + kFffd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemCharsetToUtf8(c.charset, c.in), c.out) << SystemCharsetName(c.charset) << " " << c.in;
}

TEST(CharsetTest, EachCallStartsInTheInitialShiftState)
{
    // The first text ends inside a two-byte mode; the next must still read as ASCII.
    SystemCharsetToUtf8(SystemCharset::Iso2022Jp, "\x1B$BF|");
    EXPECT_EQ(SystemCharsetToUtf8(SystemCharset::Iso2022Jp, "ab"), "ab");
}

TEST(CharsetTest, OutputGrowsBeyondItsFirstGuess)
{
    // Every byte becomes three: far more than the first buffer holds.
    std::string in(100'000, '\x80');
    std::string expected;
    for (size_t i = 0; i < in.size(); ++i)
        expected += "\xE2\x82\xAC";
    EXPECT_EQ(SystemCharsetToUtf8(SystemCharset::Windows1252, in), expected);
    // And a long run of undecodable bytes.
    EXPECT_EQ(SystemCharsetToUtf8(SystemCharset::Ascii, std::string(50'000, '\xFF')).size(), 150'000u);
}

TEST(CharsetTest, ThreadsUseTheirOwnConverters)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                // Half the calls leave the converter in a shifted state.
                std::string in = (i + t) % 2 ? "\x1B$BF|K\\" : "\x1B$BF|K\\\x1B(Bok";
                std::string want = (i + t) % 2 ? "\xE6\x97\xA5\xE6\x9C\xAC"
                                               : "\xE6\x97\xA5\xE6\x9C\xAC"
                                                 "ok";
                if (SystemCharsetToUtf8(SystemCharset::Iso2022Jp, in) != want)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}
