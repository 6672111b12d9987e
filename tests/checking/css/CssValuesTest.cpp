// Values of the style-sheet engine: printed numbers, rgb(), hex digits, colour keywords and the
// style record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "CssTrace.h"
#include "checking/css/Parser.h"
#include "checking/css/Style.h"

namespace {

// The terms of the one declaration "p{a:<value>}".
std::vector<css::Term> TermsOf(std::string_view value)
{
    // Keeps the terms of the last Property callback and counts the callbacks, and any Error
    // callback fails the test, so a value that the parser reports as faulty can never pass
    // silently.
    struct Keep : css::Handler {
        std::vector<css::Term> terms;
        int count = 0;
        void Property(std::string_view, const css::Location&, const std::vector<css::Term>& t, bool) override
        {
            terms = t;
            ++count;
        }
        void Error() override { ADD_FAILURE() << "error"; }
    } keep;
    // Wrapping the value as the lone declaration of one rule means every case is parsed in the
    // same place, as the value of property "a".
    auto parser = css::Parser::FromBuffer("p{a:" + std::string(value) + "}");
    parser->Parse(keep);
    // A count other than 1 shows that the value split into several declarations or was dropped,
    // and then the returned terms are those of the last declaration or empty.
    EXPECT_EQ(keep.count, 1) << value;
    return keep.terms;
}

// The printed form comes from the numeral with its sign, leading zeros and trailing zeros trimmed,
// for example "-007.250" prints "-7.25" and "+.50em" prints "0.5em"; "1e3" keeps value 1, so its
// "e3" stays part of the printed text rather than an exponent.
TEST(CssValues, NumbersPrintShortestFromTheirNumeral)
{
    struct Case {
        const char* value;
        const char* printed;
        double number;
    } cases[] = {
        {"+.50em", "0.5em", 0.5},   {"012px", "12px", 12},    {"-0.0", "0", -0.0},      {"1.0", "1", 1},
        {"50%", "50%", 50},         {"1e3", "1e3", 1},        {"-007.250", "-7.25", -7.25}, {"0", "0", 0},
        {"-.0px", "0px", -0.0},     {"100.001", "100.001", 100.001},
        {"123456789012345678901234567890", "123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<css::Term> terms = TermsOf(c.value);
        ASSERT_EQ(terms.size(), 1u);
        EXPECT_EQ(terms[0].number.Print(), c.printed);
        EXPECT_DOUBLE_EQ(terms[0].number.value, c.number);
    }
    // A 401-digit integer overflows the double to infinity, and "0." with 400 zeros and then 1
    // underflows to 0.0, yet it still prints its full numeral, so Print works from the numeral
    // text and not from the value.
    std::vector<css::Term> huge = TermsOf("1" + std::string(400, '0') + " 0." + std::string(400, '0') + "1");
    EXPECT_TRUE(std::isinf(huge[0].number.value));
    EXPECT_EQ(huge[1].number.value, 0.0);
    EXPECT_EQ(huge[1].number.Print(), "0." + std::string(400, '0') + "1");
}

// Integers clamp to 0..255 and percentages scale to 255 and then clamp, so 50% gives 127.5,
// printed as 128, 150% gives 255 and -5% gives 0; mixed units, fractions, or a count other than
// three stay plain function terms.
TEST(CssValues, RgbFunctionsOfThreeIntegersOrThreePercentages)
{
    struct Case {
        const char* value;
        const char* terms;
    } cases[] = {
        {"rgb(255,0,0)", "rgb:rgb(255,0,0)"},
        {"RGB( 100% , 0% , 0% )", "rgb:rgb(255,0,0)"},
        {"rgb(300,-1,0)", "rgb:rgb(255,0,0)"},
        {"rgb(50%,150%,-5%)", "rgb:rgb(128,255,0)"},
        {"rgb(+1,2,3)", "rgb:rgb(1,2,3)"},
        {"rgb(1,2)", "rgb(number:1 ,number:2)"},
        {"rgb(1%,2,3)", "rgb(number:1% ,number:2 ,number:3)"},
        {"rgb(1.5,2,3)", "rgb(number:1.5 ,number:2 ,number:3)"},
        {"rgb(1,,2,3)", "rgb(number:1 ,number:2 ,number:3)"},
        {"rgb(1,2,3,)", "rgb(number:1 ,number:2 ,number:3)"},
        {"rgb(1 2 3)", "rgb(number:1 number:2 number:3)"},
        {"rgb(1,2,3px)", "rgb(number:1 ,number:2 ,number:3px)"},
        {"rgb(1,=2,3)", "rgb(number:1 ,number:2 ,number:3)"},
        {"rgba(1,2,3,1)", "rgba(number:1 ,number:2 ,number:3 ,number:1)"},
        {"hsl(0,0%,0%)", "hsl(number:0 ,number:0% ,number:0%)"},
        {"#ABC #aabbcc #abcd #ggg", "hash:ABC hash:aabbcc hash:abcd hash:ggg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(css_test::FormatTerms(TermsOf(c.value)), c.terms);
    }
    // Only the three- and six-digit hashes carry a colour; "ABC" doubles each digit, so A, B, C
    // become AA, BB, CC, which is 170, 187, 204.
    std::vector<css::Term> hashes = TermsOf("#ABC #aabbcc #abcd #ggg");
    EXPECT_EQ(hashes[0].rgb, (css::Rgb{170, 187, 204}));
    EXPECT_EQ(hashes[1].rgb, (css::Rgb{170, 187, 204}));
    EXPECT_FALSE(hashes[2].rgb);
    EXPECT_FALSE(hashes[3].rgb);
}

TEST(CssValues, HexDigitsAndColourKeywords)
{
    EXPECT_EQ(css::Rgb::FromHex("abc"), (css::Rgb{170, 187, 204}));
    EXPECT_EQ(css::Rgb::FromHex("AABBCC"), (css::Rgb{170, 187, 204}));
    // Each digit doubled: 0 gives 00 = 0, 9 gives 99 = 153, f gives ff = 255.
    EXPECT_EQ(css::Rgb::FromHex("09f"), (css::Rgb{0, 153, 255}));
    for (const char* bad : {"abcd", "ggg", "", "ab", "abcde", "abcdefa", "12 456"})
        EXPECT_FALSE(css::Rgb::FromHex(bad)) << bad;
    // Name lookup ignores case, and both "grey" and "gray" are accepted, while system colours,
    // "transparent", "currentcolor" and "rebeccapurple" give no colour.
    EXPECT_EQ(css::Rgb::FromName("Red"), (css::Rgb{255, 0, 0}));
    EXPECT_EQ(css::Rgb::FromName("grey"), (css::Rgb{128, 128, 128}));
    EXPECT_EQ(css::Rgb::FromName("GRAY"), (css::Rgb{128, 128, 128}));
    EXPECT_EQ(css::Rgb::FromName("LightGoldenrodYellow"), (css::Rgb{250, 250, 210}));
    for (const char* bad : {"transparent", "inherit", "currentcolor", "ButtonFace", "rebeccapurple", "", "re d"})
        EXPECT_FALSE(css::Rgb::FromName(bad)) << bad;
    // The table holds 147 entries sorted by name, and each entry must be found again through
    // FromName with the same colour.
    auto names = css::NamedColors();
    EXPECT_EQ(names.size(), 147u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const css::NamedColor& a, const css::NamedColor& b) { return a.name < b.name; }));
    for (const css::NamedColor& named : names)
        EXPECT_EQ(css::Rgb::FromName(named.name), named.rgb) << named.name;
    EXPECT_EQ((css::Rgb{0, 128, 255}).Print(), "rgb(0,128,255)");
}

// Apply returns whether the declaration set a field; in the "background" case the first colour
// term, "#000", is taken and the later "red" is ignored.
TEST(CssValues, StyleAppliesColoursAndFontSizes)
{
    struct Case {
        const char* name;
        const char* value;
        bool applies;
        const char* after; // colour / background / font size
    } cases[] = {
        {"color", "#fff", true, "rgb(255,255,255) / - / -"},
        {"color", "Red", true, "rgb(255,0,0) / - / -"},
        {"color", "rgb(0,0,255)", true, "rgb(0,0,255) / - / -"},
        {"color", "red blue", false, "- / - / -"},
        {"color", "transparent", false, "- / - / -"},
        {"color", "#abcd", false, "- / - / -"},
        {"background-color", "white", true, "- / rgb(255,255,255) / -"},
        {"background-color", "url(a.png)", false, "- / - / -"},
        {"background", "url(a.png) #000 no-repeat red", true, "- / rgb(0,0,0) / -"},
        {"background", "url(a.png) no-repeat", false, "- / - / -"},
        {"font-size", "large", true, "- / - / large"},
        {"font-size", "XX-Small", true, "- / - / xx-small"},
        {"font-size", "12px", true, "- / - / 12px"},
        {"font-size", "1.5em", true, "- / - / 1.5em"},
        {"font-size", "80%", true, "- / - / 80%"},
        {"font-size", "larger", false, "- / - / -"},
        {"font-size", "inherit", false, "- / - / -"},
        {"font-size", "12px 14px", false, "- / - / -"},
        {"border-color", "red", false, "- / - / -"},
        {"font-family", "serif", false, "- / - / -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.value);
        css::Style style;
        EXPECT_EQ(style.Apply(c.name, TermsOf(c.value)), c.applies);
        std::string size = "-";
        // A predefined size prints its keyword lower-cased ("XX-Small" becomes "xx-small"), and
        // any other size prints its number with its unit, such as "1.5em".
        if (style.fontSize)
            size = style.fontSize->predefined ? style.fontSize->keyword : style.fontSize->number.Print();
        EXPECT_EQ((style.color ? style.color->Print() : "-") + " / " +
                      (style.background ? style.background->Print() : "-") + " / " + size,
                  c.after);
    }
}

} // namespace
