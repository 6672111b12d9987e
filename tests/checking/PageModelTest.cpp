// The page model's own parts: the properties of "doc" (a golden model of a synthetic page, then
// the readings one by one), the header and link elements, and the content length and weight.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "ValidatorTestSupport.h"
#include "checking/Whois.h"
#include "platform/FileTime.h"
#include "support/TcpTestServer.h"

using namespace checking_test;

namespace {

// Each test builds a crawl with the CheckedStart and Found helpers from ValidatorTest, sets up a
// page's headers and download, then reads the "doc" element that CValidator::ParsePage builds;
// m_root keeps the validator of the latest parse, and some tests set it themselves so they can run
// Select on its model.
class PageModelTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        // The deepest chain of found pages here is five links, in the weight test, which is well
        // under this limit of 20.
        Web().SetDepthLimit(20);
    }

    // A fetched page of a check with an HTML answer and this file.
    CPage* Fetched(CPage* page, std::string_view body, int32_t status = HttpOk)
    {
        // The status is set before the content type and the download, so the page looks fetched;
        // callers may change the headers afterwards, as the golden test does with the charset.
        page->GetHeaders().status = status;
        page->GetHeaders().SetContentType("text/html");
        // The body becomes the page's downloaded file, whose size GetPageContentLength falls back
        // to when contentLength is 0.
        WriteDownload(*page, body);
        return page;
    }
    // The "doc" element of the page's model after ParsePage.
    XmlNode Model(CPage& page)
    {
        // A new validator for each call, so no state from an earlier parse carries over;
        // preferences changed in a test must be set before this call.
        m_root = std::make_unique<CValidator>();
        m_root->ParsePage(page);
        return m_root->GetModel().DocumentElement();
    }
    std::string Property(CPage& page, std::string_view name) { return Attr(Model(page), name); }

    std::unique_ptr<CValidator> m_root;
};

} // namespace

// The page gets two incoming links, one with an anchor holding both quote characters, and outgoing
// http, mailto and ftp links. It also gets cookies, duplicate Set-Cookie data, a doc type with CR
// LF and tabs, and a keyword list; the dump of its model is compared against the golden file.
TEST_F(PageModelTest, ASyntheticPageGivesTheGoldenModel)
{
    CPage* start = CheckedStart("http://h.test/");
    CPage* page = Found(start, "page.html#top", LinkNormal, 12, 5);
    CPage* other = Found(start, "other.html", LinkNormal, 13, 5);
    Found(other, "page.html#it's \"x\"", LinkNormal, 3, 9);
    Found(page, "next.html", LinkNormal, 9, 1);
    Found(page, "mailto:someone@h.test", LinkNormal, 10, 1);
    Found(page, "ftp://files.h.test/a.zip", LinkNormal, 10, 30);
    ASSERT_NE(page, nullptr);

    Fetched(page, Xhtml("<h1 id=\"top\">Twelve words</h1>\n"
                        "<p>The page has a short text of exactly twelve words.</p>"));
    CPageHeaders& headers = page->GetHeaders();
    // This replaces the plain "text/html" that Fetched set.
    headers.SetContentType("text/html; charset=UTF-8");
    headers.AddCookie("lang=en; Path=/");
    headers.AddCookie("SESSIONIDABCDEFGHIJKLMNOPQRSTUVWXYZ0123=secret; HttpOnly");
    headers.SetHeader("Server", "Test/1.0");
    headers.SetHeader("Content-Language", "en");
    headers.SetHeader("Set-Cookie", "lang=en; Path=/");
    headers.contentLength = 1234;
    headers.bytesRead = 4321;
    headers.downloadTime = 2500;
    headers.lastModified = 124285853770000000; // Sun, 06 Nov 1994 08:49:37 GMT
    page->SetDocType("<!DOCTYPE html\r\n  PUBLIC\t\t\"-//W3C//DTD XHTML 1.0 Strict//EN\">");
    page->SetTitle("Synthetic page");
    // The phrase list and the weight limit are read while the model is built, so they are set
    // before Model.
    Prefs().seoKeywordList.SetItems({"Hello World!", "a,b"});
    Prefs().maxPageWeight = 102400;

    std::string dump = DumpModel(Model(*page));
    EXPECT_EQ(dump, ReadGolden(QV_TEST_DATA_DIR "/checking/PageModel.golden", dump));
}

