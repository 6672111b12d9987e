// UTF-8 repair, the Os/UTF-8/wide conversions and decoding by charset label or code page.
#include <gtest/gtest.h>

#include <string>

#include "foundation/TextConvert.h"
#include "foundation/Utf8.h"

namespace {

// The three-byte UTF-8 encoding of U+FFFD, the replacement character.
const std::string kFffd = "\xEF\xBF\xBD";

// Repeats the replacement character count times; Fffd(3), for example, is nine bytes.
std::string Fffd(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += kFffd;
    return out;
}

// An empty out means the input is valid and must come back unchanged.
struct Case {
    std::string in;
    std::string out;
};

} // namespace

TEST(Utf8RepairTest, ValidTextIsUnchangedAndEachMaximalInvalidSubpartIsOneReplacement)
{
    // Each maximal invalid subpart becomes one replacement. A cut sequence such as "\xE2\x82" is
    // one subpart, while a surrogate, an overlong form, a value above the range, or stray bytes
    // give one replacement per byte.
    const Case cases[] = {
        {"", ""},
        {"plain ascii \x01\x7F", "plain ascii \x01\x7F"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF \xEF\xBF\xBE", ""}, // valid: unchanged
        {"\xC3", Fffd(1)},
        {"\xC3"
         "A",
         Fffd(1) + "A"},
        {"\xED\xA0\x80", Fffd(3)},     // a surrogate
        {"\xC0\xAF", Fffd(2)},         // overlong
        {"\xE0\x80\x80", Fffd(3)},     // overlong
        {"\xF4\x90\x80\x80", Fffd(4)}, // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", Fffd(5)},
        {"\xE2\x82", Fffd(1)}, // cut at the end
        {"\xE2\x82"
         "A",
         Fffd(1) + "A"},
        {"\xF0\x9F\x98", Fffd(1)},
        {"a\x80\xBF"
         "b",
         "a" + Fffd(2) + "b"}, // lone continuation bytes
        {"\xFF\xFE", Fffd(2)},
        {"0123456789abcdef\xC3\xA9\xC3"
         "0123456789",
         "0123456789abcdef\xC3\xA9" + Fffd(1) + "0123456789"},
    };
    for (const Case& c : cases) {
        // The first case resolves to "" either way, since its input is empty too.
        std::string want = c.out.empty() ? c.in : c.out;
        // RepairUtf8, OsToUtf8 and Utf8ToOs must all agree. IsValidUtf8 must be true exactly when
        // no repair was needed, and every repaired result must be valid.
        EXPECT_EQ(RepairUtf8(c.in), want) << c.in;
        EXPECT_EQ(OsToUtf8(c.in), want) << c.in;
        EXPECT_EQ(Utf8ToOs(c.in.c_str()), want) << c.in;
        EXPECT_EQ(IsValidUtf8(c.in), want == c.in) << c.in;
        EXPECT_TRUE(IsValidUtf8(want)) << c.in;
    }
}

TEST(Utf8RepairTest, NullGivesEmpty)
{
    // Every converter accepts null and returns empty. MakeStdString passes bytes through as they
    // are, without the repair that OsToUtf8 applies.
    EXPECT_EQ(OsToUtf8(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(Utf8ToOs(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(OsToWide(static_cast<const char*>(nullptr)), u"");
    EXPECT_EQ(WideToOs(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(WideToUtf8(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(BstrToUtf8(nullptr), "");
    EXPECT_EQ(MakeStdString(nullptr), "");
    EXPECT_EQ(MakeStdString("as is \xFF"), "as is \xFF");
}

TEST(Utf8TruncateTest, NeverEndsInsideACharacterOfValidOrInvalidText)
{
    struct Cut {
        std::string in;
        size_t max;
        std::string out;
    };
    // max is a byte budget. The result is the longest prefix that fits it without splitting a
    // sequence: "a" plus a four-byte character keeps only "a" at 4 and all five bytes at 5. A cut
    // sequence is also kept whole or dropped whole, so "\xE2\x82" with max 1 gives "". A stray
    // continuation byte counts alone.
    const Cut cases[] = {
        {"ab\x80"
         "c",
         2, "ab"}, // a stray continuation byte is no character to keep whole
        {"a\xF0\x9D\x84\x9E", 4, "a"},
        {"a\xF0\x9D\x84\x9E", 5, "a\xF0\x9D\x84\x9E"},
        {"\xE2\x82"
         "x",
         1, ""},
        {"\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"},
        {"abc", 0, ""},
    };
    for (const Cut& c : cases)
        EXPECT_EQ(Utf8Truncate(c.in, c.max), c.out) << c.in << " " << c.max;
}

TEST(WideTextTest, RoundTripsAndRepairs)
{
    const std::string text = "a\xE2\x82\xAC\xF0\x9D\x84\x9E";
    const std::u16string wide = OsToWide(text);
    EXPECT_EQ(wide, u"a\u20AC\U0001D11E");
    // The four-byte character takes a surrogate pair, so three characters need four char16_t
    // units.
    EXPECT_EQ(wide.size(), 4u); // the last character as a surrogate pair
    EXPECT_EQ(WideToUtf8(wide), text);
    EXPECT_EQ(WideToOs(wide), text);
    EXPECT_EQ(BstrToUtf8(wide.c_str()), text);

    const char16_t loneHigh[] = {u'a', 0xD834, u'b', 0};
    const char16_t loneLow[] = {0xDD1E, 0};
    const char16_t highAtEnd[] = {u'x', 0xD834, 0};
    const char16_t reversed[] = {0xDD1E, 0xD834, 0};
    // A high surrogate not followed by a low one, a low surrogate on its own, or a high one at the
    // end each become one replacement. A reversed pair is two unpaired halves and gives two
    // replacements.
    EXPECT_EQ(WideToUtf8(loneHigh), "a" + kFffd + "b");
    EXPECT_EQ(WideToUtf8(loneLow), kFffd);
    EXPECT_EQ(BstrToUtf8(highAtEnd), "x" + kFffd);
    EXPECT_EQ(WideToUtf8(reversed), Fffd(2));

    // Decoding to wide text follows the same subpart rule: the cut "\xC3" gives one U+FFFD, and
    // the encoded surrogate gives three.
    EXPECT_EQ(OsToWide("a\xC3"
                       "b\xED\xA0\x80"),
              u"a\uFFFDb\uFFFD\uFFFD\uFFFD");
}

TEST(CharsetToUtf8Test, DecodesByTheDeclaredLabel)
{
    struct LabelCase {
        std::string charset;
        std::string in;
        std::string out;
    };
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
    // Labels match regardless of case, with quotes, leading spaces and anything after ';' or ','
    // removed. Unknown, odd or oversized labels, UTF-7, and UTF-8 input that is not valid all fall
    // back to reading the bytes as windows-1252. An unsupported decoder gives a single
    // replacement, and a cut UTF-16 unit gives one replacement.
    const LabelCase cases[] = {
        {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"iso-8859-1", "\x80", "\xE2\x82\xAC"}, // read as windows-1252, as browsers do
        {"latin1", "\x80", "\xE2\x82\xAC"},
        {"utf-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"\"UTF-8\"", "caf\xC3\xA9", "caf\xC3\xA9"},
        {" 'utf-8'; x=y", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"utf-8", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"us-ascii", "\xE9", "\xC3\xA9"},
        {"windows-1251", "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"Windows-1251,foo", "\xCF", "\xD0\x9F"},
        {"shift_jis", "\x93\xFA\x96\x7B", nihon},
        {"x-sjis", "\x93\xFA\x96\x7B", nihon},
        {"euc-jp", "\xC6\xFC\xCB\xDC", nihon},
        {"iso-2022-jp", "\x1B$BF|K\\\x1B(B", nihon}, // 7-bit, yet decoded
        {"gbk", "\x81\x30\x81\x30", "\xC2\x80"},     // read by the GB18030 decoder
        {"koi8-r", "\xF0", "\xD0\x9F"},
        {"x-nonsense", "\xE9", "\xC3\xA9"},
        {"utf-8//TRANSLIT", "\xE9", "\xC3\xA9"},
        {"UTF-7", "+AGE-\xE9", "+AGE-\xC3\xA9"},
        {std::string("utf-16\0le", 9), "\xE9", "\xC3\xA9"},
        {std::string(5000, 'x'), "\xE9", "\xC3\xA9"},
        {"utf-16le", std::string("a\0b\0", 4), "ab"},
        {"utf-16", std::string("a\0", 2), "a"},
        {"utf-16be", std::string("\0a\xD8\x34\xDD\x1E", 6), "a\xF0\x9D\x84\x9E"},
        {"utf-16le", std::string("a\0b", 3), "a" + kFffd},
        {"iso-2022-cn-ext", "abc", kFffd},
        {"hz-gb-2312", "", ""},
        {"x-user-defined", "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
        {"", "plain", "plain"},
        {"windows-1252", std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
        {"windows-1252", "a\x81", "a" + kFffd},
    };
    for (const LabelCase& c : cases) {
        std::string got = CharsetToUtf8(c.charset, c.in);
        // The label is cut to 40 characters in the failure message because one label is 5000 bytes
        // long.
        EXPECT_EQ(got, c.out) << c.charset.substr(0, 40) << " / " << c.in;
        // Every result, including fallbacks and replacements, must be valid UTF-8.
        EXPECT_TRUE(IsValidUtf8(got));
    }
}

TEST(CodePageToUtf8Test, DecodesByWindowsNumber)
{
    struct PageCase {
        uint32_t codePage;
        std::string in;
        std::string out;
    };
    // 28591 is read as ISO-8859-1 itself, so 0x80 becomes U+0080 rather than the euro sign that
    // 1252 gives. 1200 reads the low byte of each unit first and 1201 the high byte first. Page 0
    // and 65001 are taken as UTF-8 with repair, and the unknown 12345 gives one replacement.
    const PageCase cases[] = {
        {1252, "\x80", "\xE2\x82\xAC"},
        {28591, "\x80\xE9", "\xC2\x80\xC3\xA9"}, // ISO-8859-1 itself: the number is explicit
        {1251, "\xCF", "\xD0\x9F"},
        {932, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {936, "\xC4\xE3", "\xE4\xBD\xA0"},
        {20866, "\xF0", "\xD0\x9F"},
        {20127, "a\xE9", "a" + kFffd},
        {1200, std::string("a\0", 2), "a"},
        {1201, std::string("\0a", 2), "a"},
        {0, "caf\xC3\xA9\xE9", "caf\xC3\xA9" + kFffd},
        {65001, "caf\xC3\xA9", "caf\xC3\xA9"},
        {12345, "\xE9", kFffd},
        {1252, "", ""},
    };
    for (const PageCase& c : cases)
        EXPECT_EQ(CodePageToUtf8(c.codePage, c.in), c.out) << c.codePage << " / " << c.in;
}
