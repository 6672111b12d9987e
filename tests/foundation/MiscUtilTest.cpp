// FindNoCase, FindLastNoCase, LightenColor, the stack guard, string-table texts and the providers.
#include <gtest/gtest.h>

#include "RunOnStack.h"
#include "foundation/MiscUtil.h"

TEST(MiscUtilTest, FindNoCase)
{
    // Each case gives the expected position of the first and of the last match, or none. An empty
    // needle matches at 0 and at the text's end, so "abc" gives 0 and 3. An empty text gives no
    // match, even for an empty needle.
    struct Case {
        const char* text;
        const char* searched;
        std::optional<size_t> first;
        std::optional<size_t> last;
    };
    const Case cases[] = {
        {"prog /LOG x", "/log", 5, 5},
        {"abc", "", 0, 3},
        {"", "", std::nullopt, std::nullopt},
        {"", "a", std::nullopt, std::nullopt},
        {"aAbB", "AB", 1, 1},
        {"ab", "abc", std::nullopt, std::nullopt},
        {"x\xC3\xA9", "\xC3\x89", std::nullopt, std::nullopt}, // only ASCII letters fold
        {"a[b", "A{B", std::nullopt, std::nullopt},            // '[' and '{' differ by the case bit but are no letters
        {"abcABC", "cab", 2, 2},
        {"Rect( x RECT( y rect(", "rect(", 0, 16},
        {"aaaa", "AA", 0, 2}, // overlapping occurrences
    };
    // The failure message quotes both strings, so a broken row can be found among the cases.
    for (const Case& c : cases) {
        EXPECT_EQ(FindNoCase(c.text, c.searched), c.first) << '"' << c.text << "\" \"" << c.searched << '"';
        EXPECT_EQ(FindLastNoCase(c.text, c.searched), c.last) << '"' << c.text << "\" \"" << c.searched << '"';
    }
}

TEST(MiscUtilTest, CaseBlindComparisons)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // "Z" against "_" gives 1 because letters fold to lower case: 'z' is 0x7A, above '_' at 0x5F,
    // while an upper-case 'Z' at 0x5A would sort first. Non-ASCII bytes compare unchanged, so 0xA9
    // after 0xC3 ranks above 0x89.
    const Case cases[] = {
        {"PageTimeout", "pagetimeout", 0}, {"a", "B", -1}, {"b", "A", 1},        {"ab", "AB", 0},
        {"a", "ab", -1},                   {"", "", 0},    {"\xC3\xA9", "\xC3\x89", 1}, {"[", "{", -1},
        {"Z", "_", 1}, // "z" sorts after "_"
    };
    for (const Case& c : cases) {
        int order = CompareNoCase(c.a, c.b);
        // Only the sign of the order is fixed by the table, but the swapped call must return its
        // exact negation.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " " << c.b;
        EXPECT_EQ(CompareNoCase(c.b, c.a), -order) << c.a << " " << c.b;
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.order == 0) << c.a << " " << c.b;
    }
}

TEST(MiscUtilTest, LightenColor)
{
    struct Case {
        uint32_t colour;
        int amount;
        uint32_t expected;
    };
    // Each channel moves by the amount and clamps to 0..255: 0x102030 with -32 gives channels
    // 0x00, 0x00 and 0x10. The top byte is dropped, as 0xFF123456 plus 1 shows. The extreme int
    // amounts must clamp instead of overflowing.
    const Case cases[] = {
        {0xF0F0F0, 32, 0xFFFFFF},  {0x102030, -32, 0x000010},        {0x123456, 0, 0x123456},
        {0xFF123456, 1, 0x133557}, {0x000000, 2147483647, 0xFFFFFF}, {0xFFFFFF, -2147483647 - 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightenColor(c.colour, c.amount), c.expected) << std::hex << c.colour << " " << std::dec << c.amount;
}

namespace {

// Descends while there is stack, each level holding a kilobyte of it.
int Descend(int depth)
{
    // volatile keeps the kilobyte array from being optimised away, so each level really takes that
    // much stack.
    volatile char frame[1024];
    frame[0] = 1;
    if (!HasStackSpace())
        return depth;
    int deepest = Descend(depth + 1);
    frame[1] = frame[0]; // the frame stays in use across the call: no tail call
    return deepest;
}

} // namespace

TEST(MiscUtilTest, HasStackSpace)
{
    EXPECT_TRUE(HasStackSpace());

    // On a 128 KiB stack the guard already reports no space at the very first call.
    bool small = true;
    RunOnStack(128 * 1024, [&] { small = HasStackSpace(); });
    EXPECT_FALSE(small);

    int depth = 0;
    // At 1 KiB per level on a 1 MiB stack, the guard must allow over 100 levels and stop before
    // 1024 kilobytes are used.
    RunOnStack(1024 * 1024, [&] { depth = Descend(0); });
    EXPECT_GT(depth, 100);
    EXPECT_LT(depth, 1024);
}

TEST(MiscUtilTest, LoadUtf8String)
{
    EXPECT_EQ(LoadUtf8String(50035), "User created page");
    EXPECT_EQ(LoadUtf8String(1), "");
}

TEST(MiscUtilTest, Providers)
{
    DllVersionInfo info;
    // Without a provider, the version query fails with this code and the site title is empty.
    EXPECT_EQ(GetShdocvwVersion(info), 0x80004005u);
    EXPECT_EQ(GetCurrentSiteTitle(), "");

    SetBrowserVersionProvider([] { return std::optional<DllVersionInfo>({6, 0, 2900, 2}); });
    ASSERT_EQ(GetShdocvwVersion(info), 0u);
    EXPECT_EQ(info.major, 6u);
    EXPECT_EQ(info.build, 2900u);
    // A provider that returns no version makes the query fail again; nullptr removes the provider.
    SetBrowserVersionProvider([] { return std::optional<DllVersionInfo>(); });
    EXPECT_EQ(GetShdocvwVersion(info), 0x80004005u);
    SetBrowserVersionProvider(nullptr);

    EXPECT_FALSE(HasCurrentSite());
    SetSiteProvider({[] { return std::string("Home page"); }, [] { return true; }});
    EXPECT_EQ(GetCurrentSiteTitle(), "Home page");
    EXPECT_TRUE(HasCurrentSite());
    // An empty provider pair removes both the title and the presence answer.
    SetSiteProvider({});
    EXPECT_EQ(GetCurrentSiteTitle(), "");
    EXPECT_FALSE(HasCurrentSite());
}
