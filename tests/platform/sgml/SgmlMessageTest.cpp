// Splitting the parser's message texts, and the messages of its URL access that are dropped.
#include <gtest/gtest.h>

#include "platform/sgml/SgmlMessage.h"

namespace {

TEST(SgmlMessageTest, SplitsFirstLines)
{
    struct Case {
        const char* text;
        uint32_t line;
        uint32_t column;
        // The number is what follows the dot in the field before the type: "139847923701192.127"
        // gives "127", and for the entity messages 338, 25 and 325 it is "ValEntity" instead.
        const char* number;
        // True exactly where the number is expected as "ValEntity"; 1325 only ends like 325, so it
        // keeps its own number and leaves this false.
        bool entity;
        // The single letter before the message text (E, W, Q); empty when the text has no such
        // field, as with "garbage", which then is kept whole as the message.
        const char* type;
        const char* message;
    };
    // The event's position is (40, 41) in every case.
    const Case cases[] = {
        {"/tmp/qv1/page.html:3:6:139847923701192.127:E: required attribute \"TYPE\" not specified", 3, 7, "127", false,
            "E", "required attribute \"TYPE\" not specified"},
        {"/tmp/qv1/page.html:8:46:139847923701192.108:E: there is no attribute \"xmlns:svg\"", 8, 47, "108", false, "E",
            "there is no attribute \"xmlns:svg\""},
        {"/p.html:1:0:7.344:E: no document type declaration; implying \"<!DOCTYPE HTML SYSTEM>\"", 1, 1, "344", false,
            "E", "no document type declaration; implying \"<!DOCTYPE HTML SYSTEM>\""},
        {"/p.html:4:40:1.338:W: cannot generate system identifier for general entity \"amp\"", 4, 41, "ValEntity", true,
            "W", "cannot generate system identifier for general entity \"amp\""},
        {"/p.html:4:40:1.25:E: general entity \"amp\" not defined and no default entity", 4, 41, "ValEntity", true, "E",
            "general entity \"amp\" not defined and no default entity"},
        {"/p.html:4:43:1.325:E: reference to entity \"amp\" for which no system identifier could be generated", 4, 44,
            "ValEntity", true, "E", "reference to entity \"amp\" for which no system identifier could be generated"},
        // Numbers that only end like the entity numbers are their own.
        {"/p.html:4:43:1.1325:E: x", 4, 44, "1325", false, "E", "x"},
        // No location: the event's position.
        {"139964508890568.2201:E: cannot open \"/x/sgml.soc\" (No such file or directory)", 40, 41, "2201", false, "E",
            "cannot open \"/x/sgml.soc\" (No such file or directory)"},
        {"/p.html:9:2:1.75:Q: number of open elements exceeds TAGLVL (100)", 9, 3, "75", false, "Q",
            "number of open elements exceeds TAGLVL (100)"},
        // A file name holding ":" and digits, and the parser's names for descriptors.
        {"/tmp/a:1/b:2:x/page.html:3:6:1.127:E: t", 3, 7, "127", false, "E", "t"},
        {"<OSFD>3:4:94:1.410:W: reference to non-SGML character", 4, 95, "410", false, "W",
            "reference to non-SGML character"},
        // Every character outside printable ASCII becomes one "?", whatever its length.
        {"/p.html:1:5:1.108:E: there is no attribute \"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\t\x01\"", 1, 6, "108", false,
            "E", "there is no attribute \"?????\""},
        {"/p.html:1:5:1.108:E: bad \xFF\xC3 bytes", 1, 6, "108", false, "E", "bad ?? bytes"},
        // Line 0 or no line: the event's position; a number of only other characters names nothing.
        {"/p.html:0:7:1.9:E: t", 40, 41, "9", false, "E", "t"},
        {"/p.html:3:6:1./../:E: t", 3, 7, "", false, "E", "t"},
        {"/p.html:3:6:1.ValEntity:E: t", 3, 7, "", false, "E", "t"},
        {"garbage", 40, 41, "", false, "", "garbage"},
        {"", 40, 41, "", false, "", ""},
        {"\r\n\n/p.html:2:3:1.5:E: after empty lines", 2, 4, "5", false, "E", "after empty lines"},
        {"/p.html:99999999999:3:1.5:E: too large", 40, 41, "5", false, "E", "too large"},
    };
    for (const Case& c : cases) {
        SgmlMessage m = SplitSgmlMessage(c.text, 40, 41);
        EXPECT_EQ(m.line, c.line) << c.text;
        EXPECT_EQ(m.column, c.column) << c.text;
        EXPECT_EQ(m.number, c.number) << c.text;
        EXPECT_EQ(m.entity, c.entity) << c.text;
        EXPECT_EQ(m.type, c.type) << c.text;
        EXPECT_EQ(m.text, c.message) << c.text;
    }
}

// Every line after the first becomes a place in order; each has its own location, or the event's
// where it names none, and the column again comes back one larger.
TEST(SgmlMessageTest, LaterLinesArePlaces)
{
    // Traced: the first line gives (8, 7) and number 68; "/p.html:7:11: start tag was here\r"
    // gives a place at (7, 12) with its "\r" removed; "something: without place" has no line and
    // column, so its place takes (40, 41); the final newline adds no third place.
    SgmlMessage m = SplitSgmlMessage("/p.html:8:6:1.68:E: end tag for \"A\" omitted, but its declaration does not permit "
                                     "this\n/p.html:7:11: start tag was here\r\nsomething: without place\n",
        40, 41);
    EXPECT_EQ(m.number, "68");
    EXPECT_EQ(m.line, 8u);
    EXPECT_EQ(m.column, 7u);
    ASSERT_EQ(m.places.size(), 2u);
    EXPECT_EQ(m.places[0].line, 7u);
    EXPECT_EQ(m.places[0].column, 12u);
    EXPECT_EQ(m.places[0].text, "start tag was here");
    EXPECT_EQ(m.places[1].line, 40u);
    EXPECT_EQ(m.places[1].column, 41u);
    EXPECT_EQ(m.places[1].text, "something: without place");
}

// Messages about fetching a URL are recognised from the split message together with its whole
// text, so the checks here pass both.
TEST(SgmlMessageTest, UrlAccessMessagesAreDropped)
{
    const char* dropped[] = {
        "uncompletable relative HTTP URL \"x\"",
        "empty port number in HTTP URL \"http://h:/\"",
        "invalid port number in HTTP URL \"http://h:x/\"",
        "empty host in HTTP URL \"http:///\"",
        "could not resolve host \"h\" (try again later)",
        "no address record for host name \"h\"",
        "host \"h\" not found",
        "cannot create socket (Permission denied)",
        "error connecting to \"h\" (Connection refused)",
        "error sending request to \"h\" (x)",
        "error receiving from host \"h\" (x)",
        "error closing connection to host \"h\" (x)",
        "could not get \"http://h/x.dtd\" (404 Not Found)",
        "invalid host number \"1.2.3\"",
        "only HTTP scheme supported",
        "URL Redirected to \"http://h/\"",
        "URL not supported by this version",
    };
    for (const char* text : dropped) {
        // Every dropped text is given number 2206 and every kept one 108, so each list also checks
        // the texts under one number.
        std::string whole = std::string("/p.html:1:2:1.2206:E: ") + text;
        EXPECT_TRUE(IsUrlAccessMessage(SplitSgmlMessage(whole, 1, 1), whole)) << text;
    }
    const char* kept[] = {
        "cannot open \"/x/sgml.soc\" (No such file or directory)",
        "host names are not attributes",
        "DTD did not contain element declaration for document type name",
        "there is no attribute \"URL not supported by this version\"",
    };
    for (const char* text : kept) {
        std::string whole = std::string("/p.html:1:2:1.108:E: ") + text;
        // The last one holds the text inside a quoted argument: the whole-text rule takes it too.
        bool expected = std::string(text).find("URL not supported") != std::string::npos;
        EXPECT_EQ(IsUrlAccessMessage(SplitSgmlMessage(whole, 1, 1), whole), expected) << text;
    }
}

} // namespace
