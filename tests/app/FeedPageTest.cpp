// The feed page from the shipped feed template: the three feed forms, hostile feeds and XML that
// is no feed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/TempDir.h"
#include "app/FeedPage.h"
#include "foundation/Error.h"

namespace {

// The template is read from the build's install folder, so these tests need the Templates folder
// installed there.
const std::string kTemplate = std::string(QV_BUILD_INSTALL_FOLDER) + "Templates/" + kFeedTemplateName;

// Each call overwrites feed.xml in the folder and returns the page, or no page when the XML is not
// a feed.
std::optional<std::string> Transform(const TempDir& dir, const std::string& feed)
{
    return TransformFeedFile(dir.Write("feed.xml", feed), kTemplate);
}

TEST(FeedPage, EachFeedFormGivesItsTitlesDatesLinksAndDescriptions)
{
    // The three feeds carry the same channel title, two items, date text and escaped description,
    // so one list of expected pieces serves every form.
    struct Case {
        const char* name;
        std::string feed;
    } cases[] = {
        {"RSS 2.0",
         "<rss version='2.0'><channel><title>News &amp; more</title>"
         "<item><title>First</title><link>https://a.example/1</link><pubDate>Mon, 14 Dec 2026</pubDate>"
         "<description>One &lt;b&gt;bold&lt;/b&gt;</description></item>"
         "<item><title>Second</title><link>http://a.example/2</link><description>Two</description></item>"
         "</channel></rss>"},
        {"RSS 1.0",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns='http://purl.org/rss/1.0/'"
         " xmlns:dc='http://purl.org/dc/elements/1.1/'><channel><title>News &amp; more</title></channel>"
         "<item><title>First</title><link>https://a.example/1</link><dc:date>Mon, 14 Dec 2026</dc:date>"
         "<description>One &lt;b&gt;bold&lt;/b&gt;</description></item>"
         "<item><title>Second</title><link>http://a.example/2</link><description>Two</description></item>"
         "</rdf:RDF>"},
        {"Atom",
         "<feed xmlns='http://www.w3.org/2005/Atom'><title>News &amp; more</title>"
         "<entry><title>First</title><link rel='alternate' href='https://a.example/1'/>"
         "<updated>Mon, 14 Dec 2026</updated><summary>One &lt;b&gt;bold&lt;/b&gt;</summary></entry>"
         "<entry><title>Second</title><link href='http://a.example/2'/><summary>Two</summary></entry></feed>"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::optional<std::string> page = Transform(dir, c.feed);
        ASSERT_TRUE(page) << c.name;
        EXPECT_GT(page->find(kFeedPageMarker), page->find("<head>")) << c.name;
        // Escaped feed text must stay escaped in the page. pubDate, dc:date and Atom's updated
        // must all show as the same date text.
        for (const char* part : {"<title>News &amp; more</title>", "<a href=\"https://a.example/1\">First</a>",
                                 "<a href=\"http://a.example/2\">Second</a>", "Mon, 14 Dec 2026",
                                 "One &lt;b&gt;bold&lt;/b&gt;"})
            EXPECT_NE(page->find(part), std::string::npos) << c.name << ": " << part << "\n" << *page;
    }
}

TEST(FeedPage, HostileFeedTextStaysTextAndNothingExpands)
{
    TempDir dir;
    // Markup in a title and a description, script links.
    std::optional<std::string> page =
        Transform(dir, "<rss><channel><title>T</title>"
                       "<item><title>&lt;script&gt;alert(1)&lt;/script&gt;</title>"
                       "<link>javascript:alert(2)</link><description><![CDATA[<img src=x onerror=alert(3)>]]>"
                       "</description></item>"
                       "<item><title>Data</title><link> JavaScript:alert(4)</link></item></channel></rss>");
    // No live script or img tag may appear. No javascript link may become an href, even in mixed
    // case behind a leading space. The escaped title must still show as text.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->find("<script"), std::string::npos);
    EXPECT_EQ(page->find("<img"), std::string::npos);
    EXPECT_EQ(page->find("href=\"javascript"), std::string::npos) << *page;
    EXPECT_EQ(page->find("href=\"JavaScript"), std::string::npos) << *page;
    EXPECT_NE(page->find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << *page;

    // An external entity; nested entities: nothing is read or expanded, whether a page comes or
    // the parse is refused.
    const std::string secret = dir.Write("secret.txt", "SECRET-CONTENT");
    // The first feed points an external entity at a file in the test folder; the second nests
    // entities ten by ten. Either parse may be refused, but a page that comes must hold neither
    // the file's text nor an expanded entity.
    for (const std::string& feed :
         {"<!DOCTYPE rss [<!ENTITY ext SYSTEM 'file://" + secret + "'>]><rss><channel><title>&ext;</title>"
          "<item><title>x</title></item></channel></rss>",
          std::string("<!DOCTYPE rss [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
                      "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]><rss><channel><title>&c;</title>"
                      "<item><title>x</title></item></channel></rss>")}) {
        try {
            page = Transform(dir, feed);
            ASSERT_TRUE(page) << feed;
            EXPECT_EQ(page->find("SECRET-CONTENT"), std::string::npos) << feed;
            EXPECT_EQ(page->find("aaaaaaaaaa"), std::string::npos) << feed;
        } catch (CError* e) {
            CErrorHolder held(e);
        }
    }
}

TEST(FeedPage, OtherXmlGivesNoPageAndBrokenInputThrows)
{
    TempDir dir;
    // Well-formed XML that is no feed, including an rss root with no channel, gives no page rather
    // than an error.
    EXPECT_FALSE(Transform(dir, "<html><body><p>no feed</p></body></html>"));
    EXPECT_FALSE(Transform(dir, "<rss version='2.0'/>"));

    // Text that is not XML and a document left unclosed must throw a CError; returning at all
    // fails the test.
    for (const char* bad : {"not xml at all", "<rss><channel>"}) {
        try {
            Transform(dir, bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (CError* e) {
            CErrorHolder held(e);
        }
    }
    // A missing template is an error, not an empty page.
    try {
        // The feed here is valid, so only the missing template can cause the error.
        TransformFeedFile(dir.Write("feed.xml", "<rss><channel/></rss>"), dir / "missing.xsl");
        ADD_FAILURE() << "no error for a missing template";
    } catch (CError* e) {
        CErrorHolder held(e);
    }
}

} // namespace