// IsStatusOk decides each case: a success is shown as 200 OK, any other status as its number and
// the page's own status text. With no cookies and empty phrase lists, each round gives the
// defaults.
TEST_F(PageModelTest, StatusCookiesAndPhrases)
{
    CPage* start = CheckedStart("http://h.test/");
    const int32_t statuses[] = {HttpOk, HttpNotModified, HttpMarkupErrors, HttpUserCreated, HttpNotFound, HttpTimedOut};
    for (int32_t status : statuses) {
        SCOPED_TRACE(status);
        // The previous round's status text is emptied before the next status is set.
        start->GetHeaders().statusText = PooledString();
        start->SetStatus(status);
        XmlNode doc = Model(*start);
        bool success = IsStatusOk(status);
        EXPECT_EQ(Attr(doc, "wsx-http-status"), success ? "200" : std::to_string(status));
        EXPECT_EQ(Attr(doc, "wsx-http-status-text"), success ? "OK" : start->GetStatusText());
        EXPECT_EQ(Attr(doc, "wsx-has-cookies"), "0");
        EXPECT_EQ(Attr(doc, "wsx-cookie-names"), "Used in JavaScript");
        EXPECT_EQ(Attr(doc, "wsx-key-phrase1"), "<none>");
        EXPECT_EQ(Attr(doc, "wsx-folded-text"), "<none>"); // only while a phrase list has entries
    }

    // A cookie cut at 30 bytes never splits a character.
    start->GetHeaders().AddCookie(std::string(29, 'n') + "\xC3\xA9" + "=v; Path=/");
    // The first cookie's name is 29 bytes of n plus a two-byte é, 31 bytes in all. Cutting at 30
    // would split the é, so only the 29 n are shown. short's value is shown as ***, and each name
    // is followed by a space.
    start->GetHeaders().AddCookie("short=1");
    Prefs().seoKeywordList.SetItems({"\xC3\x84" "BC-d", "Hello World!"});
    Prefs().errorKeywordList.SetItems({"Fatal: ERROR"});
    XmlNode doc = Model(*start);
    EXPECT_EQ(Attr(doc, "wsx-has-cookies"), "1");
    EXPECT_EQ(Attr(doc, "wsx-cookie-names"), std::string(29, 'n') + " short=*** ");
    EXPECT_EQ(Attr(doc, "wsx-key-phrase1"), "\xC3\xA4" "bc d");
    EXPECT_EQ(Attr(doc, "wsx-key-phrase2"), "hello world ");
    EXPECT_EQ(Attr(doc, "wsx-key-phrase3"), "<none>");
    EXPECT_EQ(Attr(doc, "wsx-err-phrase1"), "fatal  error");
}

TEST_F(PageModelTest, DomainDaysOnlyForTheMainSiteWhileChecking)
{
    // A loopback whois server with fixed dates; the client is pointed at it and the earlier client
    // is put back at the end.
    TcpTestServer whois({TcpTestServer::Behaviour::Answer, "Creation Date: 02-jan-2009\nExpiration Date: 01-dec-2030\n"});
    std::shared_ptr<CWhoisClient> previous =
        SetWhoisClient(std::make_shared<CWhoisClient>(std::vector<WhoisServer>{{"127.0.0.1", whois.Port()}}));
    CPage* start = CheckedStart("http://www.example.org/");
    CPage* outside = Found(start, "http://elsewhere.example.net/");
    ASSERT_NE(outside, nullptr);
    outside->GetHeaders().status = HttpOk;

    // Before the run state is set, both pages show 10000 for age and expiry, and so does the page
    // outside the main site afterwards.
    EXPECT_EQ(Property(*start, "wsx-domain-age-days"), "10000");
    EXPECT_EQ(Property(*start, "wsx-domain-expiry-days"), "10000");
    m_runState.Set(kRunChecking);
    EXPECT_EQ(Property(*outside, "wsx-domain-age-days"), "10000");
    EXPECT_EQ(Property(*outside, "wsx-domain-expiry-days"), "10000");

    int64_t before = FileTimeToUnixTime(GetSystemFileTime());
    XmlNode doc = Model(*start);
    int64_t after = FileTimeToUnixTime(GetSystemFileTime());
    int64_t created = GetDomainCreated("example.org");
    int64_t expires = GetDomainExpiry("example.org");
    // This makes sure the server's answer was parsed rather than the default creation time used.
    ASSERT_NE(created, GetWhoisCreationDefault());
    int64_t age = ParseXmlInt64(Attr(doc, "wsx-domain-age-days"));
    int64_t left = ParseXmlInt64(Attr(doc, "wsx-domain-expiry-days"));
    // The bounds use the clock read just before and just after the model was built, 86400 seconds
    // to a day, so a day boundary passing during Model cannot fail the test.
    EXPECT_GE(age, (before - created) / 86400);
    EXPECT_LE(age, (after - created) / 86400);
    EXPECT_GE(left, (expires - after) / 86400);
    EXPECT_LE(left, (expires - before) / 86400);
    SetWhoisClient(previous);
}

