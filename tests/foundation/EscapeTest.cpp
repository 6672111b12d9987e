// The XML and HTML escapers and the address canonicalisation hook.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/Escape.h"
#include "foundation/Utf8.h"

namespace {

// The bytes expected wherever an escaper replaces an invalid or refused sequence.
const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
    std::string in;
    std::string out;
};

// The fake canonicaliser: records its calls, answers by its script.
std::vector<std::pair<std::string, uint32_t>> g_calls;
// Every call of the fake returns this value; left empty, the hook reports failure.
std::optional<std::string> g_answer;

// Records the text and flags of each call, then returns the scripted answer.
std::optional<std::string> FakeCanonicalizer(std::string_view text, uint32_t flags)
{
    g_calls.emplace_back(std::string(text), flags);
    return g_answer;
}

// Fixture that clears the fake's record and answer, installs the fake for the test, and removes
// the hook afterwards so other suites run without one.
class CanonicalizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_answer.reset();
        SetUrlCanonicalizer(FakeCanonicalizer);
    }
    void TearDown() override { SetUrlCanonicalizer(nullptr); }
};

} // namespace

TEST(XmlEscapeTest, Bytes)
{
    // XmlEscape writes tab, CR, LF and &<>"' as decimal references. It drops other bytes below
    // 0x20, NUL included, and keeps DEL and valid multibyte text. Invalid sequences become the
    // replacement bytes; one case gives a replacement per byte of a three-byte sequence.
    const Case cases[] = {
        {"a\tb", "a&#9;b"},
        {"A<B", "A&#60;B"},
        {"x\x01y", "xy"},
        {std::string("a\0b\x08\x0B\x0C\x0E\x1F"
                     "c",
                     9),
         "abc"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"&\"'>", "&#38;&#34;&#39;&#62;"},
        {"\r\n", "&#13;&#10;"},
        {"del\x7F", "del\x7F"},
        {"\xC3", kFffd},
        {"a\xC3<", "a" + kFffd + "&#60;"},
        {"\xEF\xBF\xBE", kFffd},
        {"\xEF\xBF\xBF"
         "x",
         kFffd + "x"},
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"\xF0\x9D\x84\x9E \xEF\xBF\xBD \xC2\x85", "\xF0\x9D\x84\x9E \xEF\xBF\xBD \xC2\x85"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlEscape(c.in), c.out) << c.in;
        // The const char* and string_view overloads must agree for every case.
        EXPECT_EQ(XmlEscape(c.in.c_str()), XmlEscape(std::string_view(c.in.c_str()))) << c.in;
    }
    // A null pointer gives an empty string.
    EXPECT_EQ(XmlEscape(static_cast<const char*>(nullptr)), "");
}

TEST(XmlSafeTextTest, DropsAndReplacesWhatXmlEscapeDoesAndKeepsMarkup)
{
    // XmlSafeText drops and replaces the same bytes as XmlEscape, but leaves markup and existing
    // entities untouched and keeps tab, CR and LF as raw bytes.
    const Case cases[] = {
        {"<a href=\"x\">&amp;'</a> ]]>", "<a href=\"x\">&amp;'</a> ]]>"},
        {std::string("a\0b\x01\x1F\tc\r\nd\x7F", 12), "ab\tc\r\nd\x7F"},
        {"\xC3\xA9\xE6\x97\xA5", "\xC3\xA9\xE6\x97\xA5"},
        {"x\xFFy\xC3", "x" + kFffd + "y" + kFffd},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", kFffd + kFffd + kFffd},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlSafeText(c.in), c.out) << c.in;
}

TEST(XmlEscapeUrlTest, Bytes)
{
    // XmlEscapeUrl percent-encodes space, control bytes, NUL, DEL and bytes above 0x7F in
    // uppercase hex. It uses named entities for &"'<> and leaves an existing %41 as it is.
    const Case cases[] = {
        {"a b", "a%20b"},
        {"\xC3", "%C3"},
        {"a&b", "a&amp;b"},
        {"\"'<>", "&quot;&apos;&lt;&gt;"},
        {"%41", "%41"},
        {"!~\x7F\x1F\n", "!~%7F%1F%0A"},
        {std::string("\0", 1), "%00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlEscapeUrl(c.in), c.out) << c.in;
}

TEST(CanonicalizeUrlForHtmlTest, WithoutAHookEscapesTheAddressAsGiven)
{
    // Without a hook, & becomes &amp; even inside an existing entity, and a backslash becomes a
    // slash. ' becomes &#39;, control bytes and DEL are percent-encoded, and an invalid byte
    // becomes the replacement bytes.
    const Case cases[] = {
        {"http://h/?a=1&b=2", "http://h/?a=1&amp;b=2"},
        {"?a=1&amp;b", "?a=1&amp;amp;b"},
        {"x'\"<>", "x&#39;&quot;&lt;&gt;"},
        {"a\\b", "a/b"},
        {"a\x01"
         "b\x7F\r\n",
         "a%01b%7F%0D%0A"},
        {"caf\xC3\xA9 x", "caf\xC3\xA9 x"},
        {"a\xC3", "a" + kFffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CanonicalizeUrlForHtml(c.in, 1), c.out) << c.in;
        // With no hook, both flag values give the same output.
        EXPECT_EQ(CanonicalizeUrlForHtml(c.in, 2), c.out) << c.in;
    }
    // CanonicalizeUrlText changes backslashes to slashes but does no HTML escaping.
    EXPECT_EQ(CanonicalizeUrlText("?a=1&b=2\\c", 1), "?a=1&b=2/c");
}

TEST_F(CanonicalizerTest, LocalFilesAreDecodedOthersNot)
{
    // Flag 2 passes kCanonicalizeDecodeNoEncode to the hook and flag 1 passes 0. Either way the
    // hook's answer replaces the input and is then escaped, with backslashes turned to slashes.
    g_answer = "file:///t/a b\\c&d";
    EXPECT_EQ(CanonicalizeUrlForHtml("file:///t/a%20b", 2), "file:///t/a b/c&amp;d");
    EXPECT_EQ(CanonicalizeUrlForHtml("http://h/", 1), "file:///t/a b/c&amp;d");
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], std::make_pair(std::string("file:///t/a%20b"), kCanonicalizeDecodeNoEncode));
    EXPECT_EQ(g_calls[1], std::make_pair(std::string("http://h/"), 0u));
}

TEST_F(CanonicalizerTest, AFailingHookGivesTheEscapedInput)
{
    // When the hook gives no answer, the input is escaped as if no hook were installed, after
    // exactly one call.
    EXPECT_EQ(CanonicalizeUrlForHtml("http://h/?q='x'&y", 1), "http://h/?q=&#39;x&#39;&amp;y");
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(CanonicalizerTest, BytesTheHookDecodesAreRepaired)
{
    // The answer is 12 bytes: the ten-byte prefix, one raw byte that is not valid UTF-8, and a
    // quote. The raw byte is replaced and the quote escaped, so the output is valid UTF-8.
    g_answer = std::string("file:///t/\xE9\"", 12);
    std::string out = CanonicalizeUrlForHtml("file:///t/%E9%22", 2);
    EXPECT_EQ(out, "file:///t/" + kFffd + "&quot;");
    EXPECT_TRUE(IsValidUtf8(out));
}
