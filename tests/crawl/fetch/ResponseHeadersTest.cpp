// GetHeaders on hand-made response heads: each query, unreadable values, the raw block's
// cookies and other headers, and texts that are not UTF-8.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "crawl/fetch/ResponseHeaders.h"
#include "foundation/Utf8.h"
#include "platform/HttpDate.h"

namespace {

constexpr const char* kAddress = "http://h/dir/page.html";

// StartBlock receives the status line before any header line is added.
ResponseHead MakeHead(std::string_view statusLine, std::initializer_list<std::string_view> lines)
{
    ResponseHead head;
    head.StartBlock(statusLine);
    for (std::string_view line : lines)
        head.AddLine(line);
    return head;
}

std::string Header(const CPageHeaders& record, const std::string& name)
{
    auto found = record.otherHeaders.find(PooledString(name));
    return found == record.otherHeaders.end() ? "<none>" : found->second.str();
}

TEST(ResponseHeadersTest, FillsEveryField)
{
    // Content-Type is split into a MIME type and a lower-cased charset, so "UTF-8" is read back as
    // "utf-8".
    CPageHeaders record =
        GetHeaders(kAddress, MakeHead("HTTP/1.1 200 OK", {
                                                             "Content-Type: text/html; charset=UTF-8",
                                                             "Content-Length: 1234",
                                                             "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT",
                                                             "Expires: Mon, 07 Nov 1994 08:49:37 GMT",
                                                             "ETag: \"abc\"",
                                                             "Server: Apache/2.4",
                                                             "X-Frame-Options: DENY",
                                                             "Set-Cookie: SID=secret; Path=/",
                                                         }));
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.statusText.str(), "OK");
    EXPECT_EQ(record.mimeType.str(), "text/html");
    EXPECT_EQ(record.charset.str(), "utf-8");
    EXPECT_EQ(record.contentLength, 1234u);
    EXPECT_EQ(record.lastModified, ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(record.expires, ParseHttpDate("Mon, 07 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(record.etag.str(), "\"abc\"");
    // With no Location header, the final address is the one requested.
    EXPECT_EQ(record.finalUrl.str(), kAddress);
    EXPECT_EQ(record.serverFlags, 0u);
    EXPECT_EQ(Header(record, "X-Frame-Options"), " DENY");
    // Each cookie value is replaced by "***", while its attributes are kept.
    EXPECT_EQ(Header(record, "Set-Cookie"), " SID=***; Path=/");
    EXPECT_EQ(record.cookies, std::vector<std::string>{" SID=***; Path=/"});
    // Headers read into their own fields are not stored again among the other headers.
    for (const char* own : {"Content-Type", "Content-Length", "Last-Modified", "Expires", "ETag"})
        EXPECT_EQ(Header(record, own), "<none>") << own;
}

TEST(ResponseHeadersTest, UnreadableValuesLeaveTheFieldsAsConstructed)
{
    CPageHeaders fresh;
    // Expires values that are not dates leave kNeverExpires, and an unreadable Last-Modified
    // leaves 0.
    for (const char* expires : {"Expires: 0", "Expires: -1", "Expires: garbage"}) {
        CPageHeaders record = GetHeaders(kAddress, MakeHead("HTTP/1.1 200 OK", {expires, "Last-Modified: yesterday"}));
        EXPECT_EQ(record.expires, kNeverExpires) << expires;
        EXPECT_EQ(record.lastModified, 0u);
    }
    struct Length {
        std::initializer_list<std::string_view> lines;
        uint32_t expected;
    };
    // Text, a negative number and two differing lengths all give 0; a value over 32 bits saturates
    // at 0xFFFFFFFF; no header at all gives 0.
    for (const Length& row : {Length{{"Content-Length: abc"}, 0}, Length{{"Content-Length: -5"}, 0},
                              Length{{"Content-Length: 10", "Content-Length: 20"}, 0},
                              Length{{"Content-Length: 99999999999"}, 0xFFFFFFFF}, Length{{}, 0}})
        EXPECT_EQ(GetHeaders(kAddress, MakeHead("HTTP/1.1 200 OK", row.lines)).contentLength, row.expected);
    // An empty head answers 500, and its type comes from the address's ".html" extension.
    EXPECT_EQ(GetHeaders(kAddress, ResponseHead()).status, 500);
    EXPECT_EQ(GetHeaders(kAddress, ResponseHead()).mimeType.str(), "text/html");
}

TEST(ResponseHeadersTest, OtherHeadersFromTheRawBlock)
{
    // A 5000-byte Location checks that the final address is kept whole.
    std::string location = "http://h/" + std::string(5000, 'l');
    CPageHeaders record = GetHeaders(kAddress, MakeHead("HTTP/1.1 302 Found", {
                                                                                  "content-type: text/plain",
                                                                                  "no colon on this line",
                                                                                  "X-Folded: first",
                                                                                  " continued: part",
                                                                                  "X-Twice: one",
                                                                                  "X-Twice: two",
                                                                                  "X-Latin: caf\xE9",
                                                                                  "Location: " + location,
                                                                              }));
    EXPECT_EQ(record.mimeType.str(), "text/plain");
    EXPECT_EQ(Header(record, "content-type"), " text/plain");
    // A later header with the same name replaces the earlier one.
    EXPECT_EQ(Header(record, "X-Twice"), " two");
    // The indented line is not appended to X-Folded, and it is not kept as a header of its own.
    EXPECT_EQ(Header(record, "X-Folded"), " first");
    EXPECT_EQ(Header(record, " continued"), "<none>");
    // A value that is not valid UTF-8 comes back re-encoded as UTF-8.
    EXPECT_EQ(Header(record, "X-Latin"), " caf\xC3\xA9");
    EXPECT_EQ(record.finalUrl.str(), location);
    // Four remain: content-type, X-Folded, X-Twice and X-Latin. The line without a colon, the
    // continuation and Location are left out.
    EXPECT_EQ(record.otherHeaders.size(), 4u);
    // No stored name may contain a line end or a colon.
    for (const auto& [name, value] : record.otherHeaders)
        EXPECT_EQ(name.view().find_first_of("\r\n:"), std::string_view::npos);
}

TEST(ResponseHeadersTest, CookiesFromEverySetCookieLine)
{
    CPageHeaders record = GetHeaders(kAddress, MakeHead("HTTP/1.1 200 OK", {
                                                                               "Set-Cookie: a=1; HttpOnly",
                                                                               "set-cookie: b=2",
                                                                               "Set-Cookie: c=caf\xE9",
                                                                           }));
    // Every Set-Cookie line is collected in order, whatever the case of its name, and each is
    // masked, including the value that is not UTF-8.
    EXPECT_EQ(record.cookies, (std::vector<std::string>{" a=***; HttpOnly", " b=***", " c=***"}));
    // A later line replaces an earlier one of the same name; names keep their case.
    EXPECT_EQ(Header(record, "Set-Cookie"), " c=***");
    EXPECT_EQ(Header(record, "set-cookie"), " b=***");
}

TEST(ResponseHeadersTest, ServerFlags)
{
    struct Row {
        const char* server;
        uint32_t flags;
    } rows[] = {{"Microsoft-IIS/10.0", kServerCaseInsensitive},
                {"microsoft-iis/8.5", kServerCaseInsensitive},
                {"Apache/2.4", 0},
                {"nginx", 0},
                {"IBM_HTTP_Server/9", kServerIbm},
                {nullptr, 0}};
    // IIS in any case sets kServerCaseInsensitive and the IBM server sets kServerIbm; other
    // servers and a missing Server header set no flag.
    for (const Row& row : rows) {
        // A row with no server still sends one other header line.
        std::string line = row.server ? std::string("Server: ") + row.server : "X-No-Server: 1";
        EXPECT_EQ(GetHeaders(kAddress, MakeHead("HTTP/1.1 200 OK", {line})).serverFlags, row.flags)
            << (row.server ? row.server : "none");
    }
}

TEST(ResponseHeadersTest, StatusTextIsCutAtACharacter)
{
    std::string reason = std::string(254, 'r') + "\xC3\xA9" + "tail";
    // The reason text is cut to 254 bytes, before the two-byte sequence rather than through it.
    CPageHeaders record = GetHeaders(kAddress, MakeHead("HTTP/1.1 200 " + reason, {}));
    EXPECT_EQ(record.statusText.str(), std::string(254, 'r'));
    // A reason text that is not UTF-8 is re-encoded as UTF-8 instead of dropped.
    EXPECT_EQ(GetHeaders(kAddress, MakeHead("HTTP/1.1 200 Gr\xFC\xDF", {})).statusText.str(), "Gr\xC3\xBC\xC3\x9F");
    // With no Content-Type, the type comes from the address by the same last-dot rule, so
    // "php?x=1" falls back to text/html.
    EXPECT_EQ(GetHeaders("http://h/run.php?x=1", MakeHead("HTTP/1.1 200 OK", {})).mimeType.str(), "text/html");
    EXPECT_EQ(GetHeaders("http://h/x.js", MakeHead("HTTP/1.1 200 OK", {})).mimeType.str(), "text/javascript");
}

} // namespace