TEST_F(PageModelTest, TextStatisticsOfThePage)
{
    CPage* start = CheckedStart("http://h.test/");
    Fetched(start, Xhtml("<p>One two three four five six seven eight nine.</p>"));
    XmlNode doc = Model(*start);
    // Nine words and one sentence give a Gunning fog of 0.
    EXPECT_EQ(Attr(doc, "wsx-raw-word-count"), "9");
    EXPECT_EQ(Attr(doc, "wsx-sentence-count"), "1");
    EXPECT_EQ(Attr(doc, "wsx-gunning-fog"), "0");
    EXPECT_EQ(Attr(doc, "wsx-type"), "html");

    Fetched(start, Xhtml("<p>Checking pages often. Checking pages often helps everyone greatly today. Done now.</p>"));
    doc = Model(*start);
    EXPECT_EQ(Attr(doc, "wsx-raw-word-count"), "12");
    EXPECT_EQ(Attr(doc, "wsx-sentence-count"), "3");
    EXPECT_EQ(Attr(doc, "wsx-most_frequent_word1"), "checking");
    EXPECT_EQ(Attr(doc, "wsx-most-frequent-word1-count"), "2");
    // "checking" is 2 of 12 words: 200 / 12 is 16.67, shown as 16.
    EXPECT_EQ(Attr(doc, "wsx-most-frequent-word1-ratio"), "16");
    EXPECT_NE(Attr(doc, "wsx-gunning-fog"), "0");
    EXPECT_NE(Attr(doc, "wsx-most_frequent_word4"), "");
}

// Four incoming links to one page: a 100 KiB anchor starting q'", one matching an id, one matching
// nothing, and an empty anchor.
TEST_F(PageModelTest, IncomingAnchorsAreComparedAsBoundStrings)
{
    CPage* start = CheckedStart("http://h.test/");
    const std::string quoted = "q'\"" + std::string(100 * 1024, 'a');
    CPage* page = Found(start, "page.html#" + quoted);
    Found(start, "page.html#there");
    Found(start, "page.html#missing");
    Found(start, "page.html#");
    ASSERT_NE(page, nullptr);
    // The name on the page decodes to q'" plus 1020 a's, 3 + 1020 = 1023 bytes, the length the
    // long incoming anchor is cut to.
    Fetched(page, Xhtml("<p id=\"there\">x</p><a name=\"q'&quot;" + std::string(1020, 'a') + "\">y</a>"));
    m_root = std::make_unique<CValidator>();
    m_root->ParsePage(*page);
    std::vector<XmlNode> links = Select(*m_root, "/doc/wsx-linksin/wsx-link");
    // The links are indexed in the order Found added them.
    ASSERT_EQ(links.size(), 4u);
    // The quoted anchor, cut to 1023 bytes, equals the name written on the page.
    EXPECT_EQ(Attr(links[0], "anchor").size(), 1023u);
    EXPECT_EQ(Attr(links[0], "broken-anchor"), "<none>");
    EXPECT_EQ(Attr(links[1], "anchor"), "there");
    EXPECT_EQ(Attr(links[1], "broken-anchor"), "<none>");
    EXPECT_EQ(Attr(links[2], "anchor"), "missing");
    EXPECT_EQ(Attr(links[2], "broken-anchor"), "missing");
    EXPECT_EQ(Attr(links[3], "anchor"), "<none>");
    EXPECT_EQ(Attr(links[3], "broken-anchor"), "<none>");
}

