// Reading a response head line by line, and its header queries.
#include <gtest/gtest.h>

#include "platform/HttpResponse.h"

namespace {

// Feeds the first line to StartBlock and every later one to AddLine, the order in which a head
// arrives, so each test can build a head from a plain list of lines.
ResponseHead Parse(std::initializer_list<std::string_view> lines)
{
    ResponseHead head;
    bool first = true;
    for (std::string_view line : lines) {
        if (first)
            head.StartBlock(line);
        else
            head.AddLine(line);
        first = false;
    }
    return head;
}

} // namespace

// Each case starts from a head that already holds a stale header. The empty headers check then
// shows that StartBlock clears earlier state whether or not the line parses. Line endings are
// stripped, but a reason keeps its inner and trailing spaces. The status must be exactly three
// digits, yet any such value, even 904, is accepted. On failure, status is 0 and version and
// reason are empty.
TEST(HttpResponseTest, StatusLines)
{
    struct Case {
        const char* line;
        bool ok;
        int status;
        const char* version;
        const char* reason;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", true, 200, "HTTP/1.1", "OK"},
        {"HTTP/1.0 404 Not  Found \n", true, 404, "HTTP/1.0", "Not  Found "},
        {"HTTP/1.1 302\r\n", true, 302, "HTTP/1.1", ""},
        {"HTTP/1.1 204 \r\n", true, 204, "HTTP/1.1", ""},
        {"HTTP/1.1 904 Fake\r\n", true, 904, "HTTP/1.1", "Fake"},
        {"HTTP/1.1 20 OK\r\n", false, 0, "", ""},
        {"HTTP/1.1 2000 OK\r\n", false, 0, "", ""},
        {"HTTP/1.1 abc OK\r\n", false, 0, "", ""},
        {"ICY 200 OK\r\n", false, 0, "", ""},
        {"HTTP/1.1\r\n", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResponseHead head;
        head.AddLine("Stale: from an earlier block");
        EXPECT_EQ(head.StartBlock(c.line), c.ok);
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(head.version, c.version);
        EXPECT_EQ(head.reason, c.reason);
        EXPECT_TRUE(head.headers.empty());
    }
}

// Names keep their case and values keep their leading blanks. A line that starts with a tab is
// folded into the previous value. A line without a colon is dropped from headers but kept in raw,
// and raw rewrites every line end as CRLF. Find ignores case and returns the first of duplicate
// headers untrimmed, while Value trims it.
TEST(HttpResponseTest, HeaderLinesKeepOrderCaseAndLeadingBlank)
{
    ResponseHead head = Parse({"HTTP/1.1 200 OK\n", "Set-Cookie: a=1\n", "content-type:text/html\r\n",
                               "SET-COOKIE:  b=2 \r\n", "X-Folded: one\r\n", "\ttwo\r\n", "garbage line\r\n"});
    const HttpHeaderList expected = {
        {"Set-Cookie", " a=1"}, {"content-type", "text/html"}, {"SET-COOKIE", "  b=2 "}, {"X-Folded", " one\ttwo"}};
    EXPECT_EQ(head.headers, expected);
    EXPECT_EQ(head.raw, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\ncontent-type:text/html\r\nSET-COOKIE:  b=2 \r\n"
                        "X-Folded: one\r\n\ttwo\r\ngarbage line\r\n");
    EXPECT_EQ(head.Find("set-cookie"), " a=1");
    EXPECT_EQ(head.Find("Content-Type"), "text/html");
    EXPECT_EQ(head.Value("SET-cookie"), "a=1");
    EXPECT_FALSE(head.Find("Location"));
    EXPECT_FALSE(head.Value("Location"));
}

// Repeated Content-Length lines count only when they agree after trimming, so " 10" and "10" give
// 10. Conflicting, signed, exponent, embedded-space, empty or larger-than-64-bit values give no
// length. 5368709120 checks a value beyond 32 bits.
TEST(HttpResponseTest, ContentLength)
{
    struct Case {
        std::vector<const char*> values;
        std::optional<uint64_t> length;
    } cases[] = {
        {{}, std::nullopt},
        {{" 10"}, 10},
        {{"0"}, 0},
        {{"  5368709120  "}, 5368709120},
        {{" 10", "10"}, 10},
        {{" 10", " 11"}, std::nullopt},
        {{" -1"}, std::nullopt},
        {{" +5"}, std::nullopt},
        {{" 1e3"}, std::nullopt},
        {{" 12 34"}, std::nullopt},
        {{""}, std::nullopt},
        {{" 99999999999999999999"}, std::nullopt},
    };
    for (const Case& c : cases) {
        ResponseHead head = Parse({"HTTP/1.1 200 OK"});
        std::string trace;
        for (const char* value : c.values) {
            head.AddLine(std::string("Content-Length:") + value);
            trace += std::string("[") + value + "]";
        }
        // Values are bracketed in the trace so that leading and trailing blanks stay visible when
        // a case fails.
        SCOPED_TRACE(trace);
        EXPECT_EQ(head.ContentLength(), c.length);
    }
}

// Only a well-formed HTTP date converts, and the name lookup ignores case. "0", free text and an
// absent header all give no value.
TEST(HttpResponseTest, Dates)
{
    ResponseHead head =
        Parse({"HTTP/1.1 200 OK", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT", "Expires: 0", "Date: soon"});
    EXPECT_EQ(head.Date("last-modified"), FILETIME{124'285'853'770'000'000});
    EXPECT_FALSE(head.Date("Expires"));
    EXPECT_FALSE(head.Date("Date"));
    EXPECT_FALSE(head.Date("Age"));
}