// There are 500 headers with CR LF in their values and one 64 KiB header ending in \x01\xFF. All
// 501 are mirrored, the trailing bytes come out as one U+FFFD (EF BF BD), and the serialised model
// loads again as outside XML.
TEST_F(PageModelTest, HostileHeadersAreMirroredRepaired)
{
    CPage* start = CheckedStart("http://h.test/");
    for (int i = 0; i < 500; ++i)
        start->GetHeaders().SetHeader("X-H" + std::to_string(i), "v\r\n" + std::to_string(i));
    start->GetHeaders().SetHeader("X-Long", std::string(64 * 1024, 'l') + "\x01\xFF");
    m_root = std::make_unique<CValidator>();
    m_root->ParsePage(*start);
    EXPECT_EQ(Select(*m_root, "/doc/wsx-http-headers/wsx-http-header").size(), 501u);
    std::vector<XmlNode> longHeader = Select(*m_root, "//wsx-http-header[@name='X-Long']");
    ASSERT_EQ(longHeader.size(), 1u);
    EXPECT_EQ(Attr(longHeader[0], "value"), std::string(64 * 1024, 'l') + "\xEF\xBF\xBD");
    CXmlDoc again;
    EXPECT_NO_THROW(again.LoadXML(Serialize(m_root->GetModel().Document()), XmlSourceKind::Outside));
}

// A chain start, a, b, c, d, e, with d also linked from start, start embedding itself, an image
// that embeds another image, and a normal link to plain.html.
TEST_F(PageModelTest, WeightCountsEachResourceOnceUpToFourLevels)
{
    CPage* start = CheckedStart("http://h.test/");
    CPage* a = Found(start, "a.html", LinkParsed);
    CPage* b = Found(a, "b.html", LinkParsed);
    CPage* c = Found(b, "c.html", LinkParsed);
    CPage* d = Found(c, "d.html", LinkParsed);
    CPage* e = Found(d, "e.png", LinkEmbedded);
    Found(start, "d.html", LinkParsed);     // d again, one level below the start
    Found(start, "http://h.test/", LinkParsed); // the page embeds itself
    CPage* image = Found(start, "i.png", LinkEmbedded);
    Found(image, "under-image.png", LinkEmbedded);
    Found(start, "plain.html", LinkNormal);
    for (CPage* page : {start, a, b, c, d, e, image})
        ASSERT_NE(page, nullptr);
    // The lengths grow tenfold, 1, 10 up to 1000000 for the image, so each page adds one decimal
    // digit to the sum and the expected total shows which pages counted.
    int64_t length = 1;
    for (CPage* page : {start, a, b, c, d, e, image}) {
        page->GetHeaders().contentLength = static_cast<uint32_t>(length);
        length *= 10;
    }
    // The pages not kept in variables are found by their address and given lengths that would show
    // up in the sum if counted.
    PageAt("http://h.test/under-image.png")->GetHeaders().contentLength = 10000000;
    PageAt("http://h.test/plain.html")->GetHeaders().contentLength = 100000000;
    // start, a, b, c, d and the image; not e (below d at level 5), not what the image embeds.
    EXPECT_EQ(GetPageWeight(*start), 1 + 10 + 100 + 1000 + 10000 + 1000000);
    // Seen from d, e is one level down, so it counts: 10000 + 100000.
    EXPECT_EQ(GetPageWeight(*d), 10000 + 100000);
}

// The header's length wins when it is nonzero; at 0 the downloaded file's 5 bytes are used; with
// no file the result is 0.
TEST_F(PageModelTest, ContentLengthFallsBackToTheDownloadedFile)
{
    CPage* start = CheckedStart("http://h.test/");
    start->GetHeaders().contentLength = 77;
    WriteDownload(*start, "12345");
    EXPECT_EQ(GetPageContentLength(*start), 77);
    start->GetHeaders().contentLength = 0;
    EXPECT_EQ(GetPageContentLength(*start), 5);
    std::filesystem::remove(m_browser.GetPageFileName(*start));
    EXPECT_EQ(GetPageContentLength(*start), 0);
}
